#pragma once

#include "platform/SceneRequest.h"

#include <functional>
#include <vector>

// What the window scene tells its delegate: a quick action, a continued voice request or
// opened files, each arriving while the application runs.
class WindowSceneDelegate {
public:
    virtual ~WindowSceneDelegate() = default;
    // `completion` receives whether the action was handled.
    virtual void performActionForShortcutItem(const ShortcutItem& item, const std::function<void(bool)>& completion)
        = 0;
    virtual void continueUserActivity(const UserActivity& activity) = 0;
    virtual void openURLContexts(const std::vector<OpenURLContext>& contexts) = 0;
};

// The application's one window scene. Its connection options are the requests of this
// start's own command line; requests of later starts arrive through deliver() and go to
// the delegate, one opened file per call.
//
// Main thread only.
class WindowScene {
public:
    // The configuration every scene connects with.
    static inline const char* const configurationName = "Default Configuration";

    explicit WindowScene(std::vector<SceneRequest> connectionOptions = {})
        : connectionOptions_(std::move(connectionOptions))
    {
    }

    const std::vector<SceneRequest>& connectionOptions() const { return connectionOptions_; }
    // The first quick action among the connection options, if any.
    const ShortcutItem* shortcutItem() const;

    void setDelegate(WindowSceneDelegate* delegate) { delegate_ = delegate; }
    WindowSceneDelegate* delegate() const { return delegate_; }

    // Hands a request of a running start to the delegate (nothing without one). The
    // result of a quick action is returned; other requests return true.
    bool deliver(const SceneRequest& request);

private:
    std::vector<SceneRequest> connectionOptions_;
    WindowSceneDelegate* delegate_ = nullptr;
};
