/*
 * Records events and user properties in plain vectors. install registers a recorder with the
 * shared client through a pointer that owns nothing, and gives the test the owning handle, whose
 * deleter unregisters the recorder before deleting it.
 */
#include "support/RecordingAnalyticsProvider.h"

#include "platform/AnalyticsClient.h"

std::shared_ptr<RecordingAnalyticsProvider> RecordingAnalyticsProvider::install()
{
    auto* recorder = new RecordingAnalyticsProvider();
    // The client holds a non-owning alias; the handle's deleter takes it out again.
    AnalyticsClient::shared().addProvider(std::shared_ptr<AnalyticsProvider>(std::shared_ptr<void>(), recorder));
    // removeProvider runs before delete, so the client's alias is taken out before the recorder is
    // freed.
    return std::shared_ptr<RecordingAnalyticsProvider>(recorder, [](RecordingAnalyticsProvider* provider) {
        AnalyticsClient::shared().removeProvider(provider);
        delete provider;
    });
}

void RecordingAnalyticsProvider::logEvent(const QString& name, const QVariantMap& parameters)
{
    events.push_back(Event { name, parameters });
}

void RecordingAnalyticsProvider::setUserProperty(const QString& value, const QString& name)
{
    // The arguments arrive as value then name, and are stored as name then value.
    userProperties.push_back(UserProperty { name, value });
}

std::optional<QString> RecordingAnalyticsProvider::lastUserProperty(const QString& name) const
{
    // The search runs from the newest entry, so a property set twice returns its later value.
    for (auto it = userProperties.rbegin(); it != userProperties.rend(); ++it) {
        if (it->name == name)
            return it->value;
    }
    return std::nullopt;
}

int RecordingAnalyticsProvider::userPropertyCount(const QString& name) const
{
    int count = 0;
    for (const UserProperty& property : userProperties)
        count += property.name == name ? 1 : 0;
    return count;
}

void RecordingAnalyticsProvider::clear()
{
    events.clear();
    userProperties.clear();
}
