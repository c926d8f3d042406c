#pragma once

#include "ui/IndexPath.h"

#include <QSizeF>
#include <optional>

class CollectionView;
class CollectionViewFlowLayout;

// Optional per-item and per-section answers to a CollectionViewFlowLayout; none means the
// layout's own itemSize, headerReferenceSize or footerReferenceSize.
class CollectionViewDelegateFlowLayout {
public:
    virtual ~CollectionViewDelegateFlowLayout() = default;
    virtual std::optional<QSizeF> sizeForItem(CollectionView*, CollectionViewFlowLayout*, const IndexPath&)
    {
        return std::nullopt;
    }
    // A section's header and footer; an empty size leaves the section without one.
    virtual std::optional<QSizeF> referenceSizeForHeaderInSection(CollectionView*, CollectionViewFlowLayout*, int)
    {
        return std::nullopt;
    }
    virtual std::optional<QSizeF> referenceSizeForFooterInSection(CollectionView*, CollectionViewFlowLayout*, int)
    {
        return std::nullopt;
    }
};
