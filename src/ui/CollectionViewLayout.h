#pragma once

#include "ui/CollectionViewLayoutAttributes.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <optional>

class CollectionView;

// Base of the layouts that place the elements of a CollectionView. A layout computes its
// attributes in prepareLayout(); invalidateLayout() marks it for a new preparation, which
// the collection view runs before it next places its elements.
class CollectionViewLayout {
public:
    // What an invalidation concerns; the layouts here always prepare everything again.
    struct InvalidationContext {
        QList<IndexPath> invalidatedItemIndexPaths;
    };

    CollectionViewLayout() = default;
    virtual ~CollectionViewLayout();
    CollectionViewLayout(const CollectionViewLayout&) = delete;
    CollectionViewLayout& operator=(const CollectionViewLayout&) = delete;

    // The collection view this layout serves, or none.
    CollectionView* collectionView() const;

    virtual void prepareLayout() { }
    virtual QSizeF collectionViewContentSize() const = 0;
    virtual QList<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect) const = 0;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const = 0;

    // Asked for every change of the collection view's bounds (scrolling and resizing).
    virtual bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const;
    // Asked when a self-sizing cell reports a size of its own.
    virtual bool shouldInvalidateLayoutForPreferredLayoutAttributes(
        const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original) const;
    virtual InvalidationContext invalidationContextForPreferredLayoutAttributes(
        const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original);

    void invalidateLayout();
    virtual void invalidateLayout(const InvalidationContext& context);
    // True from an invalidation until the next preparation through the collection view.
    bool isInvalidated() const { return invalidated_; }

protected:
    // The shared look-ups of the layouts that keep their attributes in lists.
    static QList<CollectionViewLayoutAttributes> attributesIntersecting(
        const QList<CollectionViewLayoutAttributes>& attributes, const QRectF& rect);
    static std::optional<CollectionViewLayoutAttributes> itemAttributes(
        const QList<QList<CollectionViewLayoutAttributes>>& sections, const IndexPath& indexPath);

private:
    friend class CollectionView;
    QPointer<CollectionView> collectionView_;
    bool invalidated_ = true;
};
