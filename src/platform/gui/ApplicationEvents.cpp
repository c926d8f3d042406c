/*
 * Turns the visibility of one watched window into lifecycle signals, and the application's quit
 * into willTerminate. active_ holds the last reported state, so update() emits only on a change.
 * everShown_ keeps willEnterForeground off the first showing, and terminated_ silences every
 * signal after the quit.
 */
#include "platform/gui/ApplicationEvents.h"

#include <QCoreApplication>
#include <QEvent>

ApplicationEvents& ApplicationEvents::shared()
{
    // Created on the heap with the application as parent. If no QCoreApplication exists yet, it
    // has no parent and the constructor makes no quit connection.
    static ApplicationEvents* instance = new ApplicationEvents(QCoreApplication::instance());
    return *instance;
}

ApplicationEvents::ApplicationEvents(QObject* parent)
    : QObject(parent)
{
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // Guard so that willTerminate is emitted at most once.
            if (terminated_)
                return;
            terminated_ = true;
            emit willTerminate();
        });
    }
}

void ApplicationEvents::watch(QWidget* window)
{
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
        // Reports the state at once, so a window that is already visible counts as shown now.
        update();
    }
}

bool ApplicationEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            update();
            break;
        default:
            break;
        }
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}

void ApplicationEvents::update()
{
    if (!window_ || terminated_)
        return;
    // Only minimised or hidden counts as leaving; an inactive (unfocused) window stays active.
    const bool onScreen = window_->isVisible() && !window_->isMinimized();
    // Nothing is emitted unless the state flips, so repeated Show or WindowStateChange events stay
    // silent.
    if (onScreen == active_)
        return;
    active_ = onScreen;
    if (onScreen) {
        if (everShown_)
            emit willEnterForeground();
        everShown_ = true;
        emit didBecomeActive();
    } else {
        emit willResignActive();
        emit didEnterBackground();
    }
}
