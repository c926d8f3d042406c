#pragma once

#include "platform/Disposable.h"
#include "platform/Scheduler.h"
#include "platform/gui/BannerAttributes.h"
#include "platform/gui/BannerWindow.h"

#include <QObject>
#include <QPointer>
class QWidget;

// Shows one transient entry at a time above the application: inside the application's
// main window, above every presented screen (WindowOverlay's top views), or in a window
// of its own when the application has no window open. A new entry replaces the one on
// screen. Main thread only, except dismiss(), which
// may be called from any thread and runs on the main thread.
class BannerPresenter : public QObject {
    Q_OBJECT
public:
    static BannerPresenter& shared();

    // Takes ownership of view.
    void show(QWidget* view, const BannerAttributes& attributes);
    // Dismisses the entry on screen when it has this name; nothing otherwise.
    void dismiss(const QString& name);
    void dismissCurrent();

    bool isShowing() const { return current_ != nullptr; }
    // The name of the entry on screen; empty when none or unnamed.
    QString currentName() const;
    // The window of the entry on screen, none when nothing is shown.
    BannerWindow* currentWindow() const { return current_; }

    // The window entries are shown in: the application's active window, else its visible
    // main window; none when neither is open.
    static QWidget* hostWindow();
    // The rectangle entries are centred in without a host window: the primary screen.
    static QRect referenceRect();

    // The clock of display durations and of the windows' animations: the main scheduler
    // unless a test gives its own. Applies to the entries shown from then on.
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

signals:
    void entryShown(const QString& name);
    void entryDismissed(const QString& name);

private:
    void dismissOnMainThread(const QString& name);

    QPointer<BannerWindow> current_;
    Scheduler* scheduler_ = &Scheduler::main();
    // The pending end of the entry on screen's display duration.
    Disposable duration_;
};
