#pragma once

#include "platform/AnalyticsProvider.h"

#include <memory>
#include <vector>

// Hands each logged event of a closed vocabulary to every registered provider.
// The event type answers two questions, the same for every provider:
//     QString name() const;
//     QVariantMap parameters() const;
template <typename Event> class AnalyticsFanOut {
public:
    void addProvider(std::shared_ptr<AnalyticsProvider> provider)
    {
        if (provider)
            providers_.push_back(std::move(provider));
    }

    void log(const Event& event) const
    {
        const QString name = event.name();
        const QVariantMap parameters = event.parameters();
        for (const auto& provider : providers_)
            provider->logEvent(name, parameters);
    }

    int providerCount() const { return static_cast<int>(providers_.size()); }

private:
    std::vector<std::shared_ptr<AnalyticsProvider>> providers_;
};
