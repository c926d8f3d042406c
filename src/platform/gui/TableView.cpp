/*
 * Shows rows from a data source in a scrolling viewport, making widgets only for rows in the
 * visible band and recycling them through reuse queues keyed by identifier. computeGeometry turns
 * the source's counts and the delegate's heights into per-section offsets; placeVisible then asks
 * the source for missing cells, returns departed ones to their queues and positions cells, section
 * views, table header and footer. An application-wide event filter turns left-button presses and
 * drags over its own rows into scrolling, trailing swipe actions or row selection. Row and section
 * deletion remap visible cells to their new index paths and can animate the closing gap while
 * removed cells fade.
 */
#include "platform/gui/TableView.h"

#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ThemeManager.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <algorithm>

namespace {

// Separators start this far from the left edge; each swipe action button is swipeButtonWidth wide,
// so two actions open 160 pixels.
constexpr qreal separatorInset = 16;
constexpr int swipeButtonWidth = 80;

// Heights below one point stand for "none" (the smallest positive value among them).
qreal visibleHeight(qreal height) { return height < 1 ? 0 : height; }

// Widgets that keep a press for themselves: a click on one does not select the row, and
// pointerPressed records the nearest one as the touched widget.
bool isControl(const QWidget* view)
{
    return qobject_cast<const QAbstractButton*>(view) || qobject_cast<const QAbstractSlider*>(view)
        || qobject_cast<const QLineEdit*>(view);
}

} // namespace

// Stops at the viewport, so only widgets inside the row count; true leaves the focus to the
// application's own click handling.
bool TableView::takesClickFocus(QWidget* receiver) const
{
    // As the application gives focus on a click: the first widget from the one clicked
    // outward that accepts focus by clicking.
    for (QWidget* view = receiver; view && view != viewport(); view = view->parentWidget()) {
        // A focus proxy takes the focus in place of its widget, so the proxy's state decides.
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        if (target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus))
            return true;
    }
    return false;
}

TableView::TableView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , scheduler_(&Scheduler::main())
{
    // StrongFocus lets the table take the keys handled in keyPressEvent after a click or Tab.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(20);
    // A slim indicator without step arrows: a list is scrolled by its content, and the
    // arrows' triangles sat along the bottom edge of every list, cut by rounded cards.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; margin: 0; border: none; background: transparent; }"
        "QScrollBar::handle:vertical { min-height: 24px; border-radius: 3px; background: rgba(128, 128, 128, 140); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    viewport()->setAutoFillBackground(true);
    // The theme colour is scaled to 30 percent of its own alpha, and the binding repeats this on
    // each theme change.
    setSeparatorColorKeyPath(QStringLiteral("Global.secondaryTextColor"), 0.3);
    // Presses go to the rows' widgets first (a preview button keeps its click), so the
    // drag is watched on its way there.
    qApp->installEventFilter(this);
}

// The filter is application-wide, so it is removed before the table goes.
TableView::~TableView() { qApp->removeEventFilter(this); }

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    // A new source invalidates every cell and height, so everything is rebuilt.
    dataSource_.set(dataSource);
    reloadData();
}

TableViewDataSource* TableView::dataSource() const { return dataSource_.get(); }

void TableView::setDelegate(TableViewDelegate* delegate)
{
    // A new delegate can change every height, so geometry is recomputed.
    delegate_.set(delegate);
    geometryValid_ = false;
    layoutIfNeeded();
}

TableViewDelegate* TableView::delegate() const { return delegate_.get(); }

void TableView::setRowHeight(qreal height)
{
    // Used for each row whose delegate answer is negative or when there is no delegate.
    rowHeight_ = height;
    geometryValid_ = false;
    layoutIfNeeded();
}

void TableView::setSectionHeaderHeight(qreal height)
{
    sectionHeaderHeight_ = height;
    geometryValid_ = false;
    layoutIfNeeded();
}

void TableView::setSectionFooterHeight(qreal height)
{
    sectionFooterHeight_ = height;
    geometryValid_ = false;
    layoutIfNeeded();
}

void TableView::setTableHeaderView(QWidget* view)
{
    // The previous header view is deleted; the new one is parented to the viewport and watched so
    // that a change of its height shifts every section.
    delete headerView_;
    headerView_ = view;
    if (view) {
        view->setParent(viewport());
        view->installEventFilter(this);
        view->show();
    }
    geometryValid_ = false;
    layoutIfNeeded();
}

void TableView::setTableFooterView(QWidget* view)
{
    delete footerView_;
    footerView_ = view;
    if (view) {
        view->setParent(viewport());
        view->show();
    }
    // The footer sits after the sections and only adds to the content height, so the scroll range
    // is updated without recomputing section geometry.
    updateScrollBar();
    placeVisible();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    separatorStyle_ = style;
    placeVisible();
    viewport()->update();
}

void TableView::setSeparatorColorKeyPath(const QString& keyPath, qreal alpha)
{
    ThemeManager::shared().bindColor(this, QStringLiteral("separatorColor"), keyPath, [this, alpha](QColor color) {
        // Scales the colour's own alpha: 0.3 on an opaque colour gives alpha 0.3, on a
        // half-transparent one 0.15.
        color.setAlphaF(color.alphaF() * alpha);
        separatorColor_ = color;
        viewport()->update();
    });
}

void TableView::setContentInsetBottom(qreal inset)
{
    // Extra scrollable room below the footer; it changes only the scroll range.
    contentInsetBottom_ = inset;
    updateScrollBar();
}

void TableView::setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

// MARK: cells

void TableView::registerCell(const QString& identifier, std::function<TableViewCell*()> factory)
{
    factories_.insert(identifier, std::move(factory));
}

// Returns the last queued cell of the identifier after prepareForReuse, else builds one with its
// registered factory; null with a warning when nothing is registered.
TableViewCell* TableView::dequeueReusableCell(const QString& identifier)
{
    // operator[] makes an empty queue for an identifier not seen before.
    QList<TableViewCell*>& queue = reuseQueues_[identifier];
    if (!queue.isEmpty()) {
        TableViewCell* cell = queue.takeLast();
        cell->prepareForReuse();
        return cell;
    }
    const auto factory = factories_.constFind(identifier);
    if (factory == factories_.constEnd()) {
        qCWarning(lcApp) << "TableView: no cell registered as" << identifier;
        return nullptr;
    }
    TableViewCell* cell = (*factory)();
    // The identifier lets enqueue put the cell back into the right queue later.
    cell->reuseIdentifier_ = identifier;
    cell->setParent(viewport());
    // Counts cells built by factories; reused cells do not add to it.
    ++createdCells_;
    return cell;
}

void TableView::keepFocusFrom(QWidget* leaving)
{
    // Qt hands the focus of a widget it hides to the next one in the focus chain, for the
    // reason of a Tab: a control in a row below would take the keys (and in a form the
    // wheel) although the musician never chose it. The list keeps the focus instead.
    const QWidget* focus = leaving->window()->focusWidget();
    // Acts only when the focus is in the leaving widget or under it and the table can take focus
    // itself.
    if (!focus || (focus != leaving && !leaving->isAncestorOf(focus)) || !isVisible() || !isEnabled())
        return;
    setFocus(Qt::OtherFocusReason);
}

// Every cell leaving the screen passes through here, whether it is queued, only hidden, or
// deleted.
void TableView::enqueue(TableViewCell* cell)
{
    // Before it hides: taking the focus ends an edit in the cell while it is still shown.
    keepFocusFrom(cell);
    // Deselected without animation so that a reused cell does not start out selected.
    if (cell->isSelected())
        cell->setSelected(false, false);
    // A cell with keptByOwner_ is only hidden and never enters a queue.
    if (cell->keptByOwner_) {
        cell->hide();
        return;
    }
    // A cell with no identifier did not come from dequeueReusableCell and is deleted later instead
    // of queued.
    if (cell->reuseIdentifier_.isEmpty()) {
        cell->hide();
        cell->deleteLater();
        return;
    }
    cell->hide();
    // dequeueReusableCell takes from the end, so the cell queued last is reused first.
    reuseQueues_[cell->reuseIdentifier_].append(cell);
}

// MARK: geometry

int TableView::numberOfRows(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    // rowTops holds one offset per row plus the end, so three rows give four entries.
    return int(sections_[size_t(section)].rowTops.size()) - 1;
}

bool TableView::isValid(const TableIndexPath& indexPath) const
{
    return indexPath.row >= 0 && indexPath.row < numberOfRows(indexPath.section);
}

qreal TableView::rowHeightFor(const TableIndexPath& indexPath) const
{
    const qreal asked = delegate() ? delegate()->heightForRow(const_cast<TableView*>(this), indexPath) : -1;
    // A negative delegate answer means rowHeight_; other answers below one point become 0, so 0.5
    // gives a zero-height row.
    return asked < 0 ? rowHeight_ : visibleHeight(asked);
}

// Lays sections end to end after the table header; each records its top, header and footer
// heights, and row offsets counted from its first row (rows of 44 and 50 give rowTops 0, 44, 94).
void TableView::computeGeometry()
{
    auto* self = this;
    TableViewDataSource* source = dataSource();
    TableViewDelegate* del = delegate();
    // A negative section or row count from the source is taken as zero.
    const int sectionCount = source ? std::max(0, source->numberOfSections(self)) : 0;
    sections_.assign(size_t(sectionCount), {});
    qreal top = headerView_ ? headerView_->height() : 0;
    for (int s = 0; s < sectionCount; ++s) {
        Section& section = sections_[size_t(s)];
        section.top = top;
        const qreal header = del ? del->heightForHeader(self, s) : -1;
        section.headerHeight = visibleHeight(header < 0 ? sectionHeaderHeight_ : header);
        const qreal footer = del ? del->heightForFooter(self, s) : -1;
        section.footerHeight = visibleHeight(footer < 0 ? sectionFooterHeight_ : footer);
        const int rows = std::max(0, source->numberOfRows(self, s));
        section.rowTops.resize(size_t(rows) + 1);
        qreal y = 0;
        section.rowTops[0] = 0;
        for (int r = 0; r < rows; ++r) {
            y += rowHeightFor({ s, r });
            section.rowTops[size_t(r) + 1] = y;
        }
        top += section.height();
    }
    sectionsHeight_ = top;
    geometryValid_ = true;
    // The scroll range depends on the new heights.
    updateScrollBar();
}

qreal TableView::contentHeight() const
{
    const qreal footer = footerView_ ? footerView_->height() : 0;
    return sectionsHeight_ + footer + contentInsetBottom_;
}

void TableView::updateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    // Content height rounded up less the viewport height, not below 0: content 1000.4 in a 600
    // viewport gives a maximum of 401.
    const int maximum = std::max(0, int(std::ceil(contentHeight())) - viewport()->height());
    // At least 1, so a zero-height viewport still has a valid page step.
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setRange(0, maximum);
}

qreal TableView::contentOffset() const { return verticalScrollBar()->value(); }

void TableView::setContentOffset(qreal offset)
{
    // Geometry comes first so the scroll range covers the offset; the scroll bar clamps it, and a
    // change reaches scrollContentsBy, which places the rows.
    if (!geometryValid_)
        computeGeometry();
    verticalScrollBar()->setValue(int(std::round(offset)));
}

QRectF TableView::rectForRow(const TableIndexPath& indexPath) const
{
    // An empty rect for a path outside the current geometry, which scrollToRow takes as nothing to
    // do.
    if (!isValid(indexPath))
        return {};
    const Section& section = sections_[size_t(indexPath.section)];
    const qreal top = section.rowsTop() + section.rowTops[size_t(indexPath.row)];
    const qreal bottom = section.rowsTop() + section.rowTops[size_t(indexPath.row) + 1];
    return QRectF(0, top, viewport()->width(), bottom - top);
}

QRectF TableView::rowRectInViewport(const TableIndexPath& indexPath) const
{
    return rectForRow(indexPath).translated(0, -contentOffset());
}

// Content y is the viewport y plus the offset. Example: rowsTop 70, rowTops 0, 44, 94 and content
// y 120 give inRows 50; upper_bound finds 94 at index 2, so row 1. Points in a section's header or
// footer fall outside 0 to rowTops.back() and give none.
std::optional<TableIndexPath> TableView::indexPathForRow(const QPointF& viewportPoint) const
{
    const qreal y = viewportPoint.y() + contentOffset();
    if (y < 0 || viewportPoint.x() < 0 || viewportPoint.x() >= viewport()->width())
        return std::nullopt;
    // The last section that starts at or above the point.
    auto section = std::upper_bound(
        sections_.begin(), sections_.end(), y, [](qreal value, const Section& s) { return value < s.top; });
    // No section starts at or above y, for example a point inside the table header.
    if (section == sections_.begin())
        return std::nullopt;
    --section;
    const qreal inRows = y - section->rowsTop();
    if (inRows < 0 || inRows >= section->rowTops.back())
        return std::nullopt;
    auto row = std::upper_bound(section->rowTops.begin(), section->rowTops.end(), inRows);
    return TableIndexPath { int(section - sections_.begin()), int(row - section->rowTops.begin()) - 1 };
}

void TableView::scrollToRow(const TableIndexPath& indexPath)
{
    const QRectF rect = rectForRow(indexPath);
    if (rect.isEmpty())
        return;
    const qreal offset = contentOffset();
    const qreal height = viewport()->height();
    // Moves the least distance: a row above the view goes to its top edge, one below to its bottom
    // edge, a fully visible row leaves the offset alone.
    if (rect.top() < offset)
        setContentOffset(rect.top());
    else if (rect.bottom() > offset + height)
        setContentOffset(rect.bottom() - height);
}

// MARK: placing

void TableView::layoutIfNeeded()
{
    if (!geometryValid_)
        computeGeometry();
    placeVisible();
}

void TableView::placeVisible()
{
    // A call made while a placement is running returns at once.
    if (placing_)
        return;
    if (!geometryValid_)
        computeGeometry();
    placing_ = true;
    TableViewDataSource* source = dataSource();
    const qreal offset = contentOffset();
    const qreal height = viewport()->height();

    // The rows that touch the visible band.
    QSet<TableIndexPath> wanted;
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[size_t(s)];
        if (section.top + section.height() <= offset || section.top >= offset + height)
            continue;
        // from and to are the visible band in the section's row offsets. Example: rowTops 0, 44,
        // 94, 150 and a band of 50 to 120 give rows 1 and 2.
        const qreal from = offset - section.rowsTop();
        const qreal to = offset + height - section.rowsTop();
        auto first = std::upper_bound(section.rowTops.begin(), section.rowTops.end(), from);
        int row = std::max(0, int(first - section.rowTops.begin()) - 1);
        const int rows = numberOfRows(s);
        for (; row < rows && section.rowTops[size_t(row)] < to; ++row) {
            if (section.rowTops[size_t(row) + 1] > from)
                wanted.insert({ s, row });
        }
    }

    // Cells that left go back to their queue (those closing up after a removal stay).
    for (auto it = visible_.begin(); it != visible_.end();) {
        // Cells in displacement_ are sliding during an animated removal and stay until it ends,
        // even off the band.
        if (!wanted.contains(it.key()) && !displacement_.contains(it.value())) {
            enqueue(it.value());
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    QList<TableIndexPath> shownNow;
    for (const TableIndexPath& indexPath : std::as_const(wanted)) {
        // A row already shown keeps its cell; without a source no new cell is made.
        if (visible_.contains(indexPath) || !source)
            continue;
        TableViewCell* cell = source->cellForRow(this, indexPath);
        if (!cell)
            continue;
        // A cell the source made without dequeueReusableCell is reparented so that it draws inside
        // the viewport.
        if (cell->parentWidget() != viewport())
            cell->setParent(viewport());
        // A reused cell gets the current selection state, without animation.
        cell->setSelected(selected_ == indexPath, false);
        visible_.insert(indexPath, cell);
        shownNow.append(indexPath);
    }
    // Every visible cell is placed again, since the offset or geometry may have moved it.
    for (auto it = visible_.constBegin(); it != visible_.constEnd(); ++it)
        placeCell(it.value(), it.key());
    // Told once the cells have their place, so that they can lay themselves out.
    if (TableViewDelegate* tableDelegate = delegate())
        for (const TableIndexPath& indexPath : std::as_const(shownNow))
            if (TableViewCell* cell = visible_.value(indexPath))
                tableDelegate->willDisplayCell(this, cell, indexPath);

    // Section headers and footers on screen.
    auto placeSectionViews = [&](QHash<int, QWidget*>& views, bool header) {
        for (int s = 0; s < numberOfSections(); ++s) {
            const Section& section = sections_[size_t(s)];
            const qreal viewHeight = header ? section.headerHeight : section.footerHeight;
            const qreal top = header ? section.top : section.rowsTop() + section.rowTops.back();
            // A view exists only while it has height and overlaps the viewport; one that leaves is
            // deleted later, and the delegate is asked again when it returns.
            const bool onScreen = viewHeight > 0 && top + viewHeight > offset && top < offset + height;
            QWidget* view = views.value(s);
            if (!onScreen) {
                if (view) {
                    views.remove(s);
                    keepFocusFrom(view);
                    view->hide();
                    view->deleteLater();
                }
                continue;
            }
            if (!view && delegate()) {
                view = header ? delegate()->viewForHeader(this, s) : delegate()->viewForFooter(this, s);
                if (view) {
                    view->setParent(viewport());
                    view->show();
                    views.insert(s, view);
                }
            }
            if (view)
                view->setGeometry(QRectF(0, top - offset, viewport()->width(), viewHeight).toRect());
        }
    };
    placeSectionViews(headers_, true);
    placeSectionViews(footers_, false);

    if (headerView_) {
        // The table header scrolls with the content from content y 0; the footer below starts
        // right after the last section.
        headerView_->setGeometry(0, int(-offset), viewport()->width(), headerView_->height());
        headerView_->show();
    }
    if (footerView_) {
        footerView_->setGeometry(0, int(sectionsHeight_ - offset), viewport()->width(), footerView_->height());
        footerView_->show();
    }
    if (swipeActions_ && swiped_) {
        const QRectF row = rowRectInViewport(*swiped_);
        // The strip fills the gap opened at the right of the swiped row: with swipeOffset_ -160 it
        // is 160 wide, starting at row.right() - 160.
        swipeActions_->setGeometry(
            QRectF(row.right() + swipeOffset_, row.top(), -swipeOffset_, row.height() - 0).toRect());
    }
    placing_ = false;
    viewport()->update();
}

void TableView::placeCell(TableViewCell* cell, const TableIndexPath& indexPath)
{
    QRectF rect = rowRectInViewport(indexPath);
    // One pixel shorter so the separator painted in viewportEvent shows below the cell.
    if (separatorStyle_ == SeparatorStyle::singleLine && rect.height() > 1)
        rect.setHeight(rect.height() - 1);
    if (const auto shift = displacement_.constFind(cell); shift != displacement_.constEnd())
        rect.translate(0, *shift * (1 - removalProgress_));
    if (swiped_ == indexPath)
        rect.translate(swipeOffset_, 0);
    cell->setScheduler(*scheduler_);
    cell->setGeometry(rect.toRect());
    const QString name = cell->accessibleText();
    // Set only when it differs, so placing the cell again leaves its accessible name alone.
    if (cell->accessibleName() != name)
        cell->setAccessibleName(name);
    if (cell->isHidden())
        cell->show();
}

TableViewCell* TableView::cellForRow(const TableIndexPath& indexPath) const { return visible_.value(indexPath); }

std::optional<TableIndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    // A linear search over the visible cells; none for a cell not placed now.
    for (auto it = visible_.constBegin(); it != visible_.constEnd(); ++it) {
        if (it.value() == cell)
            return it.key();
    }
    return std::nullopt;
}

QList<TableViewCell*> TableView::visibleCells() const
{
    QList<TableIndexPath> paths = indexPathsForVisibleRows();
    QList<TableViewCell*> cells;
    for (const TableIndexPath& path : paths)
        cells << visible_.value(path);
    return cells;
}

QList<TableIndexPath> TableView::indexPathsForVisibleRows() const
{
    QList<TableIndexPath> paths = visible_.keys();
    // Sorted, since the hash keeps no order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

QWidget* TableView::headerView(int section) const { return headers_.value(section); }
QWidget* TableView::footerView(int section) const { return footers_.value(section); }

// MARK: reloading and removal

void TableView::reloadData()
{
    // Ends a removal animation and any swipe before every visible cell is queued and the section
    // views deleted; the selection is cleared and geometry rebuilt, so the source is asked again
    // for each row on screen.
    finishRemoval();
    hideSwipeActions();
    for (TableViewCell* cell : std::as_const(visible_))
        enqueue(cell);
    visible_.clear();
    for (QWidget* view : std::as_const(headers_))
        view->deleteLater();
    for (QWidget* view : std::as_const(footers_))
        view->deleteLater();
    headers_.clear();
    footers_.clear();
    selected_.reset();
    geometryValid_ = false;
    layoutIfNeeded();
}

void TableView::reloadRows(const QList<TableIndexPath>& indexPaths)
{
    // Only the named visible cells are released; the layout then asks the source for new cells at
    // those paths and rereads every height.
    for (const TableIndexPath& indexPath : indexPaths) {
        if (TableViewCell* cell = visible_.take(indexPath))
            enqueue(cell);
    }
    geometryValid_ = false;
    layoutIfNeeded();
}

void TableView::deleteRows(const QList<TableIndexPath>& indexPaths, bool animated)
{
    // A running removal is finished first so visible_ matches the source before a new map is
    // applied.
    finishRemoval();
    QHash<int, QList<int>> removedBySection;
    for (const TableIndexPath& indexPath : indexPaths)
        removedBySection[indexPath.section].append(indexPath.row);
    for (QList<int>& rows : removedBySection)
        std::sort(rows.begin(), rows.end());
    // Example: removing rows 1 and 3 of section 0 maps row 2 to 1 and row 5 to 3, rows 1 and 3 to
    // none, and other sections unchanged.
    auto map = [&](const TableIndexPath& old) -> std::optional<TableIndexPath> {
        const QList<int> rows = removedBySection.value(old.section);
        if (std::binary_search(rows.begin(), rows.end(), old.row))
            return std::nullopt;
        const int before = int(std::lower_bound(rows.begin(), rows.end(), old.row) - rows.begin());
        return TableIndexPath { old.section, old.row - before };
    };
    applyRemoval(map, animated);
}

void TableView::deleteSections(const QList<int>& sections, bool animated)
{
    finishRemoval();
    QList<int> removed = sections;
    std::sort(removed.begin(), removed.end());
    // Example: removing sections 0 and 2 maps section 3 to 1 and keeps each row number.
    auto map = [&](const TableIndexPath& old) -> std::optional<TableIndexPath> {
        if (std::binary_search(removed.begin(), removed.end(), old.section))
            return std::nullopt;
        const int before = int(std::lower_bound(removed.begin(), removed.end(), old.section) - removed.begin());
        return TableIndexPath { old.section - before, old.row };
    };
    for (int section : removed) {
        if (QWidget* view = headers_.take(section))
            view->deleteLater();
        if (QWidget* view = footers_.take(section))
            view->deleteLater();
    }
    // Section views after a removed one are made again for their new numbers.
    for (QWidget* view : std::as_const(headers_))
        view->deleteLater();
    for (QWidget* view : std::as_const(footers_))
        view->deleteLater();
    headers_.clear();
    footers_.clear();
    applyRemoval(map, animated);
}

// The source must already reflect the removal: map turns each visible cell's old path into its new
// one, and computeGeometry below rereads the source.
void TableView::applyRemoval(
    const std::function<std::optional<TableIndexPath>(const TableIndexPath&)>& map, bool animated)
{
    hideSwipeActions();
    QHash<TableViewCell*, qreal> oldTops;
    QList<TableViewCell*> removed;
    QHash<TableIndexPath, TableViewCell*> moved;
    for (auto it = visible_.constBegin(); it != visible_.constEnd(); ++it) {
        const std::optional<TableIndexPath> now = map(it.key());
        if (!now) {
            removed << it.value();
            continue;
        }
        // Old tops are taken before computeGeometry replaces the sections.
        oldTops.insert(it.value(), rectForRow(it.key()).top());
        moved.insert(*now, it.value());
    }
    visible_ = moved;
    if (selected_)
        selected_ = map(*selected_);

    geometryValid_ = false;
    computeGeometry();

    if (!animated) {
        for (TableViewCell* cell : std::as_const(removed))
            enqueue(cell);
        placeVisible();
        return;
    }
    for (auto it = visible_.constBegin(); it != visible_.constEnd(); ++it) {
        // Old top less new top: a row moved from 200 up to 156 gets 44 and is first drawn 44
        // lower.
        const qreal shift = oldTops.value(it.value()) - rectForRow(it.key()).top();
        if (shift != 0)
            displacement_.insert(it.value(), shift);
    }
    for (TableViewCell* cell : std::as_const(removed)) {
        auto* effect = new QGraphicsOpacityEffect(cell);
        cell->setGraphicsEffect(effect);
        fading_ << cell;
    }
    // Progress goes from 0 to 1 over removalMilliseconds; each step fades the removed cells and
    // re-places the moved ones, and the end calls finishRemoval.
    removalProgress_ = 0;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(removalMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        removalProgress_ = value.toReal();
        for (const QPointer<TableViewCell>& cell : std::as_const(fading_)) {
            if (cell)
                static_cast<QGraphicsOpacityEffect*>(cell->graphicsEffect())->setOpacity(1 - removalProgress_);
        }
        placeVisible();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] { finishRemoval(); });
    // Kept so that a later removal or reload can stop this animation early.
    removal_ = animation;
    placeVisible();
    startAnimation(animation, *scheduler_, QAbstractAnimation::DeleteWhenStopped);
}

void TableView::finishRemoval()
{
    if (removal_) {
        QVariantAnimation* animation = removal_;
        removal_ = nullptr;
        // Disconnected before stop, so the finished handler does not call finishRemoval again from
        // inside it.
        animation->disconnect(this);
        animation->stop();
    }
    for (const QPointer<TableViewCell>& cell : std::as_const(fading_)) {
        if (!cell)
            continue;
        cell->setGraphicsEffect(nullptr);
        // Faded cells drop their effect before queueing, so a reused cell shows at full opacity.
        enqueue(cell);
    }
    fading_.clear();
    displacement_.clear();
    removalProgress_ = 1;
    // Placement needs valid geometry; when it is stale, the caller's own layout places the cells.
    if (geometryValid_)
        placeVisible();
}

// MARK: selection

void TableView::selectRow(const TableIndexPath& indexPath, bool animated, bool scrollToVisible)
{
    Q_UNUSED(animated);
    // Paths outside the geometry are ignored.
    if (!isValid(indexPath))
        return;
    if (selected_ && *selected_ != indexPath) {
        if (TableViewCell* old = cellForRow(*selected_))
            old->setSelected(false, false);
    }
    selected_ = indexPath;
    if (scrollToVisible)
        scrollToRow(indexPath);
    // Runs before the cell is looked up, so a row just scrolled into view has a cell to select and
    // to report as focused to accessibility.
    layoutIfNeeded();
    if (TableViewCell* cell = cellForRow(indexPath)) {
        cell->setSelected(true, false);
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void TableView::deselectRow(const TableIndexPath& indexPath, bool animated)
{
    if (selected_ != indexPath)
        return;
    selected_.reset();
    if (TableViewCell* cell = cellForRow(indexPath))
        cell->setSelected(false, animated);
}

// Walks one row at a time (step 1 down, -1 up) across section ends, skipping empty sections and
// rows the delegate refuses, and gives none past either end. Example: from section 0's last row
// going down with section 1 empty, it lands on section 2, row 0.
std::optional<TableIndexPath> TableView::nextSelectableRow(std::optional<TableIndexPath> from, int step) const
{
    auto* self = const_cast<TableView*>(this);
    // With no start the walk begins just before the first row, or for step -1 just after the last;
    // with no sections it gives none.
    TableIndexPath at = from.value_or(TableIndexPath { step > 0 ? 0 : numberOfSections() - 1, step > 0 ? -1 : 0 });
    if (!from && step < 0)
        at.row = numberOfRows(at.section);
    for (;;) {
        at.row += step;
        while (
            at.section >= 0 && at.section < numberOfSections() && (at.row < 0 || at.row >= numberOfRows(at.section))) {
            at.section += step;
            if (at.section < 0 || at.section >= numberOfSections())
                return std::nullopt;
            at.row = step > 0 ? 0 : numberOfRows(at.section) - 1;
        }
        if (at.section < 0 || at.section >= numberOfSections())
            return std::nullopt;
        if (!delegate() || delegate()->shouldSelectRow(self, at))
            return at;
    }
}

// MARK: swipe actions

qreal TableView::swipeActionsWidth() const { return qreal(swipeButtons_.size() * swipeButtonWidth); }

QList<QPushButton*> TableView::swipeActionButtons() const { return swipeButtons_; }

// Replaces any earlier strip with one button per delegate action; no delegate or no actions leaves
// the strip null and swipeButtons_ empty, which callers check to abandon the swipe.
void TableView::buildSwipeActions(const TableIndexPath& indexPath)
{
    delete swipeActions_;
    swipeActions_ = nullptr;
    swipeButtons_.clear();
    const QList<TableViewRowAction> actions
        = delegate() ? delegate()->trailingSwipeActions(this, indexPath) : QList<TableViewRowAction> {};
    if (actions.isEmpty())
        return;
    swipeActions_ = new QWidget(viewport());
    auto* layout = new QHBoxLayout(swipeActions_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const TableViewRowAction& action : actions) {
        auto* button = new QPushButton(action.title, swipeActions_);
        button->setAutoDefault(true); // Return chooses the focused action
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        button->setMinimumWidth(0);
        // An explicit colour wins; otherwise destructive actions are red and others grey.
        const QString colour = action.backgroundColor.isValid()      ? action.backgroundColor.name()
            : action.style == TableViewRowAction::Style::destructive ? "#E5372B"
                                                                     : "#8E8E93";
        // The focused action is underlined, since the borderless buttons show no focus frame.
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; }"
                                             "QPushButton:focus { text-decoration: underline; }")
                                  .arg(colour));
        // Lets keyPressEvent find the destructive button to focus.
        button->setProperty("destructive", action.style == TableViewRowAction::Style::destructive);
        button->setAccessibleName(action.title);
        connect(button, &QPushButton::clicked, this, [this, handler = action.handler] {
            // Copied before hideSwipeActions clears swiped_, so the handler still gets the row.
            const std::optional<TableIndexPath> row = swiped_;
            hideSwipeActions();
            setFocus();
            if (row && handler)
                handler(*row);
        });
        layout->addWidget(button);
        swipeButtons_ << button;
    }
    swipeActions_->show();
}

void TableView::setSwipeOffset(qreal offset)
{
    // Between the full strip width and 0: with two actions, -200 becomes -160 and 10 becomes 0.
    swipeOffset_ = std::clamp(offset, -swipeActionsWidth(), 0.0);
    placeVisible();
}

void TableView::showSwipeActions(const TableIndexPath& indexPath)
{
    if (!isValid(indexPath))
        return;
    // The strip is rebuilt only for a different row; a row with no actions ends with nothing open.
    if (swiped_ != indexPath) {
        hideSwipeActions();
        swiped_ = indexPath;
        buildSwipeActions(indexPath);
        if (swipeButtons_.isEmpty()) {
            swiped_.reset();
            return;
        }
    }
    scrollToRow(indexPath);
    setSwipeOffset(-swipeActionsWidth());
}

void TableView::hideSwipeActions()
{
    if (!swiped_)
        return;
    const TableIndexPath row = *swiped_;
    swiped_.reset();
    swipeOffset_ = 0;
    swipeButtons_.clear();
    if (swipeActions_) {
        swipeActions_->hide();
        // Deleted later, since this runs from a click handler of a button inside the strip.
        swipeActions_->deleteLater();
        swipeActions_ = nullptr;
    }
    // The row's cell is placed back at offset 0.
    if (TableViewCell* cell = cellForRow(row))
        placeCell(cell, row);
}

// MARK: pointer

bool TableView::touchesShouldCancelInContentView(QWidget* /*view*/) const { return true; }

// True when the receiver is this viewport or inside it with no other scroll area between, so a
// nested table handles its own rows and the outer one leaves them.
bool TableView::ownsEventsOf(QWidget* receiver) const
{
    // The innermost table handles the drags of its own rows.
    for (QWidget* view = receiver; view; view = view->parentWidget()) {
        if (view == viewport())
            return true;
        if (view != receiver && qobject_cast<QAbstractScrollArea*>(view))
            return false;
    }
    return false;
}

void TableView::cancelPress(QWidget* view)
{
    if (!view || view == viewport())
        return;
    // A release far outside the widget ends its press without activating it.
    const QPointF outside(-1e6, -1e6);
    QMouseEvent release(
        QEvent::MouseButtonRelease, outside, view->mapToGlobal(outside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Keeps eventFilter from taking the synthetic release as the end of the gesture.
    cancelling_ = true;
    QApplication::sendEvent(view, &release);
    cancelling_ = false;
}

// Records the press point, offsets and row for pointerMoved and pointerReleased to choose between
// click, scroll and swipe, and lets the press reach its widget unless it only closes open actions.
bool TableView::pointerPressed(QWidget* receiver, const QPoint& global)
{
    // Ignored while a gesture runs or outside this table's own rows.
    if (drag_ != Drag::none || !ownsEventsOf(receiver))
        return false;
    // The open actions take their own clicks; a press anywhere else closes them.
    if (swipeActions_ && (receiver == swipeActions_ || swipeActions_->isAncestorOf(receiver)))
        return false;
    if (swiped_) {
        hideSwipeActions();
        // Kept with no touched widget swallows this press's moves and its release, so closing the
        // actions selects nothing.
        drag_ = Drag::kept;
        return true;
    }
    drag_ = Drag::undecided;
    touched_ = receiver;
    // touched_ becomes the nearest control around the receiver, else the receiver itself.
    for (QWidget* view = receiver; view && view != viewport(); view = view->parentWidget()) {
        if (isControl(view)) {
            touched_ = view;
            break;
        }
    }
    pressGlobal_ = global;
    pressOffset_ = contentOffset();
    pressSwipeOffset_ = swipeOffset_;
    // The row under the press; none over headers, footers or empty space.
    pressRow_ = indexPathForRow(viewport()->mapFromGlobal(QPointF(global)));
    // A field that a click focuses keeps that focus, so one click places the cursor;
    // anywhere else the table takes it (ending an edit in progress).
    if (!takesClickFocus(receiver))
        setFocus(Qt::MouseFocusReason);
    return false;
}

// Decides once the press has moved the platform's drag distance: a leftward horizontal drag over a
// row with actions becomes a swipe, a mostly vertical drag a scroll, each cancelling the widget's
// press; anything else is kept and left to the widget.
bool TableView::pointerMoved(const QPoint& global)
{
    const QPoint moved = global - pressGlobal_;
    if (drag_ == Drag::undecided && moved.manhattanLength() >= QApplication::startDragDistance() && touched_
        && isControl(touched_) && !touchesShouldCancelInContentView(touched_)) {
        drag_ = Drag::kept;
        return false;
    }
    if (drag_ == Drag::undecided && moved.manhattanLength() >= QApplication::startDragDistance()) {
        // Equal x and y movement counts as vertical.
        const bool horizontal = std::abs(moved.x()) > std::abs(moved.y());
        if (horizontal && moved.x() < 0 && pressRow_) {
            swiped_ = pressRow_;
            buildSwipeActions(*pressRow_);
            if (swipeButtons_.isEmpty()) {
                swiped_.reset();
                drag_ = Drag::kept;
            } else {
                drag_ = Drag::swiping;
                cancelPress(touched_);
            }
        } else if (!horizontal) {
            drag_ = Drag::scrolling;
            cancelPress(touched_);
        } else {
            drag_ = Drag::kept;
        }
    }
    if (drag_ == Drag::scrolling) {
        // Dragging down by 30 from offset 100 scrolls to 70.
        setContentOffset(pressOffset_ - moved.y());
        return true;
    }
    if (drag_ == Drag::swiping) {
        setSwipeOffset(pressSwipeOffset_ + moved.x());
        return true;
    }
    // A kept gesture is swallowed only when no widget was touched.
    return drag_ == Drag::kept && !touched_;
}

bool TableView::pointerReleased(const QPoint& global)
{
    // The gesture state is cleared first, so every path below leaves the table ready for the next
    // press.
    const Drag drag = drag_;
    drag_ = Drag::none;
    const QPointer<QWidget> touched = touched_;
    touched_ = nullptr;
    switch (drag) {
    case Drag::none:
        return false;
    case Drag::scrolling:
        return true;
    case Drag::swiping:
        // Past half the actions' width the row stays open.
        if (swipeOffset_ < -swipeActionsWidth() / 2)
            setSwipeOffset(-swipeActionsWidth());
        else
            hideSwipeActions();
        return true;
    case Drag::kept:
        return touched.isNull();
    case Drag::undecided:
        break;
    }
    // A click: a control takes its own; anywhere else it selects the row under it.
    if (touched && isControl(touched))
        return false;
    const std::optional<TableIndexPath> row = indexPathForRow(viewport()->mapFromGlobal(QPointF(global)));
    // Press and release must land on the same row.
    if (!row || row != pressRow_)
        return false;
    if (delegate() && !delegate()->shouldSelectRow(this, *row))
        return false;
    selectRow(*row);
    if (delegate())
        delegate()->didSelectRow(this, *row);
    emit rowSelected(*row);
    return false;
}

// Sees events across the application: header resizes first, then left-button mouse events and the
// first point of touch events, routed to the pointer methods; true swallows the event before its
// widget gets it.
bool TableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == headerView_.data()) {
        // A header whose height follows its contents moves every section with it.
        if (event->type() == QEvent::Resize
            && static_cast<QResizeEvent*>(event)->oldSize().height() != headerView_->height()) {
            geometryValid_ = false;
            layoutIfNeeded();
        }
        return false;
    }
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || cancelling_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        return pointerPressed(receiver, mouse->globalPosition().toPoint());
    }
    case QEvent::MouseMove: {
        if (drag_ == Drag::none)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A move with the left button no longer held ends the gesture, covering a release the
        // filter never saw.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            drag_ = Drag::none;
            return false;
        }
        return pointerMoved(mouse->globalPosition().toPoint());
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || drag_ == Drag::none)
            return false;
        return pointerReleased(mouse->globalPosition().toPoint());
    }
    // Widgets that take touch events get them in place of mouse events; the first point drags.
    case QEvent::TouchBegin: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().isEmpty())
            return false;
        return pointerPressed(receiver, touch->points().first().globalPosition().toPoint());
    }
    case QEvent::TouchUpdate: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (drag_ == Drag::none || touch->points().isEmpty())
            return false;
        return pointerMoved(touch->points().first().globalPosition().toPoint());
    }
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (drag_ == Drag::none || touch->points().isEmpty())
            return false;
        return pointerReleased(touch->points().first().globalPosition().toPoint());
    }
    default:
        return false;
    }
}

// MARK: events

bool TableView::viewportEvent(QEvent* event)
{
    // The scroll bar coming or going changes the rows' width without the table's: rows
    // may be as tall as their content at that width.
    if (event->type() == QEvent::Resize) {
        auto* resize = static_cast<QResizeEvent*>(event);
        // Geometry is invalidated so the placement below rereads heights for the new width; a
        // first resize, with no old width, takes the normal path.
        if (resize->size().width() != resize->oldSize().width() && resize->oldSize().width() >= 0) {
            geometryValid_ = false;
            const bool handled = QAbstractScrollArea::viewportEvent(event);
            updateScrollBar();
            placeVisible();
            return handled;
        }
    }
    // Drawn after the base paint: a one-pixel line along each visible row's bottom from
    // separatorInset in; rows of one pixel or less get none.
    if (event->type() == QEvent::Paint && separatorStyle_ == SeparatorStyle::singleLine && separatorColor_.isValid()) {
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        QPainter painter(viewport());
        painter.setPen(Qt::NoPen);
        painter.setBrush(separatorColor_);
        for (auto it = visible_.constBegin(); it != visible_.constEnd(); ++it) {
            const QRectF row = rowRectInViewport(it.key());
            if (row.height() <= 1)
                continue;
            painter.drawRect(QRectF(separatorInset, row.bottom() - 1, row.width() - separatorInset, 1));
        }
        return handled;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Rows may be as tall as their content at the table's width.
    if (event->size().width() != event->oldSize().width())
        geometryValid_ = false;
    updateScrollBar();
    placeVisible();
}

void TableView::scrollContentsBy(int, int)
{
    // Rows are placed from contentOffset, so the scroll deltas are not needed.
    placeVisible();
    emit didScroll();
    if (delegate())
        delegate()->didScroll(this);
}

// Arrows, Home and End move the selection to the next selectable row and scroll to it; Return
// reports the selected row as chosen again; Delete and Backspace open its swipe actions; Escape
// closes open ones.
void TableView::keyPressEvent(QKeyEvent* event)
{
    std::optional<TableIndexPath> target;
    switch (event->key()) {
    case Qt::Key_Down:
        target = nextSelectableRow(selected_, 1);
        break;
    case Qt::Key_Up:
        // Up with nothing selected starts from the first row.
        target = selected_ ? nextSelectableRow(selected_, -1) : nextSelectableRow(std::nullopt, 1);
        break;
    case Qt::Key_Home:
        target = nextSelectableRow(std::nullopt, 1);
        break;
    case Qt::Key_End:
        target = nextSelectableRow(std::nullopt, -1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected_) {
            const TableIndexPath row = *selected_;
            if (delegate())
                delegate()->didSelectRow(this, row);
            emit rowSelected(row);
        }
        event->accept();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (selected_) {
            showSwipeActions(*selected_);
            // The delete action (else the first) takes the focus, so Return chooses it.
            QPushButton* offered = swipeButtons_.isEmpty() ? nullptr : swipeButtons_.first();
            for (QPushButton* button : std::as_const(swipeButtons_)) {
                if (button->property("destructive").toBool())
                    offered = button;
            }
            if (offered)
                offered->setFocus(Qt::OtherFocusReason);
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        if (swiped_) {
            hideSwipeActions();
            setFocus();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    if (target) {
        selectRow(*target, false, true);
        event->accept();
        return;
    }
    // Up and Down are taken even at either end, so they never reach the scroll area.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
