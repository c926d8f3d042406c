#pragma once

#include "ui/CollectionViewFlowLayout.h"

// A flow layout that aligns the cells of each line to one edge instead of spreading them,
// and cells of different heights within a line to its top, centre or bottom.
class AlignedCollectionViewFlowLayout : public CollectionViewFlowLayout {
public:
    enum class HorizontalAlignment { left, right, leading, trailing, justified };
    enum class VerticalAlignment { top, center, bottom };
    enum class EffectiveHorizontalAlignment { left, right, justified };

    explicit AlignedCollectionViewFlowLayout(HorizontalAlignment horizontalAlignment = HorizontalAlignment::justified,
        VerticalAlignment verticalAlignment = VerticalAlignment::center);

    HorizontalAlignment horizontalAlignment = HorizontalAlignment::justified;
    VerticalAlignment verticalAlignment = VerticalAlignment::center;

    // leading and trailing resolved by the application's layout direction.
    EffectiveHorizontalAlignment effectiveHorizontalAlignment() const;

    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const override;
    QList<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect) const override;

private:
    QRectF lineRect(const CollectionViewLayoutAttributes& attributes) const;
    bool isInSameLine(const CollectionViewLayoutAttributes& first, const CollectionViewLayoutAttributes& second) const;
    void alignHorizontally(CollectionViewLayoutAttributes& attributes) const;
    void alignVertically(CollectionViewLayoutAttributes& attributes) const;
};
