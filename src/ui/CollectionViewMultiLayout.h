#pragma once

#include "ui/CollectionViewLayout.h"

#include <QHash>
#include <QMarginsF>
#include <limits>

class CollectionViewMultiLayoutDelegate;

// A vertically scrolling layout that arranges each section in columns, as a flow (rows
// start level) or a waterfall (columns of uneven height), with an optional header and
// footer per section. The delegate chooses the arrangement per section and may answer
// sizes, spacings and insets; without a delegate nothing is laid out.
class CollectionViewMultiLayout : public CollectionViewLayout {
public:
    enum class DistributionMethod {
        equal, // item i goes to column i modulo the columns
        balanced, // an item goes to the shortest column
    };

    struct Layout {
        enum class Kind { flow, waterfall };
        static Layout flow(int column) { return { Kind::flow, column, DistributionMethod::equal }; }
        static Layout waterfall(int column, DistributionMethod distributionMethod)
        {
            return { Kind::waterfall, column, distributionMethod };
        }
        Kind kind = Kind::flow;
        int column = 1;
        DistributionMethod distributionMethod = DistributionMethod::equal; // waterfall only
    };

    struct Const {
        // The answer of sizeForItem for a cell that sizes itself.
        static constexpr QSizeF automaticSize { std::numeric_limits<qreal>::max(), std::numeric_limits<qreal>::max() };
    };

    CollectionViewMultiLayout() = default;

    virtual qreal minimumLineSpacing() const { return minimumLineSpacing_; }
    virtual void setMinimumLineSpacing(qreal value);
    virtual qreal minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    virtual void setMinimumInteritemSpacing(qreal value);
    virtual QMarginsF sectionInset() const { return sectionInset_; }
    virtual void setSectionInset(const QMarginsF& value);
    virtual qreal headerHeight() const { return headerHeight_; }
    virtual void setHeaderHeight(qreal value);
    virtual QMarginsF headerInset() const { return headerInset_; }
    virtual void setHeaderInset(const QMarginsF& value);
    virtual qreal footerHeight() const { return footerHeight_; }
    virtual void setFooterHeight(qreal value);
    virtual QMarginsF footerInset() const { return footerInset_; }
    virtual void setFooterInset(const QMarginsF& value);
    virtual QSizeF estimatedItemSize() const { return estimatedItemSize_; }
    virtual void setEstimatedItemSize(const QSizeF& value);

    // The stores the preparation fills; all but cachedItemSizes are emptied at every preparation.
    const QHash<int, CollectionViewLayoutAttributes>& headersAttribute() const { return headersAttribute_; }
    const QHash<int, CollectionViewLayoutAttributes>& footersAttribute() const { return footersAttribute_; }
    const QList<QList<qreal>>& columnHeights() const { return columnHeights_; }
    const QList<CollectionViewLayoutAttributes>& allItemAttributes() const { return allItemAttributes_; }
    const QList<QList<CollectionViewLayoutAttributes>>& sectionItemAttributes() const { return sectionItemAttributes_; }
    const QHash<IndexPath, QSizeF>& cachedItemSizes() const { return cachedItemSizes_; }

    // Weak: not owned, and the owner unsets it before it goes away.
    virtual CollectionViewMultiLayoutDelegate* delegate() const { return delegate_; }
    virtual void setDelegate(CollectionViewMultiLayoutDelegate* delegate);

    void prepareLayout() override;
    QSizeF collectionViewContentSize() const override;
    QList<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const override;
    bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const override;
    bool shouldInvalidateLayoutForPreferredLayoutAttributes(
        const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original) const override;
    InvalidationContext invalidationContextForPreferredLayoutAttributes(
        const CollectionViewLayoutAttributes& preferred, const CollectionViewLayoutAttributes& original) override;

protected:
    // The steps of the preparation.
    virtual void resetStores();
    virtual qreal layoutHeader(int section, qreal top);
    virtual int nextColumn(int section, int item, const Layout& layout) const;
    virtual void layoutItems(int section);
    virtual qreal layoutFooter(int section);

private:
    template <typename T> void change(T& member, const T& value);
    Layout layoutForSection(int section) const;
    qreal interitemSpacing(int section) const;
    qreal lineSpacing(int section) const;
    QMarginsF insetForSection(int section) const;

    qreal minimumLineSpacing_ = 10;
    qreal minimumInteritemSpacing_ = 10;
    QMarginsF sectionInset_;
    qreal headerHeight_ = 0;
    QMarginsF headerInset_;
    qreal footerHeight_ = 0;
    QMarginsF footerInset_;
    QSizeF estimatedItemSize_ { 300, 300 };

    QHash<int, CollectionViewLayoutAttributes> headersAttribute_;
    QHash<int, CollectionViewLayoutAttributes> footersAttribute_;
    QList<QList<qreal>> columnHeights_;
    QList<CollectionViewLayoutAttributes> allItemAttributes_;
    QList<QList<CollectionViewLayoutAttributes>> sectionItemAttributes_;
    QHash<IndexPath, QSizeF> cachedItemSizes_;

    CollectionViewMultiLayoutDelegate* delegate_ = nullptr;
};
