#pragma once

#include "platform/gui/ViewController.h"

#include <QList>
#include <QPointer>
#include <functional>

class NavigationController;
class SplitView;

// Decides what happens to the secondary screen when a split view collapses.
class SplitViewDelegate {
public:
    virtual ~SplitViewDelegate() = default;
    // True drops the secondary screen; false pushes it onto the primary navigation.
    virtual bool collapseSecondaryOntoPrimary(SplitView* splitView, ViewController* secondary) = 0;
};

// Two columns side by side while its window is tablet-wide: a primary navigation screen
// of a fixed width and a secondary (detail) screen filling the rest, over a dark grey
// background. In a narrower window it collapses to the primary alone, asking its delegate
// whether the secondary goes or is pushed onto the primary; widening it again moves a
// screen that the collapse pushed back into the secondary column, else the secondary shows
// a fresh placeholder from its owner. Screens it shows get their lifecycle calls while it
// is on screen.
class SplitView : public ViewController {
    Q_OBJECT
public:
    using PlaceholderFactory = std::function<ViewController*()>;

    SplitView(NavigationController* primary, ViewController* secondary, QWidget* parent = nullptr);
    ~SplitView() override;

    // The split view whose column holds the screen (at any depth), or null.
    static SplitView* of(const QWidget* screen);

    static constexpr int primaryColumnWidth = 320;

    NavigationController* primary() const { return primary_; }
    // The screen of the secondary column; null while collapsed.
    ViewController* secondary() const { return collapsed_ ? nullptr : secondary_.data(); }
    bool isCollapsed() const { return collapsed_; }

    void setDelegate(SplitViewDelegate* delegate) { delegate_ = delegate; }
    void setPlaceholderFactory(PlaceholderFactory factory) { placeholder_ = std::move(factory); }

    // Shows the screen as the detail: in the secondary column (replacing and deleting the
    // one there) when expanded, pushed onto the primary when collapsed. Takes ownership.
    void showDetail(ViewController* screen);

    // Collapses or expands for the window's width now (called on every resize).
    void updateForWidth();

signals:
    void collapsedChanged(bool collapsed);

protected:
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void collapse();
    void expand();
    void setSecondary(ViewController* screen);
    void layoutColumns();
    QList<ViewController*> shownScreens() const;

    NavigationController* primary_;
    QPointer<ViewController> secondary_;
    SplitViewDelegate* delegate_ = nullptr;
    PlaceholderFactory placeholder_;
    bool collapsed_ = false;
    bool onScreen_ = false;
    // What the last collapse pushed onto the primary, to move back on expanding.
    QList<QPointer<ViewController>> pushedByCollapse_;
    QPointer<QWidget> watchedWindow_;
};
