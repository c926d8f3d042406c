/*
 * Lays out each section top to bottom in three steps (header, items, footer), passing a running
 * top edge through them and tracking every column's bottom in columnHeights_. Preparation clears
 * every store except cachedItemSizes_, so sizes reported by self-sizing cells are used by the next
 * preparation. The delegate chooses each section's arrangement and may override spacings, insets
 * and header and footer sizes, with the layout's own settings as fallback.
 */
#include "ui/CollectionViewMultiLayout.h"

#include "ui/CollectionView.h"
#include "ui/CollectionViewMultiLayoutDelegate.h"

#include <algorithm>
#include <cmath>

// Setters go through here so that assigning an equal value does not invalidate; setDelegate does
// not use it and leaves the layout as it is.
template <typename T> void CollectionViewMultiLayout::change(T& member, const T& value)
{
    if (member == value)
        return;
    member = value;
    invalidateLayout();
}

void CollectionViewMultiLayout::setMinimumLineSpacing(qreal value) { change(minimumLineSpacing_, value); }
void CollectionViewMultiLayout::setMinimumInteritemSpacing(qreal value) { change(minimumInteritemSpacing_, value); }
void CollectionViewMultiLayout::setSectionInset(const QMarginsF& value) { change(sectionInset_, value); }
void CollectionViewMultiLayout::setHeaderHeight(qreal value) { change(headerHeight_, value); }
void CollectionViewMultiLayout::setHeaderInset(const QMarginsF& value) { change(headerInset_, value); }
void CollectionViewMultiLayout::setFooterHeight(qreal value) { change(footerHeight_, value); }
void CollectionViewMultiLayout::setFooterInset(const QMarginsF& value) { change(footerInset_, value); }
void CollectionViewMultiLayout::setEstimatedItemSize(const QSizeF& value) { change(estimatedItemSize_, value); }

void CollectionViewMultiLayout::setDelegate(CollectionViewMultiLayoutDelegate* delegate) { delegate_ = delegate; }

CollectionViewMultiLayout::Layout CollectionViewMultiLayout::layoutForSection(int section) const
{
    // delegate_ is dereferenced directly, so callers must have a delegate, as prepareLayout
    // ensures before laying out.
    Layout layout = delegate_->layoutForSection(section);
    // A section without columns could place nothing: it is laid out in one column.
    layout.column = std::max(1, layout.column);
    return layout;
}

qreal CollectionViewMultiLayout::interitemSpacing(int section) const
{
    // The delegate takes a non-const layout pointer, hence the cast. With no delegate, no view or
    // an answer of none, the layout's own setting is used; the next two functions work the same
    // way.
    auto* self = const_cast<CollectionViewMultiLayout*>(this);
    if (delegate_ && collectionView()) {
        if (auto answer = delegate_->interitemSpacingForSection(collectionView(), self, section))
            return *answer;
    }
    return minimumInteritemSpacing();
}

qreal CollectionViewMultiLayout::lineSpacing(int section) const
{
    auto* self = const_cast<CollectionViewMultiLayout*>(this);
    if (delegate_ && collectionView()) {
        if (auto answer = delegate_->lineSpacingForSection(collectionView(), self, section))
            return *answer;
    }
    return minimumLineSpacing();
}

QMarginsF CollectionViewMultiLayout::insetForSection(int section) const
{
    auto* self = const_cast<CollectionViewMultiLayout*>(this);
    if (delegate_ && collectionView()) {
        if (auto answer = delegate_->insetForSection(collectionView(), self, section))
            return *answer;
    }
    return sectionInset();
}

void CollectionViewMultiLayout::resetStores()
{
    headersAttribute_.clear();
    footersAttribute_.clear();
    columnHeights_.clear();
    allItemAttributes_.clear();
    sectionItemAttributes_.clear();
}

void CollectionViewMultiLayout::prepareLayout()
{
    CollectionViewLayout::prepareLayout();
    resetStores();
    CollectionView* view = collectionView();
    if (!view || !delegate_)
        return;

    const int sections = view->numberOfSections();
    // Every section's column list is allocated before any section is laid out, since the three
    // steps index columnHeights_ by section.
    for (int section = 0; section < sections; ++section)
        columnHeights_.append(QList<qreal>(layoutForSection(section).column, 0));

    qreal top = 0;
    // top carries one section's end into the next header; layoutItems moves the column bottoms
    // instead, and layoutFooter starts from them.
    for (int section = 0; section < sections; ++section) {
        top = layoutHeader(section, top);
        layoutItems(section);
        top = layoutFooter(section);
    }
}

qreal CollectionViewMultiLayout::layoutHeader(int section, qreal top)
{
    CollectionView* view = collectionView();
    const qreal width = view->bounds().width();
    qreal height = headerHeight();
    QMarginsF inset = headerInset();
    if (auto answer = delegate_->headerHeightForSection(view, this, section))
        height = *answer;
    if (auto answer = delegate_->headerInsetForSection(view, this, section))
        inset = *answer;

    // The header's top inset is added even without a header, its bottom inset only with one.
    // Example: top 0, header inset top 8 and bottom 4, height 40, section inset top 10 gives a
    // header from 8 to 48 and items starting at 62.
    top += inset.top();
    if (height > 0) {
        const auto attributes = CollectionViewLayoutAttributes::forSupplementaryView(
            CollectionViewLayoutAttributes::elementKindSectionHeader, { section, 0 },
            QRectF(inset.left(), top, width - inset.left() - inset.right(), height));
        headersAttribute_.insert(section, attributes);
        allItemAttributes_.append(attributes);
        top = attributes.frame.bottom() + inset.bottom();
    }
    top += insetForSection(section).top();
    columnHeights_[section].fill(top);
    return top;
}

int CollectionViewMultiLayout::nextColumn(int section, int item, const Layout& layout) const
{
    const QList<qreal>& heights = columnHeights_[section];
    // min_element returns the first of equal columns, so ties go to the leftmost.
    if (layout.kind == Layout::Kind::waterfall && layout.distributionMethod == DistributionMethod::balanced)
        return int(std::min_element(heights.cbegin(), heights.cend()) - heights.cbegin());
    // Flow and equal waterfall go round-robin: with 3 columns item 4 goes to column 1.
    return item % layout.column;
}

void CollectionViewMultiLayout::layoutItems(int section)
{
    CollectionView* view = collectionView();
    const qreal width = view->bounds().width();
    const QMarginsF inset = insetForSection(section);
    const qreal verticalSpacing = lineSpacing(section);
    const qreal horizontalSpacing = interitemSpacing(section);
    const Layout layout = layoutForSection(section);
    const int columns = layout.column;
    const int items = view->numberOfItemsInSection(section);

    // Columns share the width left after insets and gaps, floored. Example: width 320, insets 10
    // and 10, spacing 10, 3 columns gives 280 / 3 = 93.33, so 93, a stride of 103 and columns at x
    // 10, 113 and 216.
    const qreal itemWidth
        = std::floor((width - inset.left() - inset.right() - horizontalSpacing * (columns - 1)) / columns);
    const qreal stride = itemWidth + horizontalSpacing;
    QList<qreal>& heights = columnHeights_[section];

    QList<CollectionViewLayoutAttributes> itemAttributes;
    for (int item = 0; item < items; ++item) {
        const IndexPath indexPath { section, item };
        const int column = nextColumn(section, item, layout);

        const QSizeF answer = delegate_->sizeForItem(view, this, indexPath);
        const bool automatic = answer == Const::automaticSize;
        qreal height = 0;
        // Only a height is taken; every cell is as wide as its column. A previously reported size
        // wins over the delegate's estimate, which wins over estimatedItemSize.
        if (automatic) {
            if (auto cached = cachedItemSizes_.constFind(indexPath); cached != cachedItemSizes_.cend())
                height = cached->height();
            else if (auto estimate = delegate_->estimatedSizeForItem(view, this, indexPath))
                height = estimate->height();
            else
                height = estimatedItemSize().height();
        } else {
            // A fixed answer replaces any size a cell reported before.
            cachedItemSizes_.insert(indexPath, answer);
            // A fixed size keeps its aspect ratio at column width: 200 by 100 in a 93 wide column
            // gives floor(46.5) = 46. A non-positive width or height gives 0.
            if (answer.width() > 0 && answer.height() > 0)
                height = std::floor(answer.height() * itemWidth / answer.width());
        }

        auto attributes = CollectionViewLayoutAttributes::forCell(
            indexPath, QRectF(column * stride + inset.left(), heights[column], itemWidth, height));
        attributes.selfSizing = automatic;
        itemAttributes.append(attributes);
        // The column's bottom includes the line spacing below the item, which layoutFooter takes
        // off again.
        heights[column] = attributes.frame.bottom() + verticalSpacing;

        // In a flow, after each full row every column is raised to the tallest, so the next row
        // starts level; a partial last row is left uneven.
        if (layout.kind == Layout::Kind::flow && item % columns == columns - 1)
            heights.fill(*std::max_element(heights.cbegin(), heights.cend()));
    }
    allItemAttributes_.append(itemAttributes);
    sectionItemAttributes_.append(itemAttributes);
}

qreal CollectionViewMultiLayout::layoutFooter(int section)
{
    CollectionView* view = collectionView();
    const qreal width = view->bounds().width();
    QList<qreal>& heights = columnHeights_[section];
    // Starts below the tallest column, removing the spacing added after the last item and adding
    // the section's bottom inset.
    qreal top = *std::max_element(heights.cbegin(), heights.cend()) - lineSpacing(section)
        + insetForSection(section).bottom();

    qreal height = footerHeight();
    QMarginsF inset = footerInset();
    if (auto answer = delegate_->footerHeightForSection(view, this, section))
        height = *answer;
    if (auto answer = delegate_->footerInsetForSection(view, this, section))
        inset = *answer;

    top += inset.top();
    if (height > 0) {
        const auto attributes = CollectionViewLayoutAttributes::forSupplementaryView(
            CollectionViewLayoutAttributes::elementKindSectionFooter, { section, 0 },
            QRectF(inset.left(), top, width - inset.left() - inset.right(), height));
        footersAttribute_.insert(section, attributes);
        allItemAttributes_.append(attributes);
        top = attributes.frame.bottom() + inset.bottom();
    }
    // Filling every column with the section's end lets collectionViewContentSize read it from the
    // first column of the last section.
    heights.fill(top);
    return top;
}

QSizeF CollectionViewMultiLayout::collectionViewContentSize() const
{
    CollectionView* view = collectionView();
    if (!view || view->numberOfSections() == 0)
        return QSizeF(0, 0);
    const qreal height
        = columnHeights_.isEmpty() || columnHeights_.last().isEmpty() ? 0 : columnHeights_.last().first();
    return QSizeF(view->bounds().width(), height);
}

QList<CollectionViewLayoutAttributes> CollectionViewMultiLayout::layoutAttributesForElementsInRect(
    const QRectF& rect) const
{
    return attributesIntersecting(allItemAttributes_, rect);
}

std::optional<CollectionViewLayoutAttributes> CollectionViewMultiLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const
{
    return itemAttributes(sectionItemAttributes_, indexPath);
}

bool CollectionViewMultiLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const
{
    const qreal currentWidth = collectionView() ? collectionView()->bounds().width() : 0;
    // Only a change of width invalidates: scrolling moves the origin and keeps the width, so the
    // computed frames stay valid.
    return newBounds.width() != currentWidth;
}

bool CollectionViewMultiLayout::shouldInvalidateLayoutForPreferredLayoutAttributes(
    const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original) const
{
    // Waterfall sections never re-lay out for a reported size; other sections do when no size is
    // cached or the reported one differs.
    if (delegate_ && delegate_->layoutForSection(original.indexPath.section).kind == Layout::Kind::waterfall)
        return false;
    const auto cached = cachedItemSizes_.constFind(original.indexPath);
    return cached == cachedItemSizes_.cend() || *cached != preferred.frame.size();
}

CollectionViewLayout::InvalidationContext CollectionViewMultiLayout::invalidationContextForPreferredLayoutAttributes(
    const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original)
{
    auto context = CollectionViewLayout::invalidationContextForPreferredLayoutAttributes(preferred, original);
    // The reported size is cached only while a view is attached; the next preparation uses its
    // height.
    if (collectionView())
        cachedItemSizes_.insert(original.indexPath, preferred.frame.size());
    return context;
}
