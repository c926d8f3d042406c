/*
 * Lays out a primary navigation column and an optional secondary screen side by side when
 * tablet-wide, and folds the secondary into the primary's stack when narrow. updateForWidth reacts
 * to its own and its window's resizes by calling collapse or expand; collapse remembers which
 * screens it pushed so expand can lift them back out into a new navigation controller as the
 * secondary. Appearance calls are forwarded to the shown screens, and onScreen_ decides whether a
 * screen swapped in or out also gets its own appear or disappear calls.
 */
#include "platform/gui/SplitView.h"

#include "platform/gui/NavigationController.h"
#include "platform/gui/TabletWidth.h"

#include <QEvent>
#include <QPalette>

namespace {

// A complete, unanimated transition for a screen swapped in or out while the split view is already
// on screen.
void appear(ViewController* screen, bool appearing)
{
    if (!screen)
        return;
    screen->beginAppearanceTransition(appearing, false);
    screen->endAppearanceTransition();
}

} // namespace

SplitView::SplitView(NavigationController* primary, ViewController* secondary, QWidget* parent)
    : ViewController(parent)
    , primary_(primary)
{
    setObjectName(QStringLiteral("splitView"));
    // The gap between the columns shows this colour.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(85, 85, 85));
    setPalette(palette);
    primary_->setParent(this);
    primary_->show();
    setSecondary(secondary);
}

SplitView::~SplitView() = default;

SplitView* SplitView::of(const QWidget* screen)
{
    // Starts at the parent, so a split view passed in is never returned for itself.
    for (QWidget* parent = screen ? screen->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto* split = qobject_cast<SplitView*>(parent))
            return split;
    return nullptr;
}

void SplitView::showDetail(ViewController* screen)
{
    if (!screen)
        return;
    // Collapsed, the detail goes onto the primary stack instead of replacing the secondary.
    if (collapsed_) {
        primary_->pushViewController(screen, true);
        return;
    }
    setSecondary(screen);
}

void SplitView::setSecondary(ViewController* screen)
{
    ViewController* old = secondary_;
    // Setting the same screen does nothing; the old one is hidden and deleted later, so no pointer
    // to it may be kept.
    if (old == screen)
        return;
    if (old) {
        if (onScreen_ && !collapsed_)
            appear(old, false);
        old->hide();
        old->deleteLater();
    }
    secondary_ = screen;
    if (screen) {
        screen->setParent(this);
        // While collapsed the new secondary stays hidden and gets no appearance calls, since it is
        // not shown.
        screen->setVisible(!collapsed_);
        if (onScreen_ && !collapsed_)
            appear(screen, true);
    }
    layoutColumns();
}

void SplitView::updateForWidth()
{
    const bool narrow = !isTabletWide(this);
    // Only a change between narrow and wide does anything, so resizes within one width class
    // return here.
    if (narrow == collapsed_)
        return;
    if (narrow)
        collapse();
    else
        expand();
    layoutColumns();
    emit collapsedChanged(collapsed_);
}

void SplitView::collapse()
{
    ViewController* secondary = secondary_;
    // The secondary is told it disappears before it moves, as it leaves the shown screens.
    if (secondary && onScreen_)
        appear(secondary, false);
    collapsed_ = true;
    pushedByCollapse_.clear();
    if (!secondary)
        return;
    // A delegate returning true takes care of the collapse; the secondary is then discarded and
    // nothing is pushed.
    if (delegate_ && delegate_->collapseSecondaryOntoPrimary(this, secondary)) {
        secondary_ = nullptr;
        secondary->hide();
        secondary->deleteLater();
        return;
    }
    // A navigation screen's stack joins the primary's, so the detail keeps one bar.
    QList<ViewController*> screens;
    // The whole stack is taken from index 0: a navigation holding A and B pushes A then B onto the
    // primary, and the emptied navigation controller is deleted.
    if (auto* navigation = qobject_cast<NavigationController*>(secondary)) {
        screens = navigation->takeViewControllers(0);
        secondary_ = nullptr;
        navigation->hide();
        navigation->deleteLater();
    } else {
        secondary_ = nullptr;
        screens = { secondary };
    }
    for (ViewController* screen : screens) {
        primary_->pushViewController(screen, false);
        pushedByCollapse_.append(screen);
    }
}

void SplitView::expand()
{
    collapsed_ = false;
    int first = -1;
    const QList<ViewController*> stack = primary_->viewControllers();
    // Finds the stack position of the first collapse-pushed screen still above the root, skipping
    // screens deleted since; everything from there up, including screens pushed after the
    // collapse, returns to the secondary.
    for (const auto& pushed : pushedByCollapse_)
        if (pushed && stack.indexOf(pushed) > 0) {
            first = int(stack.indexOf(pushed));
            break;
        }
    pushedByCollapse_.clear();
    // With stack root, A, B, C and A pushed by the collapse, first is 1 and A, B and C become the
    // new navigation controller's stack.
    if (first > 0) {
        const QList<ViewController*> screens = primary_->takeViewControllers(first);
        auto* navigation = new NavigationController(screens.first());
        for (qsizetype i = 1; i < screens.size(); ++i)
            navigation->pushViewController(screens[i], false);
        setSecondary(navigation);
        return;
    }
    // Otherwise the placeholder factory, when set, supplies the secondary; without it the
    // secondary column is empty.
    setSecondary(placeholder_ ? placeholder_() : nullptr);
}

QList<ViewController*> SplitView::shownScreens() const
{
    QList<ViewController*> screens { primary_ };
    if (!collapsed_ && secondary_)
        screens.append(secondary_);
    return screens;
}

void SplitView::layoutColumns()
{
    if (collapsed_) {
        primary_->setGeometry(rect());
        if (secondary_)
            secondary_->hide();
        return;
    }
    // The primary is primaryColumnWidth wide, or the whole width when narrower; the secondary
    // starts one pixel past that width.
    primary_->setGeometry(0, 0, std::min(primaryColumnWidth, width()), height());
    if (secondary_) {
        // One point of the background between the columns.
        secondary_->setGeometry(primaryColumnWidth + 1, 0, std::max(0, width() - primaryColumnWidth - 1), height());
        secondary_->show();
    }
}

void SplitView::viewWillAppear(bool animated)
{
    onScreen_ = true;
    // Only shown screens get the calls, so a collapsed secondary gets none.
    for (ViewController* screen : shownScreens())
        screen->beginAppearanceTransition(true, animated);
}

void SplitView::viewDidAppear(bool)
{
    for (ViewController* screen : shownScreens())
        screen->endAppearanceTransition();
}

void SplitView::viewWillDisappear(bool animated)
{
    onScreen_ = false;
    for (ViewController* screen : shownScreens())
        screen->beginAppearanceTransition(false, animated);
}

void SplitView::viewDidDisappear(bool)
{
    for (ViewController* screen : shownScreens())
        screen->endAppearanceTransition();
}

void SplitView::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    // updateForWidth lays out only on a width-class change; this layout covers resizes within the
    // same class.
    updateForWidth();
    layoutColumns();
}

void SplitView::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    QWidget* top = window();
    // Watches the top-level window as well, so a window resize re-checks the width class; the
    // filter moves when shown in a different window.
    if (top != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        // When the split view is itself the window its resizes arrive through resizeEvent, so no
        // filter is needed.
        if (top != this)
            top->installEventFilter(this);
    }
    updateForWidth();
}

bool SplitView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        updateForWidth();
    // The resize is only observed, never consumed, so the window still handles it.
    return ViewController::eventFilter(watched, event);
}
