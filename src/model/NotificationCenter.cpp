/*
 * A process-wide publish and subscribe hub keyed by notification name. Posts made off the main
 * thread are sent over to it, so handlers always run there. Each observer is held in a shared list
 * through a flag; disposing clears the flag and removes it.
 */
#include "model/NotificationCenter.h"

#include "platform/MainScheduler.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Allocated and never freed, so the list outlives late disposals and queued posts.
    static NotificationCenter* instance = new NotificationCenter();
    return *instance;
}

Disposable NotificationCenter::addObserver(const QString& name, Handler handler)
{
    auto observer = std::make_shared<Observer>(Observer { name, std::move(handler), true });
    observers_->push_back(observer);
    // The weak pointer keeps a late disposal from touching a list already gone.
    return Disposable([list = std::weak_ptr(observers_), observer] {
        // Cleared first so a delivery running from an older snapshot skips this observer.
        observer->active = false;
        if (auto alive = list.lock())
            std::erase(*alive, observer);
    });
}

void NotificationCenter::post(const QString& name, std::any object)
{
    Notification notification { name, std::move(object) };
    if (MainScheduler::isMainThread()) {
        deliver(notification);
        return;
    }
    // Copies the notification into the queued call; the posting thread does not wait.
    MainScheduler::runOnMainThread([this, notification] { deliver(notification); });
}

void NotificationCenter::deliver(const Notification& notification)
{
    // Observers may be added or removed while others run.
    const auto observers = *observers_;
    for (const auto& observer : observers) {
        if (observer->active && observer->name == notification.name)
            observer->handler(notification);
    }
}

int NotificationCenter::observerCount(const QString& name) const
{
    return static_cast<int>(std::count_if(
        observers_->begin(), observers_->end(), [&name](const auto& observer) { return observer->name == name; }));
}
