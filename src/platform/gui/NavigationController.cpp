/*
 * Keeps a stack of screens under a bar, slides between them and delivers their appearance calls.
 * Each screen's NavigationItem holds its title and bar widgets and emits changed. updateBar
 * listens to the top screen's item and hands it to NavigationBar, which takes over the widgets and
 * lays them out. Every push, pop or take goes through transition(). It records a Transition,
 * begins the appearance calls when the controller is on screen, and then either finishes at once
 * or runs an animation whose values drive layoutScreens. Only one Transition exists at a time, so
 * starting a new one first finishes the running one.
 */
#include "platform/gui/NavigationController.h"

#include "platform/Resources.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ThemeBinding.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>

namespace {

// The property the theme reads for roles. adopt() sets "barItem" only on widgets that have no role
// yet, so a role set by the caller is kept.
constexpr const char* roleProperty = "veltoroRole";
constexpr int barMargin = 8;
constexpr int barSpacing = 8;
// How far the screen underneath moves while another slides over it, as a share of the width.
constexpr qreal underlap = 0.3;

} // namespace

// The bar: back button and left items on the left, right items on the right, the title
// centred between them.
class NavigationBar : public QWidget {
public:
    explicit NavigationBar(QWidget* parent)
        : QWidget(parent)
        , back_(new QToolButton(this))
        , title_(new QLabel(this))
        , opacity_(new QGraphicsOpacityEffect(this))
    {
        setObjectName(QStringLiteral("navigationBar"));
        setProperty(roleProperty, "navigationBar");
        setAttribute(Qt::WA_StyledBackground);
        setAutoFillBackground(true);
        back_->setObjectName(QStringLiteral("backButton"));
        back_->setProperty(roleProperty, "backButton");
        // Our chevron in the bar's text colour (the style's own arrow has colours of its own).
        back_->setIconSize(QSize(22, 22));
        // When Resources::path gives an empty path, the style's standard back arrow is used
        // instead of the themed chevron.
        const QString chevron = Resources::path(QStringLiteral("arrow_left.svg"));
        if (chevron.isEmpty())
            back_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
        else
            ThemeBinding::iconFollowsText(back_, QIcon(chevron));
        back_->setText(QObject::tr("Back"));
        back_->setToolTip(QObject::tr("Back"));
        back_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        back_->setAutoRaise(true);
        // Stays hidden until show() finds a screen to go back to.
        back_->hide();
        title_->setObjectName(QStringLiteral("navigationTitle"));
        title_->setProperty(roleProperty, "navigationTitle");
        title_->setAlignment(Qt::AlignCenter);
        // Starts fully opaque; the controller changes the bar's opacity through this effect
        // (opacity()).
        opacity_->setOpacity(1.0);
        setGraphicsEffect(opacity_);
    }

    QToolButton* back() const { return back_; }
    QLabel* title() const { return title_; }
    QGraphicsOpacityEffect* opacity() const { return opacity_; }

    // Replaces the bar's contents with the item's. Widgets shown for the previous item are only
    // hidden, not reparented. The back button needs canGoBack and must not be hidden by the item.
    // Left items also remove it unless leftItemsSupplementBackButton is set. For example, with
    // canGoBack true, two left items and supplement false, the back button is hidden and the left
    // items start at the margin.
    void show(NavigationItem* item, bool canGoBack)
    {
        // Widgets deleted elsewhere show up as null QPointers and are skipped.
        for (const auto& widget : shown_)
            if (widget)
                widget->hide();
        shown_.clear();
        left_.clear();
        right_.clear();
        title_->setText(item ? item->title() : QString());
        titleView_ = item ? item->titleView() : nullptr;
        if (titleView_)
            adopt(titleView_);
        // A title view takes the label's place; the label still gets the text.
        title_->setVisible(!titleView_);
        bool backShown = canGoBack && !(item && item->hidesBackButton());
        if (item) {
            if (!item->leftBarItems().isEmpty() && !item->leftItemsSupplementBackButton())
                backShown = false;
            for (QWidget* widget : item->leftBarItems())
                left_.append(adopt(widget));
            for (QWidget* widget : item->rightBarItems())
                right_.append(adopt(widget));
        }
        back_->setVisible(backShown);
        layoutItems();
    }

    // Left items follow the back button from the left margin, each advancing by its width plus
    // spacing. Right items are placed from the right edge leftwards in list order, so the first is
    // the right-most. Each item is centred vertically and is never taller than the bar.
    void layoutItems()
    {
        const int h = height();
        int left = barMargin;
        auto place = [h](QWidget* widget, int x) {
            const QSize size = widget->sizeHint().boundedTo(QSize(QWIDGETSIZE_MAX, h));
            widget->setGeometry(x, (h - size.height()) / 2, size.width(), size.height());
            return size.width();
        };
        // Uses isVisibleTo(this) rather than isVisible, so the layout is right even while the bar
        // itself is hidden or not yet shown.
        if (back_->isVisibleTo(this))
            left += place(back_, left) + barSpacing;
        for (const auto& widget : left_)
            if (widget)
                left += place(widget, left) + barSpacing;
        int right = width() - barMargin;
        for (const auto& widget : right_)
            if (widget) {
                // place() bounds only the height, so this width matches what it sets.
                const int w = widget->sizeHint().width();
                right -= w;
                place(widget, right);
                right -= barSpacing;
            }
        // Centred in the bar when the items leave room, else between them.
        const int side = std::max(left, width() - right);
        const int titleWidth = std::max(0, width() - 2 * side);
        if (titleWidth >= title_->sizeHint().width() || left == width() - right)
            title_->setGeometry(side, 0, titleWidth, h);
        else
            title_->setGeometry(left, 0, std::max(0, right - left), h);
        if (titleView_) {
            // Its natural size, centred, narrowed to the room between the items.
            const QSize size = titleView_->sizeHint().boundedTo(QSize(std::max(0, right - left), h));
            // The centred x is clamped so the view stays between the items. The max keeps the
            // clamp range valid when there is no room. Example: with left 100 and right 340 in a
            // bar 400 wide, a view 180 wide centres at 110, which is kept. A view 220 wide would
            // centre at 90 and is clamped to 100.
            const int x = std::clamp((width() - size.width()) / 2, left, std::max(left, right - size.width()));
            titleView_->setGeometry(x, (h - size.height()) / 2, size.width(), size.height());
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutItems(); }

private:
    // Reparents to the bar only when needed, gives the default role, shows the widget and records
    // it in shown_ so the next show() hides it.
    QPointer<QWidget> adopt(QWidget* widget)
    {
        if (widget->parentWidget() != this)
            widget->setParent(this);
        if (!widget->property(roleProperty).isValid())
            widget->setProperty(roleProperty, "barItem");
        widget->show();
        shown_.append(widget);
        return widget;
    }

    QToolButton* back_;
    QLabel* title_;
    QPointer<QWidget> titleView_;
    QGraphicsOpacityEffect* opacity_;
    QList<QPointer<QWidget>> left_;
    QList<QPointer<QWidget>> right_;
    QList<QPointer<QWidget>> shown_;
};

// Made a child of the screen. The object name is what of() searches for.
NavigationItem::NavigationItem(ViewController* screen)
    : QObject(screen)
{
    setObjectName(QStringLiteral("navigationItem"));
}

// Looks for an existing direct child named navigationItem and creates one only when none is found.
// A null screen gives null.
NavigationItem* NavigationItem::of(ViewController* screen)
{
    if (!screen)
        return nullptr;
    if (auto* item = screen->findChild<NavigationItem*>(QStringLiteral("navigationItem"), Qt::FindDirectChildrenOnly))
        return item;
    return new NavigationItem(screen);
}

// Emits changed only on a real change, so updateBar does not rerun for nothing.
void NavigationItem::setTitle(const QString& title)
{
    if (title_ == title)
        return;
    title_ = title;
    emit changed();
}

// Drops entries whose widgets have been deleted.
static QList<QWidget*> live(const QList<QPointer<QWidget>>& list)
{
    QList<QWidget*> widgets;
    for (const auto& widget : list)
        if (widget)
            widgets.append(widget);
    return widgets;
}

QList<QWidget*> NavigationItem::leftBarItems() const { return live(left_); }
QList<QWidget*> NavigationItem::rightBarItems() const { return live(right_); }

// Old widgets missing from the new list are deleted later; widgets in both lists survive, and null
// entries are skipped. Each kept widget is also tied to the screen's destroyed signal, so it is
// deleted with the screen even after a bar has reparented it.
void NavigationItem::replaceItems(QList<QPointer<QWidget>>& list, const QList<QWidget*>& items)
{
    for (const auto& widget : list)
        if (widget && !items.contains(widget.data()))
            widget->deleteLater();
    list.clear();
    for (QWidget* widget : items) {
        if (!widget)
            continue;
        list.append(widget);
        // Kept with the screen until a bar adopts it; the bar items belong to the screen and
        // go with it even while a bar holds them.
        if (!widget->parent()) {
            widget->setParent(static_cast<QWidget*>(parent()));
            widget->hide();
        }
        connect(parent(), &QObject::destroyed, widget, &QObject::deleteLater);
    }
    emit changed();
}

// The previous title view is deleted later; the new one is owned like the bar items.
void NavigationItem::setTitleView(QWidget* view)
{
    if (titleView_ == view)
        return;
    if (titleView_)
        titleView_->deleteLater();
    titleView_ = view;
    if (view && !view->parent()) {
        view->setParent(static_cast<QWidget*>(parent()));
        view->hide();
    }
    if (view)
        connect(parent(), &QObject::destroyed, view, &QObject::deleteLater);
    emit changed();
}

void NavigationItem::setLeftBarItems(const QList<QWidget*>& items) { replaceItems(left_, items); }
void NavigationItem::setRightBarItems(const QList<QWidget*>& items) { replaceItems(right_, items); }

void NavigationItem::setHidesBackButton(bool hides)
{
    if (hidesBackButton_ == hides)
        return;
    hidesBackButton_ = hides;
    emit changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool supplement)
{
    if (supplementBack_ == supplement)
        return;
    supplementBack_ = supplement;
    emit changed();
}

// The from and to entries are QPointers, so a screen deleted mid-slide reads as null. lifecycle
// records whether the appearance calls were begun, so finishTransition ends exactly those. The
// released screens are deleted at the finish. animation stays null when the step is not animated.
struct NavigationController::Transition {
    QPointer<ViewController> from;
    QPointer<ViewController> to;
    bool push = true;
    bool lifecycle = false;
    QList<QPointer<ViewController>> released;
    QPointer<QVariantAnimation> animation;
};

// The back button pops with animation. The root is pushed without animation. updateBar runs
// afterwards too, so a controller without a root still clears its bar.
NavigationController::NavigationController(ViewController* root, QWidget* parent)
    : ViewController(parent)
    , bar_(new NavigationBar(this))
{
    setObjectName(QStringLiteral("navigationController"));
    connect(bar_->back(), &QToolButton::clicked, this, [this] { popViewController(true); });
    if (root)
        pushViewController(root, false);
    updateBar();
}

// Disconnects the running slide's animation so none of its signals reach this object while it is
// destroyed. The pending Transition is deleted without finishing. Popped screens were never
// reparented away, so they are still children here and go with this widget.
NavigationController::~NavigationController()
{
    if (transition_ && transition_->animation)
        transition_->animation->disconnect(this);
    delete transition_;
}

// Walks up the parents and tracks the direct child of each ancestor. It returns the first
// navigation screen whose stack holds that child. Example: for a button inside screen S inside
// navigation N, it reaches N with the child S; S is in N's stack, so N is returned. A child that
// is not in the stack, such as the bar, lets the search continue upwards.
NavigationController* NavigationController::of(const QWidget* screen)
{
    const QWidget* child = screen;
    for (QWidget* parent = screen ? screen->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        if (auto* navigation = qobject_cast<NavigationController*>(parent)) {
            for (const auto& entry : navigation->stack_)
                if (entry.data() == child)
                    return navigation;
        }
        child = parent;
    }
    return nullptr;
}

QList<ViewController*> NavigationController::viewControllers() const
{
    QList<ViewController*> screens;
    for (const auto& screen : stack_)
        if (screen)
            screens.append(screen);
    return screens;
}

// Skips null entries left by screens deleted elsewhere.
ViewController* NavigationController::topViewController() const
{
    for (auto it = stack_.crbegin(); it != stack_.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

// A presented screen that is being dismissed no longer counts as seen.
ViewController* NavigationController::visibleViewController() const
{
    if (ViewController* presented = presentedViewController(); presented && !presented->isBeingDismissed())
        return presented;
    return topViewController();
}

QWidget* NavigationController::navigationBar() const { return bar_; }
QLabel* NavigationController::titleLabel() const { return bar_->title(); }
QToolButton* NavigationController::backButton() const { return bar_->back(); }

bool NavigationController::isOnScreen() const
{
    // From the navigation screen's viewWillAppear to its viewWillDisappear its screens
    // take part in its appearance.
    return onScreen_;
}

// The outgoing screen is read before the append. Raising the bar and floating views keeps the new
// child from covering them.
void NavigationController::pushViewController(ViewController* screen, bool animated)
{
    if (!screen || stack_.contains(screen) || screen == this)
        return;
    ViewController* from = topViewController();
    stack_.append(screen);
    screen->setParent(this);
    raiseBarAndFloatingViews();
    transition(from, screen, true, animated, {});
}

// Null entries are pruned first so a deleted screen does not count towards the root check. The
// popped screen leaves the stack at once and is passed as released, so finishTransition deletes
// it.
bool NavigationController::popViewController(bool animated)
{
    stack_.removeAll(nullptr);
    if (stack_.size() < 2)
        return false;
    ViewController* from = stack_.takeLast();
    transition(from, topViewController(), false, animated, { from });
    return true;
}

// Example: the stack [A, B, C, D] gives released [B, C, D], and the slide runs from D to A.
void NavigationController::popToRootViewController(bool animated)
{
    stack_.removeAll(nullptr);
    if (stack_.size() < 2)
        return;
    QList<ViewController*> released;
    while (stack_.size() > 1)
        released.prepend(stack_.takeLast());
    // Only the top one is seen going; the ones between simply go with it.
    transition(released.last(), topViewController(), false, animated, released);
}

// Finishes any running slide first so its released screens are settled. An index out of range
// returns an empty list. Index 0 also takes the root and leaves the stack empty. Example: from 1
// on [A, B, C] takes [B, C] and moves from C to A without animation. Taken screens are not
// released, so they are not deleted.
QList<ViewController*> NavigationController::takeViewControllers(int from)
{
    finishTransition();
    stack_.removeAll(nullptr);
    QList<ViewController*> taken;
    if (from < 0 || from >= stack_.size())
        return taken;
    ViewController* leaving = topViewController();
    while (stack_.size() > from)
        taken.prepend(stack_.takeLast());
    // Without animation this step runs to its end inside the call, so the appearance calls end
    // before the screens lose their parent.
    transition(leaving, topViewController(), false, false, {});
    for (ViewController* screen : taken) {
        screen->hide();
        screen->setParent(nullptr);
    }
    return taken;
}

void NavigationController::transition(
    ViewController* from, ViewController* to, bool push, bool animated, QList<ViewController*> released)
{
    // Finishing the running slide jumps it to its end state before the new one starts.
    if (transition_)
        finishTransition();
    transition_ = new Transition;
    transition_->from = from;
    transition_->to = to;
    transition_->push = push;
    // Decided now so the begin and end calls stay paired even if the controller leaves the screen
    // before the finish.
    transition_->lifecycle = isOnScreen();
    for (ViewController* screen : released)
        transition_->released.append(screen);
    // Slides only when both screens exist and the controller is visible; otherwise the step
    // completes at once.
    animated = animated && from && to && isVisible();
    // The bar changes at the start, so it shows the incoming screen's item during the slide.
    updateBar();

    if (to) {
        to->show();
        // On a push the incoming screen goes on top. On a pop the outgoing screen stays above the
        // one it uncovers. The bar and floating views are raised above both.
        if (push)
            to->raise();
        else if (from)
            from->raise();
        raiseBarAndFloatingViews();
    }
    if (transition_->lifecycle) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    // Here stackChanged is emitted before this call returns.
    if (!animated) {
        layoutScreens(1.0);
        finishTransition();
        return;
    }
    // Places both screens at their start positions before the first frame, so the incoming one
    // does not flash at its final place.
    layoutScreens(0.0);
    auto* animation = new QVariantAnimation(this);
    transition_->animation = animation;
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(transitionMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { layoutScreens(value.toReal()); });
    connect(animation, &QAbstractAnimation::finished, this, [this] { finishTransition(); });
    startAnimation(animation, transitionScheduler());
}

// std::exchange clears transition_ first, so layoutScreens and any handler of stackChanged see no
// slide under way. The animation is disconnected before it is stopped so its signals cannot
// re-enter. The outgoing screen stays visible only if it is the top again. Released screens are
// hidden and deleted later, and stackChanged comes last.
void NavigationController::finishTransition()
{
    if (!transition_)
        return;
    Transition* done = std::exchange(transition_, nullptr);
    if (QVariantAnimation* animation = done->animation.data()) {
        animation->disconnect(this);
        animation->stop();
        animation->deleteLater();
    }
    if (done->from && done->from != topViewController())
        done->from->hide();
    layoutScreens(1.0);
    if (done->lifecycle) {
        if (done->from)
            done->from->endAppearanceTransition();
        if (done->to)
            done->to->endAppearanceTransition();
    }
    for (const auto& screen : done->released)
        if (screen) {
            screen->hide();
            screen->deleteLater();
        }
    delete done;
    emit stackChanged();
}

// While a slide runs, each animation frame places the screens anyway.
void NavigationController::layoutScreensAgain()
{
    if (!transition_)
        layoutScreens(1.0);
}

bool NavigationController::isTransitioning() const { return transition_ != nullptr; }

// Null and duplicate views are ignored. The view becomes a child and is raised above the screens
// and the bar.
void NavigationController::addFloatingView(QWidget* view)
{
    if (!view || floatingViews_.contains(view))
        return;
    view->setParent(this);
    floatingViews_.append(view);
    raiseBarAndFloatingViews();
}

void NavigationController::raiseBarAndFloatingViews()
{
    bar_->raise();
    for (const auto& view : floatingViews_)
        if (view)
            view->raise();
}

// The whole rect when the bar is transparent or hidden; otherwise the area below the bar, with a
// height never below 0.
QRect NavigationController::contentRect() const
{
    if (transparent_ || bar_->isHidden())
        return rect();
    return QRect(0, barHeight, width(), std::max(0, height() - barHeight));
}

// Progress runs from 0 to 1. Example: on a push 400 wide at 0.5, the incoming screen sits at +200
// and the outgoing one at -0.3·0.5·400 = -60. On a pop at 0, the outgoing screen sits at 0 and the
// uncovered one at -120. Screens not involved are hidden, and the top screen is first placed at
// rest.
void NavigationController::layoutScreens(qreal progress)
{
    const QRect content = contentRect();
    const int w = content.width();
    auto area = [&](const ViewController* screen) {
        // The inset is clamped to the content height so the area never has a negative height.
        const int inset = std::clamp(screenBottomInset(screen), 0, content.height());
        return content.adjusted(0, 0, 0, -inset);
    };
    ViewController* top = topViewController();
    for (const auto& screen : stack_)
        if (screen && screen != top && !(transition_ && (screen == transition_->from || screen == transition_->to)))
            screen->hide();
    if (top)
        top->setGeometry(area(top));
    if (!transition_)
        return;
    auto place = [&](ViewController* screen, qreal offset) {
        if (!screen)
            return;
        screen->setGeometry(area(screen).translated(int(offset * w), 0));
        // A moved screen is drawn anew, not shifted: Qt shifts the pixels of an opaque
        // widget that moves, and inside a rounded card those include the backdrop beyond
        // the card's corners, which then sat as triangles along the card's bottom edge.
        screen->update();
    };
    if (transition_->push) {
        place(transition_->to, 1.0 - progress);
        place(transition_->from, -underlap * progress);
    } else {
        place(transition_->from, progress);
        place(transition_->to, -underlap * (1.0 - progress));
    }
}

// When the top screen's item changes, the bar moves its changed connection to the new item, so
// edits to the top screen's item refresh the bar. NavigationItem::of creates an item when the
// screen has none. Nulls are pruned before counting, so the back button needs two live screens.
void NavigationController::updateBar()
{
    ViewController* top = topViewController();
    NavigationItem* item = top ? NavigationItem::of(top) : nullptr;
    if (shownItem_ != item) {
        if (shownItem_)
            shownItem_->disconnect(this);
        shownItem_ = item;
        if (item)
            connect(item, &NavigationItem::changed, this, &NavigationController::updateBar);
    }
    stack_.removeAll(nullptr);
    bar_->show(item, stack_.size() > 1);
}

bool NavigationController::isNavigationBarHidden() const { return bar_->isHidden(); }

void NavigationController::setNavigationBarHidden(bool hidden)
{
    bar_->setHidden(hidden);
    layoutScreens(1.0);
}

// The stylesheet clears the background, and contentRect then lets the screens start at the top.
void NavigationController::setBarTransparent(bool transparent)
{
    if (transparent_ == transparent)
        return;
    transparent_ = transparent;
    bar_->setAutoFillBackground(!transparent);
    bar_->setAttribute(Qt::WA_StyledBackground, !transparent);
    bar_->setStyleSheet(
        transparent ? QStringLiteral("#navigationBar { background: transparent; border: none; }") : QString());
    layoutScreens(1.0);
}

// Stops any running bar animation so it cannot overwrite this value.
void NavigationController::setBarOpacity(qreal opacity)
{
    if (barAnimation_) {
        barAnimation_->disconnect(this);
        barAnimation_->stop();
        barAnimation_->deleteLater();
    }
    applyBarOpacity(opacity);
}

void NavigationController::applyBarOpacity(qreal opacity)
{
    barOpacity_ = std::clamp(opacity, 0.0, 1.0);
    bar_->opacity()->setOpacity(barOpacity_);
}

// Calling setBarOpacity with the current value stops a running animation where it stands, so the
// new animation starts from the bar's present opacity. A duration of 0 or less jumps straight to
// the target. The animation deletes itself when stopped, and barAnimation_ then reads null.
void NavigationController::animateBarOpacity(qreal target, int milliseconds)
{
    setBarOpacity(barOpacity_);
    if (milliseconds <= 0) {
        applyBarOpacity(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    barAnimation_ = animation;
    animation->setStartValue(barOpacity_);
    animation->setEndValue(std::clamp(target, 0.0, 1.0));
    animation->setDuration(milliseconds);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { applyBarOpacity(value.toReal()); });
    startAnimation(animation, transitionScheduler(), QAbstractAnimation::DeleteWhenStopped);
}

// onScreen_ is set first, so transitions begun from now on carry appearance calls.
void NavigationController::viewWillAppear(bool animated)
{
    onScreen_ = true;
    if (ViewController* top = topViewController())
        top->beginAppearanceTransition(true, animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    // A slide under way ends the calls itself.
    if (transition_)
        return;
    if (ViewController* top = topViewController())
        top->endAppearanceTransition();
}

void NavigationController::viewWillDisappear(bool animated)
{
    // A slide under way ends first, so its screens' calls stay in order.
    finishTransition();
    // Cleared after the finish, so a slide that has just ended still ends its own calls.
    onScreen_ = false;
    if (ViewController* top = topViewController())
        top->beginAppearanceTransition(false, animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    Q_UNUSED(animated);
    if (ViewController* top = topViewController())
        top->endAppearanceTransition();
}

// The bar always spans the full width at barHeight, even while hidden or transparent.
void NavigationController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    bar_->setGeometry(0, 0, width(), barHeight);
    layoutScreens(1.0);
}
