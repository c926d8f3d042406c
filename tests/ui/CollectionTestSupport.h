#pragma once

#include "ui/CollectionView.h"
#include "ui/CollectionViewDataSource.h"

#include <QLabel>
#include <QList>

// A cell that reports a fixed size of its own.
class SizedCell : public QLabel {
public:
    explicit SizedCell(QSize hint)
        : hint_(hint)
    {
    }
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

// A data source of plain cells with fixed section sizes; cells may report a size of their own.
class FixedDataSource : public CollectionViewDataSource {
public:
    explicit FixedDataSource(QList<int> itemsPerSection)
        : itemsPerSection(std::move(itemsPerSection))
    {
    }

    int numberOfSections(CollectionView*) override { return int(itemsPerSection.size()); }
    int numberOfItemsInSection(CollectionView*, int section) override { return itemsPerSection.value(section); }
    QWidget* cellForItem(CollectionView*, const IndexPath&) override;
    QWidget* viewForSupplementaryElement(CollectionView*, const QString& kind, const IndexPath&) override;

    QList<int> itemsPerSection;
    QSize cellSizeHint { 40, 40 };
    int cellsCreated = 0;
};

// A collection view at a given size with the layout and data source attached, laid out.
struct CollectionFixture {
    CollectionFixture(
        std::unique_ptr<CollectionViewLayout> layout, QList<int> itemsPerSection, QSize size = { 320, 2000 });
    void layout() { view.layoutIfNeeded(); }

    FixedDataSource dataSource;
    CollectionView view;
};
