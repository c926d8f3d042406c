#pragma once

#include "platform/AnalyticsProvider.h"

#include <memory>
#include <vector>

// The process's analytics client: logs events and sets user properties by
// handing them to its providers. By default it has one, which writes to the log;
// tests add a recording provider.
//
// Main thread only.
class AnalyticsClient : public AnalyticsProvider {
public:
    static AnalyticsClient& shared();

    void logEvent(const QString& name, const QVariantMap& parameters) override;
    void setUserProperty(const QString& value, const QString& name) override;

    void addProvider(std::shared_ptr<AnalyticsProvider> provider);
    void removeProvider(const AnalyticsProvider* provider);

private:
    AnalyticsClient();
    std::vector<std::shared_ptr<AnalyticsProvider>> providers_;
};
