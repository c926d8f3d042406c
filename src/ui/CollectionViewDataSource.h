#pragma once

#include "ui/IndexPath.h"

#include <QString>

class CollectionView;
class QWidget;

// What a CollectionView shows: the numbers of sections and items and a widget per element.
// The collection view takes ownership of the widgets it is given and keeps them until
// its data is reloaded.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;

    virtual int numberOfSections(CollectionView*) { return 1; }
    virtual int numberOfItemsInSection(CollectionView* collectionView, int section) = 0;
    virtual QWidget* cellForItem(CollectionView* collectionView, const IndexPath& indexPath) = 0;
    // Section headers and footers; none by default.
    virtual QWidget* viewForSupplementaryElement(CollectionView*, const QString& /*kind*/, const IndexPath&)
    {
        return nullptr;
    }
};
