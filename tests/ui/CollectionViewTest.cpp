#include "CollectionTestSupport.h"
#include "ui/AlignedCollectionViewFlowLayout.h"

#include <QScrollBar>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(CollectionView, createsAndShowsOnlyTheVisibleCells)
{
    auto layout
        = std::make_unique<AlignedCollectionViewFlowLayout>(AlignedCollectionViewFlowLayout::HorizontalAlignment::left);
    layout->setItemSize(QSizeF(100, 90));
    // Three cells per line in 320 points.
    CollectionFixture fixture(std::move(layout), { 60 }, QSize(320, 200));

    // Lines are 100 apart; a 200-point viewport touches the first two lines.
    EXPECT_EQ(fixture.dataSource.cellsCreated, 6);
    EXPECT_EQ(fixture.view.contentSize(), QSizeF(320, 20 * 90 + 19 * 10));
    ASSERT_TRUE(fixture.view.cellForItem({ 0, 4 }));
    EXPECT_EQ(fixture.view.cellForItem({ 0, 4 })->geometry(), QRect(110, 100, 100, 90));
    EXPECT_FALSE(fixture.view.cellForItem({ 0, 6 }));

    fixture.view.verticalScrollBar()->setValue(1000);
    EXPECT_EQ(fixture.view.bounds(), QRectF(0, 1000, 320, 200));
    ASSERT_TRUE(fixture.view.cellForItem({ 0, 30 }));
    EXPECT_TRUE(fixture.view.cellForItem({ 0, 30 })->isVisible());
    EXPECT_EQ(fixture.view.cellForItem({ 0, 30 })->geometry(), QRect(0, 0, 100, 90));
    EXPECT_FALSE(fixture.view.cellForItem({ 0, 4 })->isVisible());

    fixture.dataSource.itemsPerSection = { 2 };
    fixture.view.reloadData();
    fixture.layout();
    EXPECT_EQ(fixture.view.contentSize(), QSizeF(320, 90));
    EXPECT_EQ(fixture.view.bounds().top(), 0);
    EXPECT_FALSE(fixture.view.cellForItem({ 0, 30 }));
}

} // namespace

#include "ui/CollectionViewMultiLayout.h"
#include "ui/CollectionViewMultiLayoutDelegate.h"

#include <QDir>
#include <QLabel>

namespace {

// Numbered coloured cells, for looking at a layout.
class ColouredCells : public CollectionViewDataSource {
public:
    ColouredCells(QList<int> items, std::function<QSize(const IndexPath&)> sizeHint)
        : items_(std::move(items))
        , sizeHint_(std::move(sizeHint))
    {
    }
    int numberOfSections(CollectionView*) override { return int(items_.size()); }
    int numberOfItemsInSection(CollectionView*, int section) override { return items_.value(section); }
    QWidget* cellForItem(CollectionView*, const IndexPath& indexPath) override
    {
        auto* cell = new SizedCell(sizeHint_(indexPath));
        cell->setText(QString::number(indexPath.item));
        cell->setAlignment(Qt::AlignCenter);
        cell->setStyleSheet(
            QStringLiteral("background: %1; color: white; border-radius: 8px;")
                .arg(QColor::fromHsv((indexPath.item * 37 + indexPath.section * 120) % 360, 150, 200).name()));
        return cell;
    }
    QWidget* viewForSupplementaryElement(CollectionView*, const QString& kind, const IndexPath& indexPath) override
    {
        auto* label = new QLabel(QStringLiteral("%1 %2").arg(kind.right(6)).arg(indexPath.section));
        label->setStyleSheet(QStringLiteral("background: #dddddd; padding-left: 8px;"));
        return label;
    }

private:
    QList<int> items_;
    std::function<QSize(const IndexPath&)> sizeHint_;
};

class Sections : public CollectionViewMultiLayoutDelegate {
public:
    CollectionViewMultiLayout::Layout layoutForSection(int section) override
    {
        return section == 0
            ? CollectionViewMultiLayout::Layout::flow(3)
            : CollectionViewMultiLayout::Layout::waterfall(2, CollectionViewMultiLayout::DistributionMethod::balanced);
    }
    QSizeF sizeForItem(CollectionView*, CollectionViewMultiLayout*, const IndexPath& indexPath) override
    {
        return QSizeF(100, 40 + (indexPath.item * 29) % 70);
    }
};

void save(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + '/' + name));
}

TEST(CollectionView, screenshotsOfTheLayouts)
{
    using H = AlignedCollectionViewFlowLayout::HorizontalAlignment;
    using V = AlignedCollectionViewFlowLayout::VerticalAlignment;
    auto aligned = std::make_unique<AlignedCollectionViewFlowLayout>(H::left, V::top);
    aligned->setSectionInset(QMarginsF(16, 16, 16, 24));
    aligned->setEstimatedItemSize(QSizeF(64, 64));
    aligned->setMinimumInteritemSpacing(16);
    aligned->setMinimumLineSpacing(16);
    aligned->setHeaderReferenceSize(QSizeF(0, 28));
    ColouredCells icons({ 7 }, [](const IndexPath& indexPath) { return QSize(64, indexPath.item % 3 == 1 ? 40 : 64); });
    CollectionView iconGrid(std::move(aligned));
    iconGrid.resize(320, 260);
    iconGrid.setDataSource(&icons);
    iconGrid.show();
    iconGrid.layoutIfNeeded();
    save(iconGrid, "AlignedCollectionViewFlowLayout.png");

    auto multi = std::make_unique<CollectionViewMultiLayout>();
    Sections sections;
    multi->setDelegate(&sections);
    multi->setSectionInset(QMarginsF(10, 10, 10, 10));
    multi->setHeaderHeight(24);
    multi->setFooterHeight(16);
    ColouredCells tiles({ 6, 7 }, [](const IndexPath&) { return QSize(100, 50); });
    CollectionView columns(std::move(multi));
    columns.resize(320, 560);
    columns.setDataSource(&tiles);
    columns.show();
    columns.layoutIfNeeded();
    save(columns, "CollectionViewMultiLayout.png");
}

} // namespace

namespace {

TEST(CollectionView, anInterfaceFileChoosesTheLayoutByClassName)
{
    CollectionView view;
    EXPECT_EQ(view.layoutClassName(), "CollectionViewFlowLayout");
    for (const char* name : { "CollectionViewMultiLayout", "AlignedCollectionViewFlowLayout" }) {
        EXPECT_TRUE(view.setProperty("layoutClassName", QString(name)));
        EXPECT_EQ(view.layoutClassName(), name);
        EXPECT_EQ(view.collectionViewLayout()->collectionView(), &view);
    }
    view.setLayoutClassName("NoSuchLayout");
    EXPECT_EQ(view.layoutClassName(), "AlignedCollectionViewFlowLayout");
}

} // namespace
