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
