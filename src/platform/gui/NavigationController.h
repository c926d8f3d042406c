#pragma once

#include "platform/gui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QToolButton;
class QVariantAnimation;
class NavigationBar;

// What a screen shows in the navigation bar while it is on top of a navigation screen:
// a title and bar items (any widgets: buttons, images). Attached to the screen and made on
// first use; the items are the screen's, deleted with it.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    // The item of the screen (made now if it has none).
    static NavigationItem* of(ViewController* screen);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // A view shown in the title's place (a segmented control, say); owned like the items.
    QWidget* titleView() const { return titleView_; }
    void setTitleView(QWidget* view);
    // Left items take the back button's place unless the back button is asked for too.
    QList<QWidget*> leftBarItems() const;
    void setLeftBarItems(const QList<QWidget*>& items);
    // From the right edge leftwards: the first item is the right-most.
    QList<QWidget*> rightBarItems() const;
    void setRightBarItems(const QList<QWidget*>& items);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool supplement);

signals:
    void changed();

private:
    explicit NavigationItem(ViewController* screen);
    void replaceItems(QList<QPointer<QWidget>>& list, const QList<QWidget*>& items);

    QString title_;
    QList<QPointer<QWidget>> left_;
    QList<QPointer<QWidget>> right_;
    QPointer<QWidget> titleView_;
    bool hidesBackButton_ = false;
    bool supplementBack_ = false;
};

// The navigation screen: a stack of screens under a bar. The bar shows the top screen's
// title and bar items and, above the root, a back button that pops. Pushing slides the new
// screen in from the right over 0.3 s, popping slides it out again; the slides run on the
// transition scheduler. The screens it shows and hides get their lifecycle calls, and a
// popped screen is deleted once it has gone.
//
// While the navigation screen itself is not on screen, pushes and pops only change the
// stack: the top screen appears when the navigation screen does. Subclasses overriding a
// lifecycle call must call this class's version.
//
// The bar's look comes from the theme roles: "navigationBar" for the bar, "navigationTitle"
// for the title, "backButton" and "barItem" for the buttons.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController* root = nullptr, QWidget* parent = nullptr);
    ~NavigationController() override;

    // The navigation screen holding the screen in its stack, or null.
    static NavigationController* of(const QWidget* screen);

    // The stack, root first. Popped screens leave it at once, before their slide ends.
    QList<ViewController*> viewControllers() const;
    ViewController* topViewController() const;
    // What is seen: the screen this one presents (when it presents one), else the top of
    // the stack.
    ViewController* visibleViewController() const;

    // Takes ownership. A screen already in the stack, or null, is ignored.
    void pushViewController(ViewController* screen, bool animated);
    // Pops the top screen unless it is the root; returns whether one was popped.
    bool popViewController(bool animated);
    // Pops everything above the root.
    void popToRootViewController(bool animated);
    // Takes the screens from this index up out of the stack without deleting them: they
    // disappear, lose this parent and belong to the caller (a split view moving a detail
    // between its columns). The root may be taken too.
    QList<ViewController*> takeViewControllers(int from);

    // The bar.
    QWidget* navigationBar() const;
    QLabel* titleLabel() const;
    QToolButton* backButton() const;
    static constexpr int barHeight = 44;
    bool isNavigationBarHidden() const;
    void setNavigationBarHidden(bool hidden);
    // A transparent bar draws no background and lets the screens reach under it.
    bool isBarTransparent() const { return transparent_; }
    void setBarTransparent(bool transparent);
    qreal barOpacity() const { return barOpacity_; }
    void setBarOpacity(qreal opacity);
    // Moves the bar's opacity to the target over the duration, on the transition scheduler.
    void animateBarOpacity(qreal target, int milliseconds = transitionMilliseconds);

    // Whether a push or pop is sliding.
    bool isTransitioning() const;

    // A child view kept above every screen of the stack and the bar (a floating button);
    // its owner places it.
    void addFloatingView(QWidget* view);

signals:
    // After a push or pop has finished (its slide included).
    void stackChanged();

protected:
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

    // Room kept free below a screen of the stack (for a floating view it must not sit
    // under); 0 by default. Call layoutScreensAgain() when it changes.
    virtual int screenBottomInset(const ViewController* screen) const
    {
        Q_UNUSED(screen);
        return 0;
    }
    // Places the screens again unless a push or pop is sliding (which places them anyway).
    void layoutScreensAgain();

private:
    struct Transition;
    // Moves from the outgoing screen to the incoming one; the outgoing one is deleted
    // afterwards when popped.
    void transition(
        ViewController* from, ViewController* to, bool push, bool animated, QList<ViewController*> released);
    void finishTransition();
    QRect contentRect() const;
    void layoutScreens(qreal progress);
    void updateBar();
    bool isOnScreen() const;
    void applyBarOpacity(qreal opacity);

    void raiseBarAndFloatingViews();

    NavigationBar* bar_;
    QList<QPointer<QWidget>> floatingViews_;
    QList<QPointer<ViewController>> stack_;
    QPointer<NavigationItem> shownItem_;
    bool onScreen_ = false;
    bool transparent_ = false;
    qreal barOpacity_ = 1.0;
    QPointer<QVariantAnimation> barAnimation_;
    Transition* transition_ = nullptr;
};
