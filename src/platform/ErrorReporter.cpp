/*
 * Logs each non-fatal error under the errors category, then hands it to one process-wide listener.
 * On the main thread the listener is called directly; from any other thread the call is queued
 * onto the application object's thread. setListener replaces that listener.
 */
#include "platform/ErrorReporter.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcErrors, "veltoro.errors")

namespace {
ErrorReporter::Listener& listener()
{
    // Built on first use, so a report made before setListener finds an empty listener and is only
    // logged.
    static ErrorReporter::Listener instance;
    return instance;
}
}

void ErrorReporter::recordError(const QString& context, const QString& description)
{
    qCWarning(lcErrors).noquote() << "non-fatal error in" << context + ":" << description;
    // The listener is the main thread's: a report of another thread (the audio devices')
    // reaches it there.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The strings are captured by value, and the listener is looked up when the queued call
        // runs, not when it is queued.
        QMetaObject::invokeMethod(
            app,
            [context, description] {
                if (listener())
                    listener()(context, description);
            },
            Qt::QueuedConnection);
        return;
    }
    if (listener())
        listener()(context, description);
}

void ErrorReporter::setListener(Listener newListener) { listener() = std::move(newListener); }
