#pragma once

#include "ui/IndexPath.h"

#include <QSizeF>
#include <optional>

class CollectionView;
class CollectionViewFlowLayout;

// Optional per-item answers to a CollectionViewFlowLayout; none means the layout's itemSize.
class CollectionViewDelegateFlowLayout {
public:
    virtual ~CollectionViewDelegateFlowLayout() = default;
    virtual std::optional<QSizeF> sizeForItem(CollectionView*, CollectionViewFlowLayout*, const IndexPath&)
    {
        return std::nullopt;
    }
};
