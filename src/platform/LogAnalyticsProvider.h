#pragma once

#include "platform/AnalyticsProvider.h"

// Writes events and user properties to the application's log (category
// "veltoro.analytics"); nothing leaves the machine.
class LogAnalyticsProvider : public AnalyticsProvider {
public:
    void logEvent(const QString& name, const QVariantMap& parameters) override;
    void setUserProperty(const QString& value, const QString& name) override;
};
