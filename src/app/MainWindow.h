#pragma once

#include <QMainWindow>
#include <functional>

class QTabWidget;
class MainTabBarController;

// The main window: its central widget is the tab container, which it shows and hides as
// a screen. The selected tab's screen appears when the tab container is first shown on
// screen (with the window, or later when onboarding gives way to it) and whenever its tab
// is selected, and disappears when another tab is. A tab's screen is made the first time
// the tab is selected and then kept.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*()>;

    explicit MainWindow(QWidget* parent = nullptr);

    MainTabBarController* tabBarController() const { return tabBarController_; }
    QTabWidget* tabs() const;
    // The screen of a tab, made now if it was not yet.
    QWidget* screen(int index);
    // Replaces how a tab's screen is made, for a tab whose screen does not exist yet (the
    // first tab's is made with the window). Tests put their own screens in this way.
    void setScreenFactory(int index, ScreenFactory factory);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainTabBarController* tabBarController_;
    bool shown_ = false;
};
