#pragma once

#include <QString>
#include <QVariantMap>

// Somewhere usage events and user properties go. Parameter values keep their
// own types (text, Boolean, integer, real).
class AnalyticsProvider {
public:
    virtual ~AnalyticsProvider() = default;
    virtual void logEvent(const QString& name, const QVariantMap& parameters) = 0;
    virtual void setUserProperty(const QString& value, const QString& name) = 0;
};
