/*
 * These tests check where AlignedCollectionViewFlowLayout puts cells: each line aligned left,
 * right, leading, trailing (by layout direction) or justified, and shorter cells aligned top,
 * centre or bottom within their line. Each test hands a configured layout and per-section item
 * counts to CollectionFixture, then reads frames back through the view's layout, by item or by
 * rectangle. Further cases show that headers and footers keep their flow-layout frames, that a
 * detached layout yields nothing, and that horizontal scrolling and self-sizing cells behave as in
 * the plain flow layout.
 */
#include "ui/AlignedCollectionViewFlowLayout.h"

#include "CollectionTestSupport.h"
#include "ui/CollectionViewDelegateFlowLayout.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

using H = AlignedCollectionViewFlowLayout::HorizontalAlignment;
using V = AlignedCollectionViewFlowLayout::VerticalAlignment;

// The application-icon grid: 64-point cells, spacing 16, insets 16/16/24/16.
std::unique_ptr<AlignedCollectionViewFlowLayout> iconGridLayout(H horizontal, V vertical = V::center)
{
    auto layout = std::make_unique<AlignedCollectionViewFlowLayout>(horizontal, vertical);
    // QMarginsF takes left, top, right, bottom, so 24 is the bottom inset. In the 320-point view,
    // 288 points remain between the side insets. Three 64-point cells with two 16-point gaps take
    // 224, while a fourth would need 304, so each line holds three.
    layout->setSectionInset(QMarginsF(16, 16, 16, 24));
    layout->setItemSize(QSizeF(64, 64));
    layout->setMinimumInteritemSpacing(16);
    layout->setMinimumLineSpacing(16);
    return layout;
}

// Reads the x of the first `items` cells of section 0. Each cell must have attributes, since the
// result is dereferenced.
QList<qreal> xs(const CollectionViewLayout& layout, int items)
{
    QList<qreal> result;
    for (int item = 0; item < items; ++item)
        result.append(layout.layoutAttributesForItemAtIndexPath({ 0, item })->frame.x());
    return result;
}

struct HorizontalCase {
    const char* name;
    H alignment;
    Qt::LayoutDirection direction;
    QList<qreal> expectedX; // five cells: three on the first line, two on the second
};

class HorizontalAlignmentTest : public ::testing::TestWithParam<HorizontalCase> {
protected:
    // Layout direction is application-wide, so it is reset after each case to keep later tests
    // left to right.
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

TEST_P(HorizontalAlignmentTest, PlacesTheCellsOfEachLine)
{
    const HorizontalCase& c = GetParam();
    QGuiApplication::setLayoutDirection(c.direction);
    CollectionFixture fixture(iconGridLayout(c.alignment), { 5 });

    const auto& layout = *fixture.view.collectionViewLayout();
    EXPECT_EQ(xs(layout, 5), c.expectedX);
    for (int item = 0; item < 5; ++item)
        EXPECT_EQ(layout.layoutAttributesForItemAtIndexPath({ 0, item })->frame.y(), item < 3 ? 16 : 96) << item;

    // The rectangle query gives the same frames as the item query.
    for (const auto& attributes : layout.layoutAttributesForElementsInRect(QRectF(0, 0, 320, 2000)))
        EXPECT_EQ(attributes.frame, layout.layoutAttributesForItemAtIndexPath(attributes.indexPath)->frame);
}

// Right alignment ends each line at 320 − 16 − 64 = 240. Leading and trailing pick left or right
// according to the direction. Justified spreads the 96 spare points over two gaps of 48, giving
// 16, 128, 240. The second line sits at y = 16 + 64 + 16 = 96.
INSTANTIATE_TEST_SUITE_P(Alignments, HorizontalAlignmentTest,
    ::testing::Values(HorizontalCase { "Left", H::left, Qt::LeftToRight, { 16, 96, 176, 16, 96 } },
        HorizontalCase { "Right", H::right, Qt::LeftToRight, { 80, 160, 240, 160, 240 } },
        HorizontalCase { "LeadingLeftToRight", H::leading, Qt::LeftToRight, { 16, 96, 176, 16, 96 } },
        HorizontalCase { "LeadingRightToLeft", H::leading, Qt::RightToLeft, { 80, 160, 240, 160, 240 } },
        HorizontalCase { "TrailingLeftToRight", H::trailing, Qt::LeftToRight, { 80, 160, 240, 160, 240 } },
        HorizontalCase { "TrailingRightToLeft", H::trailing, Qt::RightToLeft, { 16, 96, 176, 16, 96 } },
        // The flow layout's own spreading: lines reach both insets.
        HorizontalCase { "Justified", H::justified, Qt::LeftToRight, { 16, 128, 240, 16, 240 } }),
    [](const auto& info) { return std::string(info.param.name); });

// Item 1 is 40 points tall and the others 64, so the line is 64 high and item 1 has 24 spare
// points.
class MixedHeights : public CollectionViewDelegateFlowLayout {
public:
    std::optional<QSizeF> sizeForItem(CollectionView*, CollectionViewFlowLayout*, const IndexPath& indexPath) override
    {
        return QSizeF(64, indexPath.item == 1 ? 40 : 64);
    }
};

struct VerticalCase {
    const char* name;
    V alignment;
    qreal shortCellY;
};

class VerticalAlignmentTest : public ::testing::TestWithParam<VerticalCase> { };

TEST_P(VerticalAlignmentTest, AlignsAShortCellWithinItsLine)
{
    MixedHeights sizes;
    auto layout = iconGridLayout(H::left, GetParam().alignment);
    layout->setDelegate(&sizes);
    CollectionFixture fixture(std::move(layout), { 3 });

    const auto& aligned = *fixture.view.collectionViewLayout();
    EXPECT_EQ(aligned.layoutAttributesForItemAtIndexPath({ 0, 0 })->frame, QRectF(16, 16, 64, 64));
    EXPECT_EQ(aligned.layoutAttributesForItemAtIndexPath({ 0, 1 })->frame, QRectF(96, GetParam().shortCellY, 64, 40));
}

// Top keeps the short cell at 16, centre adds half the spare 24 to give 28, and bottom adds all of
// it to give 40.
INSTANTIATE_TEST_SUITE_P(Alignments, VerticalAlignmentTest,
    ::testing::Values(VerticalCase { "Top", V::top, 16 }, VerticalCase { "Center", V::center, 28 },
        VerticalCase { "Bottom", V::bottom, 40 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AlignedCollectionViewFlowLayout, HeadersAndFootersKeepTheFlowLayoutFrames)
{
    // Right and top alignment are set, yet headers and footers still span the full 320-point width
    // at their flow-layout positions.
    auto layout = iconGridLayout(H::right, V::top);
    layout->setHeaderReferenceSize(QSizeF(0, 30));
    layout->setFooterReferenceSize(QSizeF(0, 20));
    CollectionFixture fixture(std::move(layout), { 2, 1 });

    QList<QRectF> headers, footers;
    for (const auto& attributes :
        fixture.view.collectionViewLayout()->layoutAttributesForElementsInRect(QRectF(0, 0, 320, 2000))) {
        if (attributes.representedElementKind == CollectionViewLayoutAttributes::elementKindSectionHeader)
            headers.append(attributes.frame);
        else if (attributes.representedElementKind == CollectionViewLayoutAttributes::elementKindSectionFooter)
            footers.append(attributes.frame);
    }
    // Section 0: header 0..30, items 46..110, bottom inset 24, footer 134..154.
    EXPECT_EQ(headers, (QList<QRectF> { QRectF(0, 0, 320, 30), QRectF(0, 154, 320, 30) }));
    // Section 1 runs from its header at 154..184, through items at 200..264 and the 24-point
    // inset, to its footer at 288..308, and that end is the content height.
    EXPECT_EQ(footers, (QList<QRectF> { QRectF(0, 134, 320, 20), QRectF(0, 288, 320, 20) }));
    EXPECT_EQ(fixture.view.contentSize(), QSizeF(320, 308));
    // The section 1 header has a view created for it.
    EXPECT_TRUE(fixture.view.supplementaryView(CollectionViewLayoutAttributes::elementKindSectionHeader, { 1, 0 }));
}

TEST(AlignedCollectionViewFlowLayout, WithoutACollectionViewLeavesCellsWhereTheyAre)
{
    // With no collection view attached, the layout has nothing to place: no attributes for an item
    // and none in a rectangle.
    AlignedCollectionViewFlowLayout layout(H::right, V::bottom);
    EXPECT_FALSE(layout.layoutAttributesForItemAtIndexPath({ 0, 0 }));
    EXPECT_TRUE(layout.layoutAttributesForElementsInRect(QRectF(0, 0, 100, 100)).isEmpty());
}

TEST(CollectionViewFlowLayout, HorizontalScrollingFillsColumnsTopToBottom)
{
    auto layout = std::make_unique<AlignedCollectionViewFlowLayout>(H::justified);
    layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::horizontal);
    layout->setItemSize(QSizeF(50, 40));
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(10);
    // In the 90-point-high view, two 40-point cells with 10 points of spacing fill a column
    // exactly. Columns advance by 50 + 10, and four items make two columns, 110 wide. No insets
    // are set, so the first cell is at 0, 0.
    CollectionFixture fixture(std::move(layout), { 4 }, QSize(300, 90));

    const auto& flow = *fixture.view.collectionViewLayout();
    // Two cells per 90-point column, spread to both edges.
    EXPECT_EQ(flow.layoutAttributesForItemAtIndexPath({ 0, 0 })->frame, QRectF(0, 0, 50, 40));
    EXPECT_EQ(flow.layoutAttributesForItemAtIndexPath({ 0, 1 })->frame, QRectF(0, 50, 50, 40));
    EXPECT_EQ(flow.layoutAttributesForItemAtIndexPath({ 0, 2 })->frame, QRectF(60, 0, 50, 40));
    EXPECT_EQ(fixture.view.contentSize(), QSizeF(110, 90));
}

TEST(CollectionViewFlowLayout, SelfSizingCellsReplaceTheEstimate)
{
    auto layout = std::make_unique<AlignedCollectionViewFlowLayout>(H::left);
    layout->setEstimatedItemSize(QSizeF(64, 64));
    // Item 1 lands at 40 + 10; this test sets no spacing, so the 10-point gap is the layout's
    // default.
    CollectionFixture fixture(std::move(layout), { 2 });
    // The cells report 40 x 40 (FixedDataSource), so the layout settles on their size.
    EXPECT_EQ(fixture.view.collectionViewLayout()->layoutAttributesForItemAtIndexPath({ 0, 1 })->frame,
        QRectF(50, 0, 40, 40));
    // The cell widget itself gets the settled frame, not only the layout attributes.
    EXPECT_EQ(fixture.view.cellForItem({ 0, 1 })->geometry(), QRect(50, 0, 40, 40));
}

} // namespace
