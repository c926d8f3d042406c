#pragma once

#include "platform/MainScheduler.h"
#include "platform/Observable.h"

#include <memory>
#include <vector>

// A current value plus its change stream: a new subscriber receives the current
// value at once, then every value set afterwards (equal ones included; add
// distinctUntilChanged() to skip those). Delivery is synchronous inside
// setValue() on the main thread; a value set on another thread is handed to the
// main thread and set there.
template <typename T> class ObservableValue {
public:
    using Observer = typename Observable<T>::Observer;

    explicit ObservableValue(T initial = T())
        : core_(std::make_shared<Core>())
    {
        core_->value = std::move(initial);
    }
    ObservableValue(const ObservableValue&) = delete;
    ObservableValue& operator=(const ObservableValue&) = delete;

    const T& value() const { return core_->value; }

    void setValue(T value)
    {
        if (!MainScheduler::isMainThread()) {
            MainScheduler::runOnMainThread([weak = std::weak_ptr<Core>(core_), value = std::move(value)] {
                if (auto core = weak.lock())
                    deliver(core, value);
            });
            return;
        }
        deliver(core_, std::move(value));
    }

    Observable<T> asObservable() const
    {
        std::shared_ptr<Core> core = core_;
        return Observable<T>([core](Observer observer) {
            auto subscriber = std::make_shared<Subscriber>(Subscriber { std::move(observer), true });
            core->subscribers.push_back(subscriber);
            const T current = core->value;
            subscriber->observer(current);
            return Disposable([weak = std::weak_ptr<Core>(core), subscriber] {
                subscriber->active = false;
                if (auto alive = weak.lock())
                    std::erase(alive->subscribers, subscriber);
            });
        });
    }

    Disposable subscribe(Observer observer) const { return asObservable().subscribe(std::move(observer)); }
    int subscriberCount() const { return static_cast<int>(core_->subscribers.size()); }

private:
    struct Subscriber {
        Observer observer;
        bool active;
    };
    struct Core {
        T value;
        std::vector<std::shared_ptr<Subscriber>> subscribers;
    };

    static void deliver(const std::shared_ptr<Core>& core, T value)
    {
        core->value = value;
        // Subscribers may subscribe, dispose or set a new value while being called.
        const std::vector<std::shared_ptr<Subscriber>> subscribers = core->subscribers;
        for (const auto& subscriber : subscribers) {
            if (subscriber->active)
                subscriber->observer(value);
        }
    }

    std::shared_ptr<Core> core_;
};
