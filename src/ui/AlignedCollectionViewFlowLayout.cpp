/*
 * Moves the cells the base flow layout places so that each line's cells sit against one edge and,
 * if asked, against the line's top or bottom. Every item query starts from the base frame and
 * adjusts it. Left alignment chains back through the earlier cells of the line and right alignment
 * forward through the later ones, each found through the aligned query. Lines are full-width bands
 * at a cell's unaligned height, and rectangle queries widen to whole lines before filtering.
 */
#include "ui/AlignedCollectionViewFlowLayout.h"

#include "ui/CollectionView.h"

#include <QGuiApplication>
#include <algorithm>

AlignedCollectionViewFlowLayout::AlignedCollectionViewFlowLayout(
    HorizontalAlignment horizontalAlignment, VerticalAlignment verticalAlignment)
    : horizontalAlignment(horizontalAlignment)
    , verticalAlignment(verticalAlignment)
{
}

AlignedCollectionViewFlowLayout::EffectiveHorizontalAlignment
AlignedCollectionViewFlowLayout::effectiveHorizontalAlignment() const
{
    // leading and trailing swap sides under a right-to-left application; left, right and justified
    // are taken as they stand.
    const bool leftToRight = QGuiApplication::layoutDirection() != Qt::RightToLeft;
    switch (horizontalAlignment) {
    case HorizontalAlignment::left:
        return EffectiveHorizontalAlignment::left;
    case HorizontalAlignment::right:
        return EffectiveHorizontalAlignment::right;
    case HorizontalAlignment::leading:
        return leftToRight ? EffectiveHorizontalAlignment::left : EffectiveHorizontalAlignment::right;
    case HorizontalAlignment::trailing:
        return leftToRight ? EffectiveHorizontalAlignment::right : EffectiveHorizontalAlignment::left;
    case HorizontalAlignment::justified:
        break;
    }
    return EffectiveHorizontalAlignment::justified;
}

std::optional<CollectionViewLayoutAttributes> AlignedCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const
{
    auto attributes = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes)
        return std::nullopt;
    // Each axis is adjusted only away from its default, so justified and center keep the base
    // layout's placement.
    if (horizontalAlignment != HorizontalAlignment::justified)
        alignHorizontally(*attributes);
    if (verticalAlignment != VerticalAlignment::center)
        alignVertically(*attributes);
    return attributes;
}

QList<CollectionViewLayoutAttributes> AlignedCollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const QRectF& rect) const
{
    // Aligning moves cells along their line: whatever lies in the rectangle's lines may
    // end up inside it, so those lines are asked for whole and filtered once aligned.
    const qreal width = collectionView() ? collectionView()->bounds().width() : 0;
    const QRectF lines = rect.united(QRectF(0, rect.top(), width, rect.height()));
    auto elements = CollectionViewFlowLayout::layoutAttributesForElementsInRect(lines);
    QList<CollectionViewLayoutAttributes> found;
    for (auto& attributes : elements) {
        if (attributes.isCell()) {
            if (auto aligned = layoutAttributesForItemAtIndexPath(attributes.indexPath))
                attributes.frame = aligned->frame;
        }
        // The aligned frame is tested against the caller's rectangle, not the widened one.
        if (attributes.frame.intersects(rect))
            found.append(attributes);
    }
    return found;
}

QRectF AlignedCollectionViewFlowLayout::lineRect(const CollectionViewLayoutAttributes& attributes) const
{
    // The band spans the collection view's width inside the section's left and right insets, at
    // the cell's y and height.
    const qreal frameWidth = collectionView() ? collectionView()->bounds().width() : 0;
    const QMarginsF inset = sectionInset();
    return QRectF(
        inset.left(), attributes.frame.y(), frameWidth - inset.left() - inset.right(), attributes.frame.height());
}

bool AlignedCollectionViewFlowLayout::isInSameLine(
    const CollectionViewLayoutAttributes& first, const CollectionViewLayoutAttributes& second) const
{
    // Two cells share a line when the second's frame meets the first's band, even if their heights
    // differ.
    return lineRect(first).intersects(second.frame);
}

void AlignedCollectionViewFlowLayout::alignHorizontally(CollectionViewLayoutAttributes& attributes) const
{
    const IndexPath indexPath = attributes.indexPath;
    switch (effectiveHorizontalAlignment()) {
    case EffectiveHorizontalAlignment::justified:
        return;
    case EffectiveHorizontalAlignment::left: {
        // Item 0 has no previous cell, and a previous cell in another line starts a new line;
        // either way the cell goes to the left inset.
        const IndexPath previousPath { indexPath.section, indexPath.item - 1 };
        const auto previous = indexPath.item > 0
            ? CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(previousPath)
            : std::nullopt;
        if (!previous || !isInSameLine(attributes, *previous)) {
            attributes.frame.moveLeft(sectionInset().left());
            return;
        }
        // Aligning this cell aligns the cells before it in its line first.
        const auto alignedPrevious = layoutAttributesForItemAtIndexPath(previousPath);
        // E.g. a left inset of 10, a first cell 50 wide at 10 and spacing 8 put the second at 10 +
        // 50 + 8 = 68; the chain recurses once per earlier cell in the line.
        attributes.frame.moveLeft(alignedPrevious->frame.right() + minimumInteritemSpacing());
        return;
    }
    case EffectiveHorizontalAlignment::right: {
        CollectionView* view = collectionView();
        if (!view)
            return;
        const IndexPath nextPath { indexPath.section, indexPath.item + 1 };
        const bool isLast = indexPath.item >= view->numberOfItemsInSection(indexPath.section) - 1;
        const auto next
            = isLast ? std::nullopt : CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(nextPath);
        if (!next || !isInSameLine(attributes, *next)) {
            // The last cell of a line sits flush with the right inset: bounds 320, inset 10 and
            // width 50 give x = 260.
            attributes.frame.moveLeft(view->bounds().width() - sectionInset().right() - attributes.frame.width());
            return;
        }
        const auto alignedNext = layoutAttributesForItemAtIndexPath(nextPath);
        // Earlier cells stack leftwards from their aligned neighbour: a cell 40 wide beside one at
        // 260 with spacing 8 lands at 260 - 8 - 40 = 212; this recurses once per later cell in the
        // line.
        attributes.frame.moveLeft(alignedNext->frame.left() - minimumInteritemSpacing() - attributes.frame.width());
        return;
    }
    }
}

void AlignedCollectionViewFlowLayout::alignVertically(CollectionViewLayoutAttributes& attributes) const
{
    QList<CollectionViewLayoutAttributes> line;
    // The line is every element the base layout returns in the band, cells or not; with no
    // collection view it stays empty.
    if (collectionView())
        line = CollectionViewFlowLayout::layoutAttributesForElementsInRect(lineRect(attributes));
    const bool holdsItself = std::any_of(line.cbegin(), line.cend(),
        [&](const auto& element) { return element.isCell() && element.indexPath == attributes.indexPath; });
    // The cell joins its own line when the base result lacks it, so the list is never empty and
    // first() is valid.
    if (!holdsItself)
        line.append(attributes);

    switch (verticalAlignment) {
    case VerticalAlignment::top: {
        qreal top = line.first().frame.top();
        for (const auto& element : line)
            top = std::min(top, element.frame.top());
        attributes.frame.moveTop(top);
        return;
    }
    case VerticalAlignment::bottom: {
        qreal bottom = line.first().frame.bottom();
        for (const auto& element : line)
            bottom = std::max(bottom, element.frame.bottom());
        // E.g. a line reaching down to 120 puts a cell 30 high at 90.
        attributes.frame.moveTop(bottom - attributes.frame.height());
        return;
    }
    case VerticalAlignment::center:
        // The flow layout's own centring stands.
        return;
    }
}
