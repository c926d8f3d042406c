/*
 * Keeps a list of analytics providers and forwards each event and user property to every one of
 * them, in the order they were added, starting with a single log-writing provider.
 */
#include "platform/AnalyticsClient.h"

#include "platform/LogAnalyticsProvider.h"

#include <algorithm>

AnalyticsClient& AnalyticsClient::shared()
{
    // Made once and never deleted, so it is still there while other static objects are destroyed.
    static AnalyticsClient* instance = new AnalyticsClient();
    return *instance;
}

AnalyticsClient::AnalyticsClient() { providers_.push_back(std::make_shared<LogAnalyticsProvider>()); }

void AnalyticsClient::logEvent(const QString& name, const QVariantMap& parameters)
{
    // The loop runs over a copy, so a provider that adds or removes providers during the call
    // cannot invalidate it; providers removed meanwhile still receive this event.
    const auto providers = providers_;
    for (const auto& provider : providers)
        provider->logEvent(name, parameters);
}

void AnalyticsClient::setUserProperty(const QString& value, const QString& name)
{
    const auto providers = providers_;
    for (const auto& provider : providers)
        provider->setUserProperty(value, name);
}

void AnalyticsClient::addProvider(std::shared_ptr<AnalyticsProvider> provider)
{
    if (provider)
        providers_.push_back(std::move(provider));
}

void AnalyticsClient::removeProvider(const AnalyticsProvider* provider)
{
    std::erase_if(providers_, [provider](const auto& item) { return item.get() == provider; });
}
