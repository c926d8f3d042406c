/*
 * Builds the process-wide analytics wrapper once and gives its fan-out a provider that passes each
 * event and user property on to the shared AnalyticsClient.
 */
#include "model/VeltoroAnalytics.h"

#include "platform/AnalyticsClient.h"

namespace {

// Forwards events to the analytics client's log-event call.
class ClientProvider : public AnalyticsProvider {
public:
    void logEvent(const QString& name, const QVariantMap& parameters) override
    {
        AnalyticsClient::shared().logEvent(name, parameters);
    }
    void setUserProperty(const QString& value, const QString& name) override
    {
        AnalyticsClient::shared().setUserProperty(value, name);
    }
};

}

VeltoroAnalytics& VeltoroAnalytics::shared()
{
    // Allocated on first use and never deleted, so a log call made late in shutdown still finds
    // it.
    static VeltoroAnalytics* instance = new VeltoroAnalytics();
    return *instance;
}

VeltoroAnalytics::VeltoroAnalytics() { analytics.addProvider(std::make_shared<ClientProvider>()); }
