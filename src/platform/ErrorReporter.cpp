#include "platform/ErrorReporter.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcErrors, "veltoro.errors")

namespace {
ErrorReporter::Listener& listener()
{
    static ErrorReporter::Listener instance;
    return instance;
}
}

void ErrorReporter::recordError(const QString& context, const QString& description)
{
    qCWarning(lcErrors).noquote() << "non-fatal error in" << context + ":" << description;
    if (listener())
        listener()(context, description);
}

void ErrorReporter::setListener(Listener newListener) { listener() = std::move(newListener); }
