/*
 * Turns analytics calls into info lines of its own logging category instead of passing them on.
 */
#include "platform/LogAnalyticsProvider.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcAnalytics, "veltoro.analytics")

void LogAnalyticsProvider::logEvent(const QString& name, const QVariantMap& parameters)
{
    QStringList pairs;
    // Each parameter becomes key=value, joined by commas in QVariantMap's key order: {b: 2, a: 1}
    // logs "a=1, b=2".
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        pairs << it.key() + '=' + it.value().toString();
    qCInfo(lcAnalytics).noquote() << "event" << name << pairs.join(", ");
}

void LogAnalyticsProvider::setUserProperty(const QString& value, const QString& name)
{
    qCInfo(lcAnalytics).noquote() << "user property" << name << "=" << value;
}
