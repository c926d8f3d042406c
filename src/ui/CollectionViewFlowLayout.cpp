/*
 * Places each section as a header, the top inset, lines of items filled left to right, the bottom
 * inset and a footer, stacked along the scroll axis. Horizontal scrolling reuses the vertical
 * computation by transposing every size, margin and frame in and out. Setters invalidate only on a
 * real change. prepareLayout rebuilds attributes_ (all elements), items_ (cells only) and the
 * content size, and the queries read only these lists. With a non-empty estimatedItemSize items
 * start at the estimate, and the sizes the collection view reports back are kept in
 * preferredSizes_ for the next prepare.
 */
#include "ui/CollectionViewFlowLayout.h"

#include "ui/CollectionView.h"
#include "ui/CollectionViewDelegateFlowLayout.h"

#include <algorithm>

namespace {
// The layout is computed for vertical scrolling; a horizontal one is the same layout with
// the axes swapped.
QSizeF transposed(const QSizeF& size, bool swap) { return swap ? size.transposed() : size; }
QMarginsF transposed(const QMarginsF& margins, bool swap)
{
    // QMarginsF takes left, top, right, bottom, so top and left swap, and so do bottom and right.
    return swap ? QMarginsF(margins.top(), margins.left(), margins.bottom(), margins.right()) : margins;
}
QRectF transposed(const QRectF& rect, bool swap)
{
    return swap ? QRectF(rect.y(), rect.x(), rect.height(), rect.width()) : rect;
}
}

// Equal values leave the layout valid, so setting the same value twice costs no relayout.
template <typename T> void CollectionViewFlowLayout::change(T& member, const T& value)
{
    if (member == value)
        return;
    member = value;
    invalidateLayout();
}

void CollectionViewFlowLayout::setScrollDirection(ScrollDirection direction) { change(scrollDirection_, direction); }
void CollectionViewFlowLayout::setMinimumLineSpacing(qreal spacing) { change(minimumLineSpacing_, spacing); }
void CollectionViewFlowLayout::setMinimumInteritemSpacing(qreal spacing) { change(minimumInteritemSpacing_, spacing); }
void CollectionViewFlowLayout::setItemSize(const QSizeF& size) { change(itemSize_, size); }
void CollectionViewFlowLayout::setEstimatedItemSize(const QSizeF& size) { change(estimatedItemSize_, size); }
void CollectionViewFlowLayout::setSectionInset(const QMarginsF& inset) { change(sectionInset_, inset); }
void CollectionViewFlowLayout::setHeaderReferenceSize(const QSizeF& size) { change(headerReferenceSize_, size); }
void CollectionViewFlowLayout::setFooterReferenceSize(const QSizeF& size) { change(footerReferenceSize_, size); }

// A delegate always invalidates, even when it is the one already set.
void CollectionViewFlowLayout::setDelegate(CollectionViewDelegateFlowLayout* delegate)
{
    delegate_ = delegate;
    invalidateLayout();
}

QSizeF CollectionViewFlowLayout::sizeForItem(const IndexPath& indexPath, bool* selfSizing) const
{
    *selfSizing = !estimatedItemSize_.isEmpty();
    if (*selfSizing)
        return preferredSizes_.value(indexPath, estimatedItemSize_);
    if (delegate_) {
        if (auto size
            = delegate_->sizeForItem(collectionView(), const_cast<CollectionViewFlowLayout*>(this), indexPath))
            return *size;
    }
    return itemSize_;
}

QSizeF CollectionViewFlowLayout::headerSize(int section) const
{
    if (delegate_) {
        if (auto size = delegate_->referenceSizeForHeaderInSection(
                collectionView(), const_cast<CollectionViewFlowLayout*>(this), section))
            return *size;
    }
    return headerReferenceSize_;
}

QSizeF CollectionViewFlowLayout::footerSize(int section) const
{
    if (delegate_) {
        if (auto size = delegate_->referenceSizeForFooterInSection(
                collectionView(), const_cast<CollectionViewFlowLayout*>(this), section))
            return *size;
    }
    return footerReferenceSize_;
}

// Without a view the layout stays empty with a zero content size.
void CollectionViewFlowLayout::prepareLayout()
{
    attributes_.clear();
    items_.clear();
    contentSize_ = QSizeF(0, 0);
    CollectionView* view = collectionView();
    if (!view)
        return;

    const bool swap = scrollDirection_ == ScrollDirection::horizontal;
    const QSizeF viewSize = transposed(view->bounds().size(), swap);
    // width is the cross-axis extent; available is what the insets leave for a line.
    const qreal width = viewSize.width();
    const QMarginsF inset = transposed(sectionInset_, swap);
    const qreal available = width - inset.left() - inset.right();
    const qreal interitem = minimumInteritemSpacing_;

    qreal y = 0;
    const int sections = view->numberOfSections();
    for (int section = 0; section < sections; ++section) {
        const qreal headerHeight = transposed(headerSize(section), swap).height();
        const qreal footerHeight = transposed(footerSize(section), swap).height();
        // A header of zero or negative height is left out; it spans the full width, insets
        // ignored.
        if (headerHeight > 0) {
            attributes_.append(CollectionViewLayoutAttributes::forSupplementaryView(
                CollectionViewLayoutAttributes::elementKindSectionHeader, { section, 0 },
                transposed(QRectF(0, y, width, headerHeight), swap)));
            y += headerHeight;
        }
        y += inset.top();

        QList<CollectionViewLayoutAttributes> sectionItems;
        QList<CollectionViewLayoutAttributes> line; // frames still in vertical coordinates
        qreal lineWidth = 0;
        qreal lineTop = y;
        bool firstLine = true;
        // Lays out the collected line: items are spread so the line fills available, and each is
        // centred vertically in the tallest item's height. minimumInteritemSpacing only decides
        // where lines wrap; the real gap may be wider.
        auto flushLine = [&] {
            if (line.isEmpty())
                return;
            if (!firstLine)
                lineTop += minimumLineSpacing_;
            qreal lineHeight = 0;
            qreal widths = 0;
            for (const auto& attributes : line) {
                lineHeight = std::max(lineHeight, attributes.frame.height());
                widths += attributes.frame.width();
            }
            // Example: available 300 with three 80-wide items gives widths 240 and gap 30, so x
            // runs inset.left, +110, +220. A single item is centred instead.
            const qreal gap = line.size() > 1 ? (available - widths) / (line.size() - 1) : 0;
            qreal x = line.size() > 1 ? inset.left() : inset.left() + (available - widths) / 2;
            for (auto& attributes : line) {
                attributes.frame.moveTo(x, lineTop + (lineHeight - attributes.frame.height()) / 2);
                x += attributes.frame.width() + gap;
                // Frames go back to the scroll direction only after positioning in vertical
                // coordinates.
                attributes.frame = transposed(attributes.frame, swap);
                sectionItems.append(attributes);
            }
            lineTop += lineHeight;
            firstLine = false;
            line.clear();
            lineWidth = 0;
        };

        const int items = view->numberOfItemsInSection(section);
        for (int item = 0; item < items; ++item) {
            bool selfSizing = false;
            const QSizeF size = transposed(sizeForItem({ section, item }, &selfSizing), swap);
            const qreal needed = line.isEmpty() ? size.width() : lineWidth + interitem + size.width();
            // The 1e-9 keeps an exact fit on the line despite rounding. A wrap needs a non-empty
            // line, so an item wider than available gets a line of its own.
            if (!line.isEmpty() && needed > available + 1e-9)
                flushLine();
            lineWidth = line.isEmpty() ? size.width() : lineWidth + interitem + size.width();
            auto attributes = CollectionViewLayoutAttributes::forCell({ section, item }, QRectF(QPointF(0, 0), size));
            attributes.selfSizing = selfSizing;
            line.append(attributes);
        }
        flushLine();
        // An empty section still takes both insets, since lineTop starts at y.
        y = lineTop + inset.bottom();
        attributes_.append(sectionItems);
        items_.append(sectionItems);

        if (footerHeight > 0) {
            attributes_.append(CollectionViewLayoutAttributes::forSupplementaryView(
                CollectionViewLayoutAttributes::elementKindSectionFooter, { section, 0 },
                transposed(QRectF(0, y, width, footerHeight), swap)));
            y += footerHeight;
        }
    }
    // The content is as wide as the view across the scroll axis.
    contentSize_ = transposed(QSizeF(width, y), swap);
}

QList<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const QRectF& rect) const
{
    return attributesIntersecting(attributes_, rect);
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const
{
    return itemAttributes(items_, indexPath);
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const
{
    const QRectF current = collectionView() ? collectionView()->bounds() : QRectF();
    // Scrolling moves only the origin, so only a change in the cross-axis size needs a new layout.
    return scrollDirection_ == ScrollDirection::vertical ? newBounds.width() != current.width()
                                                         : newBounds.height() != current.height();
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForPreferredLayoutAttributes(
    const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original) const
{
    // Any difference in size, however small, invalidates.
    return preferred.frame.size() != original.frame.size();
}

CollectionViewLayout::InvalidationContext CollectionViewFlowLayout::invalidationContextForPreferredLayoutAttributes(
    const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original)
{
    // Stores the size for sizeForItem to use on the next prepare.
    preferredSizes_.insert(original.indexPath, preferred.frame.size());
    return CollectionViewLayout::invalidationContextForPreferredLayoutAttributes(preferred, original);
}
