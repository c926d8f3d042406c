#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The application's lifecycle as a desktop window lives it. A window is never suspended
// and focus moves between windows all the time, so focus is no part of it:
// - didBecomeActive: the watched window is first shown, and each time it comes back from
//   minimised or hidden (right after willEnterForeground);
// - willResignActive, then didEnterBackground: the window is minimised or hidden (where
//   the window system never reports minimising, the application stays active);
// - willTerminate: the application quits (QCoreApplication::aboutToQuit).
// The shell posts each on NotificationCenter under its NotificationName.
//
// Main thread only.
class ApplicationEvents : public QObject {
    Q_OBJECT
public:
    // The process's instance, following the application's quit.
    static ApplicationEvents& shared();

    explicit ApplicationEvents(QObject* parent = nullptr);

    // Follows this window from now on (the previous one, if any, is no longer followed).
    // A window already shown counts as first shown now.
    void watch(QWidget* window);
    QWidget* window() const { return window_; }
    bool isActive() const { return active_; }

signals:
    void didBecomeActive();
    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();
    void willTerminate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QPointer<QWidget> window_;
    bool active_ = false;
    bool everShown_ = false;
    bool terminated_ = false;
};
