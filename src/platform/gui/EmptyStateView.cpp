/*
 * Shows a centred title and description over a table's viewport while the table's data source
 * reports no rows. The view is a child of the viewport and filters its events: a resize refits the
 * view, a paint queues one zero-delay reload on the scheduler, and a wheel event is swallowed
 * while the state shows with scrolling blocked. reload() asks the data source, then the delegate
 * and source, and changes only the labels, attributes, geometry or visibility that differ from
 * what is already set. Because of that, a reload that finds nothing new causes no paint, and the
 * loop of a paint queuing a reload settles. Source and delegate are read through QPointer guards
 * when they are QObjects.
 */
#include "platform/gui/EmptyStateView.h"

#include "platform/Scheduler.h"
#include "platform/gui/TableView.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

namespace {

// Horizontal inset of both labels on each side: in a view 300 wide the labels get 300 - 2 * 20 =
// 260.
constexpr int sideMargin = 20;
// Vertical gap between title and description, used only when both have a height.
constexpr int labelSpacing = 11;

// Compares all three fields; equal texts let applyText leave the label untouched.
bool sameText(const EmptyStateText& a, const EmptyStateText& b)
{
    return a.text == b.text && a.font == b.font && a.color == b.color;
}

void apply(QLabel* label, const EmptyStateText& text)
{
    label->setText(text.text);
    label->setFont(text.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, text.color);
    label->setPalette(palette);
    // The theme's style sheet colours text everywhere; a rule on the label itself wins.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(text.color.name(QColor::HexArgb)));
    // An empty text hides the label, and layoutLabels then counts its height as 0 through
    // isVisibleTo.
    label->setVisible(!text.text.isEmpty());
}

} // namespace

// Parented to the viewport so it covers the table's content area; with a null table it has no
// parent, and reload returns at once.
EmptyStateView::EmptyStateView(TableView* table)
    : QWidget(table ? table->viewport() : nullptr)
    , table_(table)
    , viewport_(table ? table->viewport() : nullptr)
    , title_(new QLabel(this))
    , description_(new QLabel(this))
    , scheduler_(&Scheduler::main())
{
    setObjectName(QStringLiteral("emptyStateView"));
    for (QLabel* label : { title_, description_ }) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    description_->setObjectName(QStringLiteral("emptyStateDescription"));
    // Stays hidden until a reload finds the table empty.
    hide();
    if (table) {
        // Through this filter the view hears of the viewport's resizes, paints and wheel events.
        table->viewport()->installEventFilter(this);
        setGeometry(table->viewport()->rect());
    }
}

// Disposes the handle of a queued reload; the queued lambda also checks its QPointer, so a call
// that still runs after destruction does nothing.
EmptyStateView::~EmptyStateView() { pendingReload_.dispose(); }

void EmptyStateView::setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

QFont EmptyStateView::systemFont(qreal pointSize, bool bold)
{
    QFont font;
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

void EmptyStateView::setSource(EmptyStateSource* source)
{
    source_ = source;
    // The bool records that the source was a QObject, because a null QPointer alone cannot tell a
    // destroyed source from one that never was a QObject.
    sourceObject_ = dynamic_cast<QObject*>(source);
    sourceIsObject_ = sourceObject_ != nullptr;
}

void EmptyStateView::setDelegate(EmptyStateDelegate* delegate)
{
    delegate_ = delegate;
    delegateObject_ = dynamic_cast<QObject*>(delegate);
    delegateIsObject_ = delegateObject_ != nullptr;
}

// Null for a QObject source that has since been destroyed; any other pointer is returned as it was
// set.
EmptyStateSource* EmptyStateView::source() const { return sourceIsObject_ && !sourceObject_ ? nullptr : source_; }

EmptyStateDelegate* EmptyStateView::delegate() const
{
    return delegateIsObject_ && !delegateObject_ ? nullptr : delegate_;
}

// True at the first section with a row, for example at the third of sections holding 0, 0 and 3
// rows; no data source counts as empty.
bool EmptyStateView::tableHasRows() const
{
    TableViewDataSource* data = table_ ? table_->dataSource() : nullptr;
    if (!data)
        return false;
    const int sections = data->numberOfSections(table_);
    for (int section = 0; section < sections; ++section)
        if (data->numberOfRows(table_, section) > 0)
            return true;
    return false;
}

void EmptyStateView::reload()
{
    // Cleared first so the next paint can queue another look.
    reloadQueued_ = false;
    if (!table_)
        return;
    EmptyStateDelegate* delegate = this->delegate();
    const bool display = !tableHasRows() && (!delegate || delegate->emptyStateShouldDisplay(this));
    displayed_ = display;
    if (!display) {
        hide();
        // Hiding also lifts the scroll block, so the scroll bar is not left disabled under a table
        // with rows.
        setScrollAllowed(true);
        return;
    }
    // Only what changed is touched: a restyled label repaints the table, whose paint brings
    // the next look.
    EmptyStateSource* source = this->source();
    applyText(title_, source ? source->titleForEmptyState(this) : EmptyStateText {}, titleShown_);
    applyText(description_, source ? source->descriptionForEmptyState(this) : EmptyStateText {}, descriptionShown_);
    // From now on applyText compares against the shown texts; before this, both labels are set
    // unconditionally, even to default texts.
    textsApplied_ = true;
    // Clicks through to the table, or caught here.
    const bool clickThrough = !delegate || delegate->emptyStateShouldAllowTouch(this);
    // Set only when it differs, so a reload with no change does not touch the widget.
    if (testAttribute(Qt::WA_TransparentForMouseEvents) != clickThrough)
        setAttribute(Qt::WA_TransparentForMouseEvents, clickThrough);
    setScrollAllowed(!delegate || delegate->emptyStateShouldAllowScroll(this));
    if (geometry() != table_->viewport()->rect())
        setGeometry(table_->viewport()->rect());
    layoutLabels();
    if (isHidden())
        show();
    // Keeps the view on top of its sibling widgets in the viewport.
    raise();
}

void EmptyStateView::applyText(QLabel* label, const EmptyStateText& text, EmptyStateText& shown)
{
    if (textsApplied_ && sameText(text, shown))
        return;
    apply(label, text);
    shown = text;
}

void EmptyStateView::setScrollAllowed(bool allowed)
{
    // The wheel filter reads scrollBlocked_; the scroll bar is enabled or disabled only when it
    // differs from the wanted state.
    scrollBlocked_ = !allowed;
    if (table_ && table_->verticalScrollBar()->isEnabled() != allowed)
        table_->verticalScrollBar()->setEnabled(allowed);
}

bool EmptyStateView::eventFilter(QObject* watched, QEvent* event)
{
    // The table is not asked here: its viewport's events go on while the table itself is
    // torn down (it hides its children as it goes).
    if (viewport_ && watched == viewport_) {
        switch (event->type()) {
        case QEvent::Resize:
            // Keeps the view covering the whole viewport.
            setGeometry(viewport_->rect());
            break;
        case QEvent::Paint:
            // A reload repaints the table; look again once the paint is over.
            if (!reloadQueued_) {
                reloadQueued_ = true;
                // The view may be destroyed before the scheduler runs the call; the QPointer then
                // reads null.
                pendingReload_ = scheduler_->schedule(Scheduler::Duration::zero(), [view = QPointer(this)] {
                    if (view)
                        view->reload();
                });
            }
            break;
        case QEvent::Wheel:
            // Returning true consumes the event, so it never reaches the viewport.
            if (displayed_ && scrollBlocked_)
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EmptyStateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLabels();
}

// Stacks the visible labels and centres the block vertically: in a view 400 high, a title 20 high
// and a description 40 high give y = (400 - 20 - 11 - 40) / 2 = 164, with the description at 164 +
// 20 + 11 = 195.
void EmptyStateView::layoutLabels()
{
    // Clamped at 0 so a view narrower than both margins gives no negative width.
    const int w = std::max(0, width() - 2 * sideMargin);
    const int titleHeight = title_->isVisibleTo(this) ? title_->heightForWidth(w) : 0;
    const int descriptionHeight = description_->isVisibleTo(this) ? description_->heightForWidth(w) : 0;
    const int spacing = titleHeight > 0 && descriptionHeight > 0 ? labelSpacing : 0;
    int y = (height() - titleHeight - spacing - descriptionHeight) / 2;
    const QRect titleFrame(sideMargin, y, w, titleHeight);
    const QRect descriptionFrame(sideMargin, y + titleHeight + spacing, w, descriptionHeight);
    if (title_->geometry() != titleFrame)
        title_->setGeometry(titleFrame);
    if (description_->geometry() != descriptionFrame)
        description_->setGeometry(descriptionFrame);
}
