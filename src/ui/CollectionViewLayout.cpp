/*
 * Default behaviour shared by layouts. The base answers no to both invalidation questions, and
 * invalidates by setting a flag and asking the attached view for a new layout pass. It also offers
 * two list look-ups for subclasses that keep their attributes in lists.
 */
#include "ui/CollectionViewLayout.h"

#include "ui/CollectionView.h"

CollectionViewLayout::~CollectionViewLayout() = default;

// The pointer is a QPointer, so this returns null once the collection view is destroyed.
CollectionView* CollectionViewLayout::collectionView() const { return collectionView_.data(); }

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const QRectF&) const { return false; }

bool CollectionViewLayout::shouldInvalidateLayoutForPreferredLayoutAttributes(
    const CollectionViewLayoutAttributes&, const CollectionViewLayoutAttributes&) const
{
    return false;
}

CollectionViewLayout::InvalidationContext CollectionViewLayout::invalidationContextForPreferredLayoutAttributes(
    const CollectionViewLayoutAttributes&, const CollectionViewLayoutAttributes& original)
{
    InvalidationContext context;
    // Only a cell's index path is recorded; a supplementary view yields an empty context.
    if (original.isCell())
        context.invalidatedItemIndexPaths.append(original.indexPath);
    return context;
}

void CollectionViewLayout::invalidateLayout() { invalidateLayout(InvalidationContext()); }

void CollectionViewLayout::invalidateLayout(const InvalidationContext&)
{
    invalidated_ = true;
    if (collectionView_)
        collectionView_->setNeedsLayout();
}

QList<CollectionViewLayoutAttributes> CollectionViewLayout::attributesIntersecting(
    const QList<CollectionViewLayoutAttributes>& attributes, const QRectF& rect)
{
    QList<CollectionViewLayoutAttributes> result;
    for (const auto& element : attributes) {
        // A linear scan that keeps the input order, so callers get elements in the order they were
        // stored.
        if (element.frame.intersects(rect))
            result.append(element);
    }
    return result;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewLayout::itemAttributes(
    const QList<QList<CollectionViewLayoutAttributes>>& sections, const IndexPath& indexPath)
{
    if (indexPath.section < 0 || indexPath.section >= sections.size())
        return std::nullopt;
    const auto& items = sections[indexPath.section];
    if (indexPath.item < 0 || indexPath.item >= items.size())
        return std::nullopt;
    return items[indexPath.item];
}
