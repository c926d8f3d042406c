#pragma once

#include "ui/CollectionViewLayout.h"

#include <QHash>
#include <QMarginsF>

class CollectionViewDelegateFlowLayout;

// A line-based layout: items fill a line across the collection view, then the next line.
// Each line holding more than one item is spread to both insets (full justification), a
// lone item is centred, and items shorter than their line are centred in it. Sections stack
// with an optional header and footer: one size for all, unless the delegate answers per
// section. Self-sizing cells are used when estimatedItemSize is not empty. Every setter
// that changes a value invalidates the layout.
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    enum class ScrollDirection { vertical, horizontal };

    CollectionViewFlowLayout() = default;

    ScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(ScrollDirection direction);
    qreal minimumLineSpacing() const { return minimumLineSpacing_; }
    void setMinimumLineSpacing(qreal spacing);
    qreal minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    void setMinimumInteritemSpacing(qreal spacing);
    QSizeF itemSize() const { return itemSize_; }
    void setItemSize(const QSizeF& size);
    QSizeF estimatedItemSize() const { return estimatedItemSize_; }
    void setEstimatedItemSize(const QSizeF& size);
    QMarginsF sectionInset() const { return sectionInset_; }
    void setSectionInset(const QMarginsF& inset);
    QSizeF headerReferenceSize() const { return headerReferenceSize_; }
    void setHeaderReferenceSize(const QSizeF& size);
    QSizeF footerReferenceSize() const { return footerReferenceSize_; }
    void setFooterReferenceSize(const QSizeF& size);

    // Not owned.
    void setDelegate(CollectionViewDelegateFlowLayout* delegate);
    CollectionViewDelegateFlowLayout* delegate() const { return delegate_; }

    void prepareLayout() override;
    QSizeF collectionViewContentSize() const override { return contentSize_; }
    QList<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const override;
    bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const override;
    bool shouldInvalidateLayoutForPreferredLayoutAttributes(
        const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original) const override;
    InvalidationContext invalidationContextForPreferredLayoutAttributes(
        const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original) override;

private:
    template <typename T> void change(T& member, const T& value);
    QSizeF sizeForItem(const IndexPath& indexPath, bool* selfSizing) const;
    QSizeF headerSize(int section) const;
    QSizeF footerSize(int section) const;

    ScrollDirection scrollDirection_ = ScrollDirection::vertical;
    qreal minimumLineSpacing_ = 10;
    qreal minimumInteritemSpacing_ = 10;
    QSizeF itemSize_ { 50, 50 };
    QSizeF estimatedItemSize_ { 0, 0 };
    QMarginsF sectionInset_;
    QSizeF headerReferenceSize_ { 0, 0 };
    QSizeF footerReferenceSize_ { 0, 0 };
    CollectionViewDelegateFlowLayout* delegate_ = nullptr;

    QList<CollectionViewLayoutAttributes> attributes_; // headers, items and footers in order
    QList<QList<CollectionViewLayoutAttributes>> items_; // per section
    QHash<IndexPath, QSizeF> preferredSizes_; // reported by self-sizing cells
    QSizeF contentSize_;
};
