/*
 * These tests drive CollectionViewMultiLayout through a delegate whose answers each test fills in
 * as tables. They cover per-section flow and waterfall layouts, answered sizes scaled to the
 * column width, automatic sizes with estimates and a size cache, headers and footers with insets,
 * rectangle queries, and when the layout invalidates itself. MultiFixture wraps a
 * CollectionFixture around a layout tied to the delegate, which it refers to but does not own, so
 * the delegate must outlive it. frame reads the prepared attributes of one item. heights gives
 * sizes at exactly the column width, so the layout uses those heights unscaled.
 */
#include "ui/CollectionViewMultiLayout.h"

#include "CollectionTestSupport.h"
#include "ui/CollectionViewMultiLayoutDelegate.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Layout = CollectionViewMultiLayout::Layout;
using Distribution = CollectionViewMultiLayout::DistributionMethod;

// Answers from tables set by each test.
class TableDelegate : public CollectionViewMultiLayoutDelegate {
public:
    // A section with no entry falls back to a one-column flow.
    Layout layoutForSection(int section) override { return layouts.value(section, Layout::flow(1)); }
    QSizeF sizeForItem(CollectionView*, CollectionViewMultiLayout*, const IndexPath& indexPath) override
    {
        // Without a size function every item asks for automatic sizing.
        return sizes ? sizes(indexPath) : CollectionViewMultiLayout::Const::automaticSize;
    }
    std::optional<qreal> headerHeightForSection(CollectionView*, CollectionViewMultiLayout*, int section) override
    {
        // A missing entry answers nothing, which leaves the layout's own header height in force;
        // an entry of 0 means no header.
        return headerHeights.contains(section) ? std::optional<qreal>(headerHeights[section]) : std::nullopt;
    }
    std::optional<QSizeF> estimatedSizeForItem(CollectionView*, CollectionViewMultiLayout*, const IndexPath&) override
    {
        return estimate;
    }

    QList<Layout> layouts;
    std::function<QSizeF(const IndexPath&)> sizes;
    QHash<int, qreal> headerHeights;
    std::optional<QSizeF> estimate;
};

struct MultiFixture {
    MultiFixture(TableDelegate& delegate, QList<int> items, QSize size = { 320, 2000 })
        : collection(makeLayout(delegate), std::move(items), size)
    {
    }
    static std::unique_ptr<CollectionViewLayout> makeLayout(TableDelegate& delegate)
    {
        auto layout = std::make_unique<CollectionViewMultiLayout>();
        layout->setDelegate(&delegate);
        return layout;
    }
    CollectionViewMultiLayout& layout()
    {
        // The cast holds because makeLayout always installs a CollectionViewMultiLayout.
        return *static_cast<CollectionViewMultiLayout*>(collection.view.collectionViewLayout());
    }
    QRectF frame(int section, int item)
    {
        // The result is dereferenced without a check, so only index paths that exist may be
        // passed.
        return layout().layoutAttributesForItemAtIndexPath({ section, item })->frame;
    }

    CollectionFixture collection;
};

// Sizes whose width is the column width give the heights as they stand.
std::function<QSizeF(const IndexPath&)> heights(qreal columnWidth, QList<qreal> values)
{
    // Items past the end of values get height 0.
    return [=](const IndexPath& indexPath) { return QSizeF(columnWidth, values.value(indexPath.item)); };
}

TEST(CollectionViewMultiLayout, WithoutADelegateLaysOutNothing)
{
    CollectionFixture withSections(std::make_unique<CollectionViewMultiLayout>(), { 3, 2 });
    auto& layout = *static_cast<CollectionViewMultiLayout*>(withSections.view.collectionViewLayout());
    EXPECT_TRUE(layout.allItemAttributes().isEmpty());
    EXPECT_TRUE(layout.columnHeights().isEmpty());
    EXPECT_TRUE(layout.layoutAttributesForElementsInRect(QRectF(0, 0, 320, 2000)).isEmpty());
    EXPECT_FALSE(layout.layoutAttributesForItemAtIndexPath({ 0, 0 }));
    // With sections but no delegate, the width is the view's and the height is 0; with no
    // sections, or with no view at all, both are 0.
    EXPECT_EQ(layout.collectionViewContentSize(), QSizeF(320, 0));

    CollectionFixture withoutSections(std::make_unique<CollectionViewMultiLayout>(), {});
    EXPECT_EQ(withoutSections.view.collectionViewLayout()->collectionViewContentSize(), QSizeF(0, 0));

    CollectionViewMultiLayout detached;
    detached.prepareLayout();
    EXPECT_EQ(detached.collectionViewContentSize(), QSizeF(0, 0));
}

TEST(CollectionViewMultiLayout, FlowRowsStartLevel)
{
    TableDelegate delegate;
    delegate.layouts = { Layout::flow(3) };
    // 320 wide, three columns, spacing 10: columns 100 wide at x 0, 110, 220.
    delegate.sizes = heights(100, { 50, 80, 60, 20, 20, 20, 20 });
    // First row heights 50, 80, 60: the tallest is 80, plus spacing 10, so the second row starts
    // at 90. The second row is 20 high, so the third starts at 90 + 20 + 10 = 120.
    MultiFixture fixture(delegate, { 7 });

    EXPECT_EQ(fixture.frame(0, 0), QRectF(0, 0, 100, 50));
    EXPECT_EQ(fixture.frame(0, 1), QRectF(110, 0, 100, 80));
    EXPECT_EQ(fixture.frame(0, 2), QRectF(220, 0, 100, 60));
    for (int item = 3; item < 6; ++item)
        EXPECT_EQ(fixture.frame(0, item).y(), 90) << item;
    EXPECT_EQ(fixture.frame(0, 6), QRectF(0, 120, 100, 20));
    // The last, incomplete row ends the section: 120 + 20 + 10 - 10.
    EXPECT_EQ(fixture.collection.view.contentSize(), QSizeF(320, 140));
}

struct WaterfallCase {
    const char* name;
    Distribution distribution;
    QList<qreal> expectedX;
    QList<qreal> expectedY;
};

class WaterfallTest : public ::testing::TestWithParam<WaterfallCase> { };

TEST_P(WaterfallTest, DistributesItemsOverTheColumns)
{
    TableDelegate delegate;
    delegate.layouts = { Layout::waterfall(2, GetParam().distribution) };
    // 210 wide, two columns 100 wide at x 0 and 110.
    delegate.sizes = heights(100, { 100, 50, 30, 30, 30 });
    // Balanced trace: item 0 fills column 0 to 110 and item 1 fills column 1 to 60. Items 2 and 3
    // go to column 1 (at 60, then 100), and item 4 goes to column 0 at 110.
    MultiFixture fixture(delegate, { 5 }, QSize(210, 2000));

    for (int item = 0; item < 5; ++item) {
        EXPECT_EQ(fixture.frame(0, item).x(), GetParam().expectedX[item]) << item;
        EXPECT_EQ(fixture.frame(0, item).y(), GetParam().expectedY[item]) << item;
    }
}

INSTANTIATE_TEST_SUITE_P(Distributions, WaterfallTest,
    ::testing::Values(
        // Into the shortest column, the leftmost among equals.
        WaterfallCase { "Balanced", Distribution::balanced, { 0, 110, 110, 110, 0 }, { 0, 0, 60, 100, 110 } },
        // Item i into column i modulo 2, whatever the heights.
        WaterfallCase { "Equal", Distribution::equal, { 0, 110, 0, 110, 0 }, { 0, 0, 110, 60, 150 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollectionViewMultiLayout, AnsweredSizesKeepTheirAspectInTheColumnWidth)
{
    TableDelegate delegate;
    delegate.layouts = { Layout::flow(1) };
    delegate.sizes = [](const IndexPath& indexPath) {
        const QList<QSizeF> answers { { 100, 50 }, { 0, 50 }, { 100, 0 }, { 30, 10 } };
        return answers[indexPath.item];
    };
    // One column 200 wide: 100 × 50 scales to 100 high, and a zero width or zero height gives 0.
    MultiFixture fixture(delegate, { 4 }, QSize(200, 2000));

    EXPECT_EQ(fixture.frame(0, 0).height(), 100);
    EXPECT_EQ(fixture.frame(0, 1).height(), 0);
    EXPECT_EQ(fixture.frame(0, 2).height(), 0);
    EXPECT_EQ(fixture.frame(0, 3).height(), 66); // floor(10 * 200 / 30)
    // The cache keeps the size as answered, not the scaled frame.
    EXPECT_EQ(fixture.layout().cachedItemSizes().value({ 0, 0 }), QSizeF(100, 50));
}

TEST(CollectionViewMultiLayout, AutomaticSizesUseTheEstimateUntilTheCellReportsItsOwn)
{
    TableDelegate delegate;
    delegate.layouts = { Layout::flow(2), Layout::waterfall(2, Distribution::equal) };

    MultiFixture fixture(delegate, { 1, 1 });
    // The flow section took the cell's own height (40); the waterfall one never asks.
    EXPECT_EQ(fixture.frame(0, 0).height(), 40);
    // 300 is the layout's own estimated height. The default estimated size is 300 × 300, which the
    // invalidation test below treats as the setting's own value.
    EXPECT_EQ(fixture.frame(1, 0).height(), 300);
    EXPECT_EQ(fixture.layout().cachedItemSizes().value({ 0, 0 }), QSizeF(40, 40));

    CollectionViewLayoutAttributes original = CollectionViewLayoutAttributes::forCell({ 1, 0 }, QRectF(0, 0, 155, 300));
    CollectionViewLayoutAttributes preferred = original;
    preferred.frame.setHeight(10);
    // A waterfall item never takes the cell's reported size, so a preferred height does not
    // invalidate.
    EXPECT_FALSE(fixture.layout().shouldInvalidateLayoutForPreferredLayoutAttributes(preferred, original));

    delegate.estimate = QSizeF(10, 77);
    fixture.layout().invalidateLayout();
    fixture.collection.layout();
    // Once invalidated, the delegate's estimate (77) replaces the default for the waterfall item.
    EXPECT_EQ(fixture.frame(1, 0).height(), 77);
    EXPECT_EQ(fixture.frame(0, 0).height(), 40); // the cached size outlives preparations
}

TEST(CollectionViewMultiLayout, HeadersAndFootersAroundEachSection)
{
    TableDelegate delegate;
    delegate.layouts = { Layout::flow(1), Layout::flow(1) };
    delegate.sizes = heights(300, { 50 });
    delegate.headerHeights = { { 1, 0 } }; // section 1 has no header
    auto layout = std::make_unique<CollectionViewMultiLayout>();
    layout->setDelegate(&delegate);
    layout->setHeaderHeight(30);
    layout->setHeaderInset(QMarginsF(8, 5, 12, 7)); // left, top, right, bottom
    layout->setFooterHeight(20);
    layout->setFooterInset(QMarginsF(0, 3, 0, 4));
    layout->setSectionInset(QMarginsF(10, 6, 10, 9));
    CollectionFixture fixture(std::move(layout), { 1, 1 });
    auto& multi = *static_cast<CollectionViewMultiLayout*>(fixture.view.collectionViewLayout());

    // Section 0: header 5..35, items from 35 + 7 + 6 = 48, one item 50 high (300 wide of 300).
    EXPECT_EQ(multi.headersAttribute().value(0).frame, QRectF(8, 5, 300, 30));
    EXPECT_EQ(multi.layoutAttributesForItemAtIndexPath({ 0, 0 })->frame, QRectF(10, 48, 300, 50));
    // Footer: 98 + 10 - 10 + 9 + 3 = 110.
    EXPECT_EQ(multi.footersAttribute().value(0).frame, QRectF(0, 110, 320, 20));
    // Section 1: no header, but its inset's top (5) still moves the top; its bottom does not.
    EXPECT_FALSE(multi.headersAttribute().contains(1));
    // Section 0's footer ends at 110 + 20 + bottom inset 4 = 134. Section 1 starts at 134 + 5 + 6
    // = 145, and its item ends at 195.
    EXPECT_EQ(multi.layoutAttributesForItemAtIndexPath({ 1, 0 })->frame, QRectF(10, 134 + 5 + 6, 300, 50));
    EXPECT_EQ(multi.footersAttribute().value(1).frame.y(), 195 + 9 + 3);
    // 207 + 20 + 4 = 231.
    EXPECT_EQ(multi.collectionViewContentSize(), QSizeF(320, 207 + 20 + 4));

    // The rectangle query keeps creation order: header, items, footer, section by section.
    QStringList kinds;
    for (const auto& attributes : multi.layoutAttributesForElementsInRect(QRectF(0, 0, 320, 2000)))
        kinds.append(attributes.isCell() ? QStringLiteral("cell") : attributes.representedElementKind.right(6));
    EXPECT_EQ(kinds, (QStringList { "Header", "cell", "Footer", "cell", "Footer" }));
    // The band from y 100 to 115 meets only section 0's footer, which starts at 110; the item
    // above it ends at 98.
    EXPECT_EQ(multi.layoutAttributesForElementsInRect(QRectF(0, 100, 320, 15)).size(), 1);
    EXPECT_FALSE(multi.layoutAttributesForItemAtIndexPath({ 0, 1 }));
    EXPECT_FALSE(multi.layoutAttributesForItemAtIndexPath({ 2, 0 }));
}

TEST(CollectionViewMultiLayout, InvalidatesOnlyForRealChanges)
{
    TableDelegate delegate;
    delegate.layouts = { Layout::flow(2) };
    MultiFixture fixture(delegate, { 4 });
    CollectionViewMultiLayout& layout = fixture.layout();
    ASSERT_FALSE(layout.isInvalidated());

    const std::vector<std::pair<const char*, std::function<void(bool change)>>> settings {
        { "lineSpacing", [&](bool c) { layout.setMinimumLineSpacing(c ? 11 : 10); } },
        { "interitemSpacing", [&](bool c) { layout.setMinimumInteritemSpacing(c ? 11 : 10); } },
        { "sectionInset", [&](bool c) { layout.setSectionInset(QMarginsF(0, 0, c ? 1 : 0, 0)); } },
        { "headerHeight", [&](bool c) { layout.setHeaderHeight(c ? 1 : 0); } },
        { "headerInset", [&](bool c) { layout.setHeaderInset(QMarginsF(0, c ? 1 : 0, 0, 0)); } },
        { "footerHeight", [&](bool c) { layout.setFooterHeight(c ? 1 : 0); } },
        { "footerInset", [&](bool c) { layout.setFooterInset(QMarginsF(0, 0, 0, c ? 1 : 0)); } },
        { "estimatedItemSize", [&](bool c) { layout.setEstimatedItemSize(QSizeF(300, c ? 301 : 300)); } },
    };
    // Each setter is first given its current value, which must not invalidate, then a new value,
    // which must. It is then reset and laid out again, so the next setting starts from a valid
    // layout.
    for (const auto& [name, set] : settings) {
        set(false);
        EXPECT_FALSE(layout.isInvalidated()) << name << " set to its own value";
        set(true);
        EXPECT_TRUE(layout.isInvalidated()) << name;
        set(false);
        fixture.collection.layout();
    }

    // Scrolling keeps the layout; a new width does not.
    const QRectF bounds = fixture.collection.view.bounds();
    // A translated rectangle, as when scrolling, keeps the layout; any width change redoes it.
    EXPECT_FALSE(layout.shouldInvalidateLayoutForBoundsChange(bounds.translated(0, 300)));
    EXPECT_TRUE(layout.shouldInvalidateLayoutForBoundsChange(QRectF(0, 0, bounds.width() + 1, bounds.height())));
    fixture.collection.view.resize(400, 2000);
    // At 400 wide: floor((400 − 10) / 2) = 195 per column, so column 1 starts at 195 + 10 = 205.
    EXPECT_EQ(fixture.frame(0, 1).x(), 205); // floor((400 - 10) / 2) + 10

    // A preferred size is news only when it differs from the cached one.
    const auto original = CollectionViewLayoutAttributes::forCell({ 0, 3 }, QRectF(0, 0, 40, 40));
    EXPECT_FALSE(layout.shouldInvalidateLayoutForPreferredLayoutAttributes(original, original));
    auto preferred = original;
    preferred.frame.setHeight(41);
    EXPECT_TRUE(layout.shouldInvalidateLayoutForPreferredLayoutAttributes(preferred, original));
    // Building the invalidation context stores the preferred size in the cache, so the same
    // preferred size no longer counts as a change.
    layout.invalidationContextForPreferredLayoutAttributes(preferred, original);
    EXPECT_FALSE(layout.shouldInvalidateLayoutForPreferredLayoutAttributes(preferred, original));
}

} // namespace
