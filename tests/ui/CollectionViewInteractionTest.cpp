#include "CollectionTestSupport.h"
#include "ui/CollectionViewFlowLayout.h"

#include <QObject>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A horizontal strip of 50 × 50 items, 10 apart, in a 200 × 50 viewport: item i spans
// x = 60 i ... 60 i + 50 of the content.
struct StripFixture {
    static std::unique_ptr<CollectionViewLayout> stripLayout()
    {
        auto layout = std::make_unique<CollectionViewFlowLayout>();
        layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::horizontal);
        layout->setItemSize(QSizeF(50, 50));
        return layout;
    }
    StripFixture()
        : fixture(stripLayout(), { 20 }, QSize(200, 50))
    {
        QObject::connect(&fixture.view, &CollectionView::itemSelected,
            [this](const IndexPath& indexPath) { selected.push_back(indexPath.item); });
    }
    QWidget* viewport() { return fixture.view.viewport(); }

    CollectionFixture fixture;
    std::vector<int> selected;
};

} // namespace

// A click selects the item under it, also on a cell widget; a press that moves by the
// drag distance scrolls with the pointer instead and selects nothing.
TEST(CollectionViewInteraction, AClickSelectsAndADragScrolls)
{
    StripFixture strip;
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(70, 25));
    QTest::mouseClick(strip.fixture.view.cellForItem({ 0, 2 }), Qt::LeftButton, {}, QPoint(5, 5));
    // Between two items: nothing.
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(55, 25));
    EXPECT_EQ(strip.selected, (std::vector<int> { 1, 2 }));

    QTest::mousePress(strip.viewport(), Qt::LeftButton, {}, QPoint(150, 25));
    QTest::mouseMove(strip.viewport(), QPoint(130, 25));
    QTest::mouseMove(strip.viewport(), QPoint(30, 25));
    QTest::mouseRelease(strip.viewport(), Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_EQ(strip.fixture.view.contentOffset(), QPointF(120, 0));
    EXPECT_EQ(strip.selected.size(), 2u);

    // After the drag, a click again selects, at the scrolled position.
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(5, 25));
    EXPECT_EQ(strip.selected.back(), 2);
}

TEST(CollectionViewInteraction, CentringAnItemIsClampedToTheContent)
{
    struct Case {
        int item;
        qreal offset;
    };
    // Content is 20 × 60 − 10 = 1190 wide; the furthest offset is 990.
    for (const Case& c : std::vector<Case> { { 5, 300 + 25 - 100 }, { 0, 0 }, { 1, 0 }, { 19, 990 } }) {
        StripFixture strip;
        strip.fixture.view.scrollToItemCentered({ 0, c.item }, false);
        EXPECT_EQ(strip.fixture.view.contentOffset().x(), c.offset) << c.item;
    }
    StripFixture strip;
    strip.fixture.view.scrollToItemCentered({ 0, 99 }, false);
    EXPECT_EQ(strip.fixture.view.contentOffset().x(), 0);
}

TEST(CollectionViewInteraction, AnAnimatedCentringEndsAtTheItem)
{
    StripFixture strip;
    strip.fixture.view.scrollToItemCentered({ 0, 10 }, true);
    EXPECT_TRUE(strip.fixture.view.isScrollAnimating());
    EXPECT_LT(strip.fixture.view.contentOffset().x(), 600 + 25 - 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip.fixture.view.isScrollAnimating(); }, 60000));
    EXPECT_EQ(strip.fixture.view.contentOffset().x(), 600 + 25 - 100);
}

namespace {

class ObjectDataSource : public QObject, public FixedDataSource {
public:
    ObjectDataSource()
        : FixedDataSource({ 3 })
    {
    }
};

} // namespace

TEST(CollectionViewInteraction, ADestroyedDataSourceReadsAsNone)
{
    CollectionView view;
    auto source = std::make_unique<ObjectDataSource>();
    view.setDataSource(source.get());
    EXPECT_EQ(view.numberOfItemsInSection(0), 3);
    source.reset();
    EXPECT_EQ(view.dataSource(), nullptr);
    EXPECT_EQ(view.numberOfItemsInSection(0), 0);
    view.reloadData();
    view.resize(200, 50);
    view.layoutIfNeeded();
    EXPECT_EQ(view.cellForItem({ 0, 0 }), nullptr);
}
