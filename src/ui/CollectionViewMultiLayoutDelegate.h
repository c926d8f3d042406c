/*
 * The questions CollectionViewMultiLayout asks its delegate. Every default except sizeForItem
 * answers none, so overriding one method changes one setting and leaves the rest to the layout.
 */
#pragma once

#include "ui/CollectionViewMultiLayout.h"

#include <optional>

class CollectionView;

// The questions a CollectionViewMultiLayout asks. Only layoutForSection must be answered;
// every other answer of none falls back to the layout's own setting.
class CollectionViewMultiLayoutDelegate {
public:
    virtual ~CollectionViewMultiLayoutDelegate() = default;

    // Asked at each preparation for every section, and for each reported cell size; fewer than one
    // column is laid out as one.
    virtual CollectionViewMultiLayout::Layout layoutForSection(int section) = 0;
    virtual QSizeF sizeForItem(CollectionView*, CollectionViewMultiLayout*, const IndexPath&)
    {
        // By default every cell sizes itself; a fixed answer is scaled to the column width,
        // keeping its aspect ratio.
        return CollectionViewMultiLayout::Const::automaticSize;
    }
    // Spacing and inset answers are asked only while the layout is attached to a collection view.
    virtual std::optional<qreal> interitemSpacingForSection(CollectionView*, CollectionViewMultiLayout*, int)
    {
        return std::nullopt;
    }
    virtual std::optional<qreal> lineSpacingForSection(CollectionView*, CollectionViewMultiLayout*, int)
    {
        return std::nullopt;
    }
    virtual std::optional<QMarginsF> insetForSection(CollectionView*, CollectionViewMultiLayout*, int)
    {
        return std::nullopt;
    }
    virtual std::optional<qreal> headerHeightForSection(CollectionView*, CollectionViewMultiLayout*, int)
    {
        return std::nullopt;
    }
    virtual std::optional<QMarginsF> headerInsetForSection(CollectionView*, CollectionViewMultiLayout*, int)
    {
        return std::nullopt;
    }
    virtual std::optional<qreal> footerHeightForSection(CollectionView*, CollectionViewMultiLayout*, int)
    {
        return std::nullopt;
    }
    virtual std::optional<QMarginsF> footerInsetForSection(CollectionView*, CollectionViewMultiLayout*, int)
    {
        return std::nullopt;
    }
    // Only this estimate's height is used, and only while the cell has no reported size.
    virtual std::optional<QSizeF> estimatedSizeForItem(CollectionView*, CollectionViewMultiLayout*, const IndexPath&)
    {
        return std::nullopt;
    }
};
