#pragma once

#include "platform/AnalyticsProvider.h"

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

// Records analytics events and user properties. install() adds it to the
// process's AnalyticsClient; it is removed again when the returned handle goes.
class RecordingAnalyticsProvider : public AnalyticsProvider {
public:
    struct Event {
        QString name;
        QVariantMap parameters;
    };
    struct UserProperty {
        QString name;
        QString value;
    };

    // Adds a new recorder to AnalyticsClient::shared() for the life of the handle.
    static std::shared_ptr<RecordingAnalyticsProvider> install();
    ~RecordingAnalyticsProvider() override = default;

    void logEvent(const QString& name, const QVariantMap& parameters) override;
    void setUserProperty(const QString& value, const QString& name) override;

    std::vector<Event> events;
    std::vector<UserProperty> userProperties;

    // The last value set for a property, or nothing.
    std::optional<QString> lastUserProperty(const QString& name) const;
    int userPropertyCount(const QString& name) const;
    void clear();
};
