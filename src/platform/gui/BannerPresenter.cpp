/*
 * Keeps at most one banner at a time. show() dismisses the current entry, builds a BannerWindow
 * inside the host window or as a window of its own, and arms a display timer on the scheduler.
 * current_ and duration_ describe the entry on screen. The dismissed handler clears both only when
 * the dismissed window is still current, so a late signal from a replaced entry cannot clear its
 * successor.
 */
#include "platform/gui/BannerPresenter.h"

#include "platform/gui/BannerWindow.h"
#include "platform/gui/ViewController.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <chrono>

BannerPresenter& BannerPresenter::shared()
{
    static BannerPresenter* instance = new BannerPresenter;
    return *instance;
}

QWidget* BannerPresenter::hostWindow()
{
    // Only plain windows and dialogs qualify, and a banner is never its own host.
    if (QWidget* window = QApplication::activeWindow(); window && window->isVisible()
        && !qobject_cast<const BannerWindow*>(window)
        && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
        return window;
    // Fallback: the first visible main window, in topLevelWidgets order.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window && window->inherits("QMainWindow"))
            return window;
    }
    return nullptr;
}

QRect BannerPresenter::referenceRect()
{
    if (const QWidget* window = hostWindow())
        return window->frameGeometry();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 390, 844);
}

void BannerPresenter::show(QWidget* view, const BannerAttributes& attributes)
{
    if (!view)
        return;
    // The old entry's dismissed signal fires synchronously here, clearing current_ and the old
    // timer before the new entry takes their place.
    dismissCurrent();
    QWidget* host = hostWindow();
    auto* window = new BannerWindow(view, attributes, *scheduler_, host);
    if (host)
        WindowOverlay::of(host)->addTopView(window);
    current_ = window;
    const QString name = attributes.name;
    connect(window, &BannerWindow::dismissed, this, [this, window, name] {
        if (current_ == window) {
            current_ = nullptr;
            duration_.dispose();
        }
        emit entryDismissed(name);
    });
    duration_.dispose();
    if (attributes.displayDuration) {
        duration_ = scheduler_->schedule(
            std::chrono::milliseconds(*attributes.displayDuration), [self = QPointer<BannerPresenter>(this)] {
                if (self)
                    self->dismissCurrent();
            });
    }
    // With a host, the banner is its child, so the reference is the host's own rectangle; for
    // example, an 800x600 host centres the banner on (400,300) before the vertical offset.
    window->present(host ? host->rect() : referenceRect());
    emit entryShown(name);
}

QString BannerPresenter::currentName() const { return current_ ? current_->attributes().name : QString(); }

void BannerPresenter::dismiss(const QString& name)
{
    // Called from another thread, the dismissal is queued to the presenter's thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, name] { dismissOnMainThread(name); }, Qt::QueuedConnection);
        return;
    }
    dismissOnMainThread(name);
}

void BannerPresenter::dismissOnMainThread(const QString& name)
{
    // An empty name never matches, so unnamed entries go only through dismissCurrent, their timer
    // or the user.
    if (current_ && !name.isEmpty() && current_->attributes().name == name)
        dismissCurrent();
}

void BannerPresenter::dismissCurrent()
{
    if (current_)
        current_->dismiss();
}
