#pragma once

#include "model/Notification.h"
#include "platform/Disposable.h"

#include <functional>
#include <memory>
#include <vector>

// In-process notifications by name. Observers always run on the main thread:
// a post made there calls them at once, in the order they were added; a post
// from another thread is handed to the main thread. Disposing the token that
// addObserver returns removes the observer.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    Disposable addObserver(const QString& name, Handler handler);
    void post(const QString& name, std::any object = {});
    int observerCount(const QString& name) const;

private:
    struct Observer {
        QString name;
        Handler handler;
        bool active = true;
    };
    void deliver(const Notification& notification);

    std::shared_ptr<std::vector<std::shared_ptr<Observer>>> observers_
        = std::make_shared<std::vector<std::shared_ptr<Observer>>>();
};
