#pragma once

#include "platform/SceneRequest.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

// The app-events and deep-link clients. Nothing here does attribution or sends anything
// anywhere: the installed clients do nothing, and tests install doubles to see the calls.
class AppEventsClient {
public:
    virtual ~AppEventsClient() = default;
    virtual void start(const QVariantMap& /*launchOptions*/) { }
    virtual void activateApp() { }
    virtual void openURL(const QUrl& /*url*/) { }

    static AppEventsClient& current();
    static void setCurrent(AppEventsClient* client); // nullptr: the one that does nothing
};

class DeepLinkClient {
public:
    // Parameters (absent when none), an error text and nothing for the scene.
    using Callback = std::function<void(const std::optional<QVariantMap>& parameters, const QString& error)>;

    virtual ~DeepLinkClient() = default;
    virtual void delayInitToCheckForSearchAds() { }
    virtual void initSession(const QVariantMap& /*launchOptions*/, Callback /*callback*/) { }
    virtual void continueUserActivity(const UserActivity& /*activity*/) { }
    virtual void openURLContexts(const std::vector<OpenURLContext>& /*contexts*/) { }

    static DeepLinkClient& current();
    static void setCurrent(DeepLinkClient* client);
};
