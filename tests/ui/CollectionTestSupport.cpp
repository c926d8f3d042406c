/*
 * Each cell request creates a new SizedCell of the current cellSizeHint and counts it in
 * cellsCreated, while supplementary views are bare widgets. The fixture hides the scroll bars,
 * sizes the view, attaches the source and lays it out so frames can be read at once.
 */
#include "CollectionTestSupport.h"

QWidget* FixedDataSource::cellForItem(CollectionView*, const IndexPath&)
{
    ++cellsCreated;
    return new SizedCell(cellSizeHint);
}

QWidget* FixedDataSource::viewForSupplementaryElement(CollectionView*, const QString&, const IndexPath&)
{
    return new QWidget;
}

CollectionFixture::CollectionFixture(
    std::unique_ptr<CollectionViewLayout> layout, QList<int> itemsPerSection, QSize size)
    : dataSource(std::move(itemsPerSection))
    , view(std::move(layout))
{
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(size);
    view.setDataSource(&dataSource);
    view.show();
    view.layoutIfNeeded();
}
