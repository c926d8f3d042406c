/*
 * Checks how CollectionView builds, places, hides and drops cells and supplementary views for
 * flow, aligned-flow and multi-section layouts, and how it finds items by point. Most tests build
 * a CollectionFixture from a layout, the item count of each section and a viewport size, then read
 * cell frames, which are relative to the viewport. One test renders two layouts to images, writes
 * them out for viewing, and checks sampled pixel colours against the same colour formula the data
 * source uses. The last test switches the layout through the layoutClassName property, as an
 * interface file would.
 */
#include "CollectionTestSupport.h"
#include "ui/AlignedCollectionViewFlowLayout.h"
#include "ui/CollectionViewDelegateFlowLayout.h"

#include <QScrollBar>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Tiles land at x 0, 110 and 220 and lines are 100 apart, so the gaps are 10 points both across
// and down.
TEST(CollectionView, CreatesAndShowsOnlyTheVisibleCells)
{
    auto layout
        = std::make_unique<AlignedCollectionViewFlowLayout>(AlignedCollectionViewFlowLayout::HorizontalAlignment::left);
    layout->setItemSize(QSizeF(100, 90));
    // Three cells per line in 320 points.
    CollectionFixture fixture(std::move(layout), { 60 }, QSize(320, 200));

    // Lines are 100 apart; a 200-point viewport touches the first two lines.
    EXPECT_EQ(fixture.dataSource.cellsCreated, 6);
    // Sixty items at three per line make 20 lines, so the height is 1990: twenty 90-point lines
    // and nineteen 10-point gaps.
    EXPECT_EQ(fixture.view.contentSize(), QSizeF(320, 20 * 90 + 19 * 10));
    ASSERT_TRUE(fixture.view.cellForItem({ 0, 4 }));
    EXPECT_EQ(fixture.view.cellForItem({ 0, 4 })->geometry(), QRect(110, 100, 100, 90));
    EXPECT_FALSE(fixture.view.cellForItem({ 0, 6 }));

    fixture.view.verticalScrollBar()->setValue(1000);
    EXPECT_EQ(fixture.view.bounds(), QRectF(0, 1000, 320, 200));
    ASSERT_TRUE(fixture.view.cellForItem({ 0, 30 }));
    EXPECT_TRUE(fixture.view.cellForItem({ 0, 30 })->isVisible());
    // Frames are viewport-relative: item 30 at content y 1000, less the 1000 scrolled, gives 0.
    EXPECT_EQ(fixture.view.cellForItem({ 0, 30 })->geometry(), QRect(0, 0, 100, 90));
    // Item 4's cell still exists after scrolling out of view; it is hidden, not destroyed.
    EXPECT_FALSE(fixture.view.cellForItem({ 0, 4 })->isVisible());

    // With two items the content shrinks to one 90-point line, shorter than the viewport, so the
    // scroll position returns to 0 and cells past the new count are dropped.
    fixture.dataSource.itemsPerSection = { 2 };
    fixture.view.reloadData();
    fixture.layout();
    EXPECT_EQ(fixture.view.contentSize(), QSizeF(320, 90));
    EXPECT_EQ(fixture.view.bounds().top(), 0);
    EXPECT_FALSE(fixture.view.cellForItem({ 0, 30 }));
}

// Sections with a header, a footer, both or neither, as a delegate decides per section.
class PerSectionSupplements : public CollectionViewDelegateFlowLayout {
public:
    // Even sections get a 20-point header as wide as the view; an odd section gets an empty size,
    // which the test below shows means no header at all.
    std::optional<QSizeF> referenceSizeForHeaderInSection(
        CollectionView* view, CollectionViewFlowLayout*, int section) override
    {
        return section % 2 == 0 ? QSizeF(view->bounds().width(), 20) : QSizeF();
    }
    // Section 1 gets a 48-point footer and section 2 falls back to the layout's own size; any
    // other section gets an empty size and so no footer.
    std::optional<QSizeF> referenceSizeForFooterInSection(
        CollectionView* view, CollectionViewFlowLayout*, int section) override
    {
        if (section == 2)
            return std::nullopt; // the layout's own size
        return section == 1 ? QSizeF(view->bounds().width(), 48) : QSizeF();
    }
};

// The layout's 100-point header height is never used, because the delegate answers every header
// request; its 30-point footer is used only for section 2.
TEST(CollectionView, FlowLayoutTakesHeaderAndFooterSizesPerSectionFromItsDelegate)
{
    PerSectionSupplements delegate;
    auto layout = std::make_unique<CollectionViewFlowLayout>();
    layout->setItemSize(QSizeF(64, 64));
    layout->setSectionInset(QMarginsF(16, 16, 16, 24));
    layout->setHeaderReferenceSize(QSizeF(0, 100));
    layout->setFooterReferenceSize(QSizeF(0, 30));
    layout->setDelegate(&delegate);
    CollectionFixture fixture(std::move(layout), { 1, 1, 1 }, QSize(320, 2000));

    const QString header = CollectionViewLayoutAttributes::elementKindSectionHeader;
    const QString footer = CollectionViewLayoutAttributes::elementKindSectionFooter;
    // Section 0: header 20, tile, no footer (104 = 16 + 64 + 24 below the header).
    ASSERT_TRUE(fixture.view.supplementaryView(header, { 0, 0 }));
    EXPECT_EQ(fixture.view.supplementaryView(header, { 0, 0 })->geometry(), QRect(0, 0, 320, 20));
    EXPECT_FALSE(fixture.view.supplementaryView(footer, { 0, 0 }));
    // Section 1: no header, a 48-point footer.
    EXPECT_FALSE(fixture.view.supplementaryView(header, { 1, 0 }));
    // Section 0 ends at 124 (20 + 104). Section 1 has no header, so its tile starts 16 below that.
    EXPECT_EQ(fixture.view.cellForItem({ 1, 0 })->geometry().top(), 124 + 16);
    ASSERT_TRUE(fixture.view.supplementaryView(footer, { 1, 0 }));
    // The tile spans 140 to 204, the 24-point bottom inset brings the footer to 228, and the
    // footer ends at 276.
    EXPECT_EQ(fixture.view.supplementaryView(footer, { 1, 0 })->geometry(), QRect(0, 228, 320, 48));
    // Section 2: its header, and the layout's own footer where the delegate has no answer.
    EXPECT_EQ(fixture.view.supplementaryView(header, { 2, 0 })->geometry(), QRect(0, 276, 320, 20));
    // Section 2: header 276 to 296, tile 312 to 376, inset to 400, then the layout's 30-point
    // footer. It is drawn the view's full width even though its reference width is 0.
    EXPECT_EQ(fixture.view.supplementaryView(footer, { 2, 0 })->geometry(), QRect(0, 400, 320, 30));
    EXPECT_EQ(fixture.view.contentSize(), QSizeF(320, 430));
}

TEST(CollectionView, FindsLeftAlignedItemsWhereTheyAreShown)
{
    // A lone tile and a short line, which a justified layout would have centred or spread.
    auto layout
        = std::make_unique<AlignedCollectionViewFlowLayout>(AlignedCollectionViewFlowLayout::HorizontalAlignment::left);
    layout->setItemSize(QSizeF(64, 64));
    layout->setMinimumInteritemSpacing(16);
    layout->setSectionInset(QMarginsF(16, 0, 16, 0));
    CollectionFixture fixture(std::move(layout), { 1, 2 }, QSize(390, 400));

    const struct {
        IndexPath indexPath;
        QRect frame;
    } cases[] { { { 0, 0 }, QRect(16, 0, 64, 64) }, { { 1, 0 }, QRect(16, 64, 64, 64) },
        { { 1, 1 }, QRect(96, 64, 64, 64) } };
    for (const auto& [indexPath, frame] : cases) {
        ASSERT_TRUE(fixture.view.cellForItem(indexPath));
        EXPECT_EQ(fixture.view.cellForItem(indexPath)->geometry(), frame);
        // Hit testing must match the frames actually shown: each drawn frame's centre maps back to
        // its own index path.
        EXPECT_EQ(fixture.view.indexPathForItem(frame.center()), indexPath);
    }
    // Where the justified layout would have put them, there is nothing.
    EXPECT_EQ(fixture.view.indexPathForItem(QPointF(195, 32)), std::nullopt);
    // (340, 96) falls in x 310 to 374, where a justified second tile would sit against the right
    // inset.
    EXPECT_EQ(fixture.view.indexPathForItem(QPointF(340, 96)), std::nullopt);
}

} // namespace

#include "ui/CollectionViewMultiLayout.h"
#include "ui/CollectionViewMultiLayoutDelegate.h"

#include <QDir>
#include <QLabel>
#include <algorithm>
#include <cstdlib>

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
    // QList::value gives 0 for a section past the list, so such a section has no items.
    int numberOfItemsInSection(CollectionView*, int section) override { return items_.value(section); }
    QWidget* cellForItem(CollectionView*, const IndexPath& indexPath) override
    {
        // Each cell has the size the test's function gives for its index path, and shows its item
        // number.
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
        // The text is the last six characters of the element kind, then the section number. The
        // background matches supplementaryColour.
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
    // Section 0 lays out in three flow columns; every later section in two balanced waterfall
    // columns.
    CollectionViewMultiLayout::Layout layoutForSection(int section) override
    {
        return section == 0
            ? CollectionViewMultiLayout::Layout::flow(3)
            : CollectionViewMultiLayout::Layout::waterfall(2, CollectionViewMultiLayout::DistributionMethod::balanced);
    }
    QSizeF sizeForItem(CollectionView*, CollectionViewMultiLayout*, const IndexPath& indexPath) override
    {
        // Item heights vary as 40 plus (item × 29) mod 70: 40, 69, 98 and 57 for items 0 to 3.
        return QSizeF(100, 40 + (indexPath.item * 29) % 70);
    }
};

QColor cellColour(int section, int item) { return QColor::fromHsv((item * 37 + section * 120) % 360, 150, 200); }
const QColor supplementaryColour("#dddddd");

::testing::AssertionResult colourAt(const QImage& image, QPoint point, const QColor& expected)
{
    // A pixel matches when no channel differs by more than 2. Returning an AssertionResult lets
    // EXPECT_TRUE and EXPECT_FALSE report the point and both colours.
    const QColor actual = image.pixelColor(point);
    const int difference = std::max({ std::abs(actual.red() - expected.red()),
        std::abs(actual.green() - expected.green()), std::abs(actual.blue() - expected.blue()) });
    if (difference <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << point.x() << ", " << point.y() << ") is "
                                         << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

// Saves the view's picture for looking at, and returns it for checking.
QImage save(QWidget& widget, const QString& name)
{
    // The folder comes from a compile-time definition and is created if missing before the image
    // is written.
    const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(folder + '/' + name));
    // The image must be the widget's size, so the checks can use widget coordinates as pixel
    // coordinates.
    EXPECT_EQ(image.size(), widget.size());
    return image;
}

TEST(CollectionView, ScreenshotsOfTheLayouts)
{
    using H = AlignedCollectionViewFlowLayout::HorizontalAlignment;
    using V = AlignedCollectionViewFlowLayout::VerticalAlignment;
    auto aligned = std::make_unique<AlignedCollectionViewFlowLayout>(H::left, V::top);
    aligned->setSectionInset(QMarginsF(16, 16, 16, 24));
    aligned->setEstimatedItemSize(QSizeF(64, 64));
    aligned->setMinimumInteritemSpacing(16);
    aligned->setMinimumLineSpacing(16);
    aligned->setHeaderReferenceSize(QSizeF(0, 28));
    // Items 1 and 4 (item mod 3 equal to 1) are 40 points tall; the rest are 64.
    ColouredCells icons({ 7 }, [](const IndexPath& indexPath) { return QSize(64, indexPath.item % 3 == 1 ? 40 : 64); });
    CollectionView iconGrid(std::move(aligned));
    iconGrid.resize(320, 260);
    iconGrid.setDataSource(&icons);
    iconGrid.show();
    iconGrid.layoutIfNeeded();
    const QImage grid = save(iconGrid, "AlignedCollectionViewFlowLayout.png");
    // The header across the top; 64-point cells 16 apart below it, the short ones at the top
    // of their line.
    EXPECT_TRUE(colourAt(grid, { 300, 14 }, supplementaryColour));
    // Each probe sits 12 points inside a cell's corner. Cell 0 starts at (16, 44), below the
    // 28-point header and the 16-point inset.
    EXPECT_TRUE(colourAt(grid, { 16 + 12, 28 + 16 + 12 }, cellColour(0, 0)));
    EXPECT_TRUE(colourAt(grid, { 96 + 12, 28 + 16 + 4 }, cellColour(0, 1)));
    // y 88 is 44 below cell 1's top, past its 40-point height but within the line's 64 points. So
    // top alignment must leave background there.
    EXPECT_FALSE(colourAt(grid, { 96 + 32, 28 + 16 + 44 }, cellColour(0, 1))) << "below the short cell";
    EXPECT_TRUE(colourAt(grid, { 176 + 12, 28 + 16 + 80 + 12 }, cellColour(0, 5)));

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
    const QImage sectioned = save(columns, "CollectionViewMultiLayout.png");
    // Section 0 in three flow columns under its header, then its footer, section 1's header
    // and its two waterfall columns.
    EXPECT_TRUE(colourAt(sectioned, { 300, 12 }, supplementaryColour));
    EXPECT_TRUE(colourAt(sectioned, { 10 + 12, 24 + 10 + 12 }, cellColour(0, 0)));
    // The test expects a grey supplementary band at y 232, between the sections, and section 1's
    // first cell 10 points below y 264.
    EXPECT_TRUE(colourAt(sectioned, { 300, 232 }, supplementaryColour));
    EXPECT_TRUE(colourAt(sectioned, { 10 + 12, 264 + 10 + 12 }, cellColour(1, 0)));
}

} // namespace

namespace {

TEST(CollectionView, AnInterfaceFileChoosesTheLayoutByClassName)
{
    CollectionView view;
    // A default-constructed view starts with a plain flow layout.
    EXPECT_EQ(view.layoutClassName(), "CollectionViewFlowLayout");
    for (const char* name : { "CollectionViewMultiLayout", "AlignedCollectionViewFlowLayout" }) {
        // Setting the name through Qt's property system must succeed for each known layout class.
        // Each switch must also point the new layout back at this view.
        EXPECT_TRUE(view.setProperty("layoutClassName", QString(name)));
        EXPECT_EQ(view.layoutClassName(), name);
        EXPECT_EQ(view.collectionViewLayout()->collectionView(), &view);
    }
    // An unknown class name is ignored, and the previous layout stays.
    view.setLayoutClassName("NoSuchLayout");
    EXPECT_EQ(view.layoutClassName(), "AlignedCollectionViewFlowLayout");
}

} // namespace
