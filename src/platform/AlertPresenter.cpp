#include "platform/AlertPresenter.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace {

class LoggingAlertPresenter : public AlertPresenter {
public:
    void present(const Alert& alert) override { qCWarning(lcApp).noquote() << alert.title << "-" << alert.message; }
};

// Off the main thread (the audio devices' thread): the alert is handed to the main thread,
// which shows it through the presenter installed when it gets there.
class MainThreadForwarder : public AlertPresenter {
public:
    void present(const Alert& alert) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            AlertPresenter::current().present(alert);
            return;
        }
        QMetaObject::invokeMethod(
            app, [alert] { AlertPresenter::current().present(alert); }, Qt::QueuedConnection);
    }
    // Handed on in the same order as the alerts, so it reaches one presented before it.
    int withdraw(const std::function<bool(const Alert&)>& matches) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return AlertPresenter::current().withdraw(matches);
        QMetaObject::invokeMethod(
            app, [matches] { AlertPresenter::current().withdraw(matches); }, Qt::QueuedConnection);
        return 0;
    }
};

LoggingAlertPresenter loggingPresenter;
MainThreadForwarder forwarder;
std::atomic<AlertPresenter*> installedPresenter { nullptr };

bool offTheMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

} // namespace

AlertPresenter& AlertPresenter::current()
{
    if (offTheMainThread())
        return forwarder;
    AlertPresenter* presenter = installedPresenter.load();
    return presenter ? *presenter : loggingPresenter;
}

void AlertPresenter::setCurrent(AlertPresenter* presenter) { installedPresenter.store(presenter); }
