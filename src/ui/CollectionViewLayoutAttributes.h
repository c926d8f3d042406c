#pragma once

#include "ui/IndexPath.h"

#include <QRectF>
#include <QString>

// Where one element of a collection view goes: a cell, or a supplementary view (section
// header or footer) of a kind. Plain value: a layout hands out copies.
struct CollectionViewLayoutAttributes {
    enum class Category { cell, supplementaryView };

    static inline const QString elementKindSectionHeader = QStringLiteral("UICollectionElementKindSectionHeader");
    static inline const QString elementKindSectionFooter = QStringLiteral("UICollectionElementKindSectionFooter");

    static CollectionViewLayoutAttributes forCell(const IndexPath& indexPath, const QRectF& frame = {})
    {
        return { Category::cell, QString(), indexPath, frame, false };
    }
    static CollectionViewLayoutAttributes forSupplementaryView(
        const QString& kind, const IndexPath& indexPath, const QRectF& frame = {})
    {
        return { Category::supplementaryView, kind, indexPath, frame, false };
    }

    bool isCell() const { return category == Category::cell; }

    Category category = Category::cell;
    QString representedElementKind;
    IndexPath indexPath;
    QRectF frame;
    // The size is an estimate: the collection view asks the cell for its own size and
    // reports it back to the layout.
    bool selfSizing = false;
};
