/*
 * Keeps the visible rectangle (bounds_) in content coordinates, lets the layout turn the data
 * source's counts into frames, and creates element widgets lazily as their frames enter that
 * rectangle. Resizes and scroll-bar moves update bounds_, ask the layout whether that invalidates
 * it, then run layoutIfNeeded. A layout pass prepares the layout and sizes the scroll bars to its
 * content. It then shows and places the visible widgets, hides the rest, and feeds self-sizing
 * cells' sizes back until the layout settles. A left-button drag moves the content offset; a press
 * and release without a drag emits itemSelected for the cell under the pointer.
 */
#include "ui/CollectionView.h"

#include "ui/AlignedCollectionViewFlowLayout.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewMultiLayout.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcCollection, "veltoro.collection")

namespace {
// A cell whose size keeps changing with every pass must not keep the layout busy forever.
constexpr int maximumSelfSizingPasses = 8;
}

CollectionView::CollectionView(QWidget* parent)
    : CollectionView(std::make_unique<CollectionViewFlowLayout>(), parent)
{
}

// bounds_ takes the viewport size before the layout is attached, so the first prepareLayout, which
// reads bounds() through its view, works with the real width; a null layout falls back to a flow
// layout.
CollectionView::CollectionView(std::unique_ptr<CollectionViewLayout> layout, QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    bounds_ = QRectF(QPointF(0, 0), QSizeF(viewport()->size()));
    setCollectionViewLayout(layout ? std::move(layout) : std::make_unique<CollectionViewFlowLayout>());
}

// Clears the layout's back pointer before layout_ is destroyed with the other members.
CollectionView::~CollectionView() { layout_->collectionView_ = nullptr; }

// A null layout is ignored and the current one kept. The old layout loses its back pointer before
// the move assignment destroys it; the new one is invalidated so the next pass prepares it.
void CollectionView::setCollectionViewLayout(std::unique_ptr<CollectionViewLayout> layout)
{
    if (!layout)
        return;
    if (layout_)
        layout_->collectionView_ = nullptr;
    layout_ = std::move(layout);
    layout_->collectionView_ = this;
    layout_->invalidateLayout();
}

std::unique_ptr<CollectionViewLayout> CollectionView::makeLayout(const QString& className)
{
    if (className == QLatin1String("CollectionViewFlowLayout"))
        return std::make_unique<CollectionViewFlowLayout>();
    if (className == QLatin1String("AlignedCollectionViewFlowLayout"))
        return std::make_unique<AlignedCollectionViewFlowLayout>();
    if (className == QLatin1String("CollectionViewMultiLayout"))
        return std::make_unique<CollectionViewMultiLayout>();
    return nullptr;
}

QString CollectionView::layoutClassName() const
{
    // The aligned layout is tested first: were it derived from CollectionViewFlowLayout, the flow
    // test would match it too. Any other layout type gives an empty name.
    if (dynamic_cast<AlignedCollectionViewFlowLayout*>(layout_.get()))
        return QStringLiteral("AlignedCollectionViewFlowLayout");
    if (dynamic_cast<CollectionViewFlowLayout*>(layout_.get()))
        return QStringLiteral("CollectionViewFlowLayout");
    if (dynamic_cast<CollectionViewMultiLayout*>(layout_.get()))
        return QStringLiteral("CollectionViewMultiLayout");
    return {};
}

void CollectionView::setLayoutClassName(const QString& name)
{
    auto layout = makeLayout(name);
    if (!layout) {
        qCWarning(lcCollection) << "No collection view layout named" << name;
        return;
    }
    setCollectionViewLayout(std::move(layout));
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    dataSource_.set(dataSource);
    reloadData();
}

int CollectionView::numberOfSections()
{
    CollectionViewDataSource* source = dataSource_.get();
    // A negative count from the source reads as zero.
    return source ? std::max(0, source->numberOfSections(this)) : 0;
}

int CollectionView::numberOfItemsInSection(int section)
{
    CollectionViewDataSource* source = dataSource_.get();
    // An out-of-range section gives 0 without asking the source for its items.
    if (!source || section < 0 || section >= numberOfSections())
        return 0;
    return std::max(0, source->numberOfItemsInSection(this, section));
}

void CollectionView::reloadData()
{
    // The widgets are owned here and deleted, null entries included; the layout is only
    // invalidated, and no pass runs until one is triggered.
    qDeleteAll(elements_);
    elements_.clear();
    layout_->invalidateLayout();
}

void CollectionView::setNeedsLayout()
{
    // Coalesces requests: many calls in one turn of the event loop queue one pass. If
    // layoutIfNeeded runs first, it clears the flag and the queued call does nothing.
    if (layoutPending_)
        return;
    layoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (layoutPending_)
            layoutIfNeeded();
    });
}

void CollectionView::layoutIfNeeded()
{
    layoutPending_ = false;
    // At most maximumSelfSizingPasses rounds. Example: a self-sizing cell estimated at 100x50
    // whose heightForWidth(100) is 80 is placed 50 tall in pass one; its preferred 100x80 differs,
    // so the layout invalidates. Pass two lays it out 80 tall, the sizes match and the loop ends.
    for (int pass = 0; pass < maximumSelfSizingPasses; ++pass) {
        if (layout_->isInvalidated()) {
            // Cleared before preparing, so an invalidation raised during this pass is seen by the
            // check at the end of the pass.
            layout_->invalidated_ = false;
            layout_->prepareLayout();
            // The scroll ranges depend on the content size of the layout just prepared.
            updateScrollBars();
        }
        placeVisibleElements();

        for (const auto& attributes : layout_->layoutAttributesForElementsInRect(bounds_)) {
            if (!attributes.isCell() || !attributes.selfSizing)
                continue;
            // Only cells that placeVisibleElements has already created can be measured.
            QWidget* cell = elements_.value({ QString(), attributes.indexPath });
            if (!cell)
                continue;
            CollectionViewLayoutAttributes preferred = attributes;
            preferred.frame.setSize(preferredSize(cell, attributes));
            if (layout_->shouldInvalidateLayoutForPreferredLayoutAttributes(preferred, attributes))
                layout_->invalidateLayout(
                    layout_->invalidationContextForPreferredLayoutAttributes(preferred, attributes));
        }
        // After the last allowed pass the layout may still be invalidated; it is then prepared
        // only on the next trigger.
        if (!layout_->isInvalidated())
            break;
    }
    // Cleared again, so a setNeedsLayout made during this pass leaves its queued call with nothing
    // to do.
    layoutPending_ = false;
}

void CollectionView::setContentOffset(const QPointF& offset)
{
    // Offsets are rounded to whole pixels and clamped by the bar ranges; each bar change reaches
    // scrollContentsBy, which moves bounds_ and lays out.
    horizontalScrollBar()->setValue(qRound(offset.x()));
    verticalScrollBar()->setValue(qRound(offset.y()));
}

QWidget* CollectionView::cellForItem(const IndexPath& indexPath) const
{
    return elements_.value({ QString(), indexPath });
}

QWidget* CollectionView::supplementaryView(const QString& kind, const IndexPath& indexPath) const
{
    return kind.isEmpty() ? nullptr : elements_.value({ kind, indexPath });
}

void CollectionView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The offset stays; only the size follows the viewport.
    boundsWillChange(QRectF(bounds_.topLeft(), QSizeF(viewport()->size())));
    layoutIfNeeded();
}

void CollectionView::scrollContentsBy(int, int)
{
    // Range changes made by updateScrollBars inside a layout pass are ignored here, so the pass
    // does not re-enter itself. The deltas are unused because the new offset is read from the
    // bars.
    if (updatingScrollBars_)
        return;
    boundsWillChange(QRectF(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), bounds_.size()));
    layoutIfNeeded();
}

void CollectionView::boundsWillChange(const QRectF& newBounds)
{
    // Equal bounds change nothing. The flow layout invalidates only when the cross-axis size
    // changes, so a plain scroll only places elements again.
    if (newBounds == bounds_)
        return;
    // The layout compares the new bounds with the current ones, so it is asked first.
    const bool invalidate = layout_->shouldInvalidateLayoutForBoundsChange(newBounds);
    bounds_ = newBounds;
    if (invalidate)
        layout_->invalidateLayout();
}

void CollectionView::updateScrollBars()
{
    contentSize_ = layout_->collectionViewContentSize();
    const QSize page = viewport()->size();
    updatingScrollBars_ = true;
    horizontalScrollBar()->setPageStep(page.width());
    verticalScrollBar()->setPageStep(page.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    // The range is the content size, rounded up, minus the viewport, never below 0. Example:
    // content 1000.4 tall in a 600 viewport gives a maximum of 401.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentSize_.width())) - page.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentSize_.height())) - page.height()));
    updatingScrollBars_ = false;
    // A shorter content may have clamped the offset.
    bounds_.moveTopLeft(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

void CollectionView::placeVisibleElements()
{
    QSet<ElementKey> shown;
    for (const auto& attributes : layout_->layoutAttributesForElementsInRect(bounds_)) {
        QWidget* widget = widgetFor(attributes);
        if (!widget)
            continue;
        // Frames are moved from content to viewport coordinates: a frame at y 700 with offset 600
        // lands at y 100.
        widget->setGeometry(attributes.frame.translated(-bounds_.topLeft()).toRect());
        widget->show();
        shown.insert({ attributes.isCell() ? QString() : attributes.representedElementKind, attributes.indexPath });
    }
    // Elements outside the rectangle are hidden, not deleted; they stay in elements_ until
    // reloadData.
    for (auto it = elements_.cbegin(); it != elements_.cend(); ++it) {
        if (it.value() && !shown.contains(it.key()))
            it.value()->hide();
    }
}

QWidget* CollectionView::widgetFor(const CollectionViewLayoutAttributes& attributes)
{
    // Cells share the empty kind, so a cell and a supplementary view at the same index path get
    // different keys.
    const ElementKey key { attributes.isCell() ? QString() : attributes.representedElementKind, attributes.indexPath };
    if (auto found = elements_.constFind(key); found != elements_.cend())
        return found.value();
    QWidget* widget = nullptr;
    if (CollectionViewDataSource* source = dataSource_.get()) {
        widget = attributes.isCell()
            ? source->cellForItem(this, attributes.indexPath)
            : source->viewForSupplementaryElement(this, attributes.representedElementKind, attributes.indexPath);
    }
    if (widget)
        widget->setParent(viewport());
    // Remember a missing widget too, so the data source is not asked again on every scroll.
    elements_.insert(key, widget);
    return widget;
}

QSizeF CollectionView::preferredSize(QWidget* cell, const CollectionViewLayoutAttributes& attributes) const
{
    // The width is rounded for heightForWidth; a cell without it reports its sizeHint, which may
    // change its width as well.
    const int width = qRound(attributes.frame.width());
    if (cell->hasHeightForWidth())
        return QSizeF(attributes.frame.width(), cell->heightForWidth(width));
    return QSizeF(cell->sizeHint());
}

std::optional<IndexPath> CollectionView::indexPathForItem(const QPointF& viewportPoint) const
{
    // The viewport point is moved into content coordinates by the offset; headers and footers are
    // skipped, and the first cell in the layout's order whose frame holds the point wins.
    const QPointF point = viewportPoint + bounds_.topLeft();
    for (const auto& attributes : layout_->layoutAttributesForElementsInRect(QRectF(point, QSizeF(1, 1)))) {
        if (attributes.isCell() && attributes.frame.contains(point))
            return attributes.indexPath;
    }
    return std::nullopt;
}

void CollectionView::scrollToItemCentered(const IndexPath& indexPath, bool animated)
{
    // Brings frames up to date before reading the item's frame.
    layoutIfNeeded();
    const auto attributes = layout_->layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes)
        return;
    // The target puts the item's centre in the middle of the viewport, clamped to the scroll
    // range. Example: centre y 900 in a 600-high viewport gives 600; with a maximum of 400 the
    // target is 400.
    const QPointF centre = attributes->frame.center() - QPointF(bounds_.width() / 2, bounds_.height() / 2);
    const QPoint target(std::clamp(qRound(centre.x()), 0, horizontalScrollBar()->maximum()),
        std::clamp(qRound(centre.y()), 0, verticalScrollBar()->maximum()));
    if (scrollAnimation_)
        scrollAnimation_->stop();
    // A running animation has been stopped; an unanimated scroll or one that is already at its
    // target jumps straight there.
    if (!animated || target == contentOffset().toPoint()) {
        setContentOffset(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(scrollAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(contentOffset());
    animation->setEndValue(QPointF(target));
    // Each animation step goes through setContentOffset, so the scroll bars and scrollContentsBy
    // lay out every frame.
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setContentOffset(value.toPointF()); });
    scrollAnimation_ = animation;
    // The animation deletes itself once stopped, and the QPointer then reads null, which
    // isScrollAnimating reports.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool CollectionView::isScrollAnimating() const { return scrollAnimation_ != nullptr; }

void CollectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A press takes hold of the content: a running scroll stops where it is.
    if (scrollAnimation_)
        scrollAnimation_->stop();
    // Positions are in viewport coordinates; the offset at the press is the base of the drag.
    pressPoint_ = event->position();
    pressOffset_ = contentOffset();
    dragging_ = false;
    event->accept();
}

void CollectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressPoint_) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Moves with no left press being followed go to the base class. Dragging starts once the
    // Manhattan distance reaches the platform's drag distance.
    const QPointF moved = event->position() - *pressPoint_;
    if (!dragging_ && moved.manhattanLength() >= QApplication::startDragDistance())
        dragging_ = true;
    if (dragging_)
        setContentOffset(pressOffset_ - moved);
    event->accept();
}

void CollectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressPoint_ || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // The press state is cleared first, so a release always ends the gesture; a drag ends without
    // a selection.
    const bool wasDrag = dragging_;
    pressPoint_.reset();
    dragging_ = false;
    event->accept();
    if (wasDrag)
        return;
    if (const std::optional<IndexPath> indexPath = indexPathForItem(event->position()))
        emit itemSelected(*indexPath);
}
