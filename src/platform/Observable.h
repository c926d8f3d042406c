#pragma once

#include "platform/Disposable.h"
#include "platform/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// A stream of values that observers subscribe to. An Observable is a cheap
// handle: copying it shares the source. Operators build new streams on top of
// one; each subscription runs its own copy of the operator state. Everything
// runs on the main thread, synchronously inside the source's delivery, except
// what throttle() delivers from its scheduler.
template <typename T> class Observable {
public:
    using Observer = std::function<void(const T&)>;
    using SubscribeFunction = std::function<Disposable(Observer)>;

    explicit Observable(SubscribeFunction subscribe)
        : subscribe_(std::make_shared<SubscribeFunction>(std::move(subscribe)))
    {
    }

    Disposable subscribe(Observer observer) const { return (*subscribe_)(std::move(observer)); }

    // Passes a value only when it differs from the last value passed (the first always passes).
    Observable distinctUntilChanged() const
    {
        return distinctUntilChanged([](const T& a, const T& b) { return a == b; });
    }

    template <typename Equal> Observable distinctUntilChanged(Equal equal) const
    {
        Observable source = *this;
        return Observable([source, equal](Observer observer) {
            auto last = std::make_shared<std::optional<T>>();
            return source.subscribe([last, equal, observer](const T& value) {
                if (*last && equal(**last, value))
                    return;
                *last = value;
                observer(value);
            });
        });
    }

    template <typename Function>
    auto map(Function function) const -> Observable<std::decay_t<std::invoke_result_t<Function, const T&>>>
    {
        using U = std::decay_t<std::invoke_result_t<Function, const T&>>;
        Observable source = *this;
        return Observable<U>([source, function](typename Observable<U>::Observer observer) {
            return source.subscribe([function, observer](const T& value) { observer(function(value)); });
        });
    }

    template <typename Predicate> Observable filter(Predicate predicate) const
    {
        Observable source = *this;
        return Observable([source, predicate](Observer observer) {
            return source.subscribe([predicate, observer](const T& value) {
                if (predicate(value))
                    observer(value);
            });
        });
    }

    // Drops the first count values.
    Observable skip(int count) const
    {
        Observable source = *this;
        return Observable([source, count](Observer observer) {
            auto remaining = std::make_shared<int>(count);
            return source.subscribe([remaining, observer](const T& value) {
                if (*remaining > 0) {
                    --*remaining;
                    return;
                }
                observer(value);
            });
        });
    }

    // At most one value per interval. A value that arrives when the last one passed
    // at least an interval ago passes at once (leading). With latest, the newest value
    // that arrived inside the interval passes when the interval ends; without, such
    // values are dropped.
    Observable throttle(
        Scheduler::Duration interval, Scheduler& scheduler = Scheduler::main(), bool latest = true) const
    {
        Observable source = *this;
        Scheduler* clock = &scheduler;
        return Observable([source, interval, clock, latest](Observer observer) {
            struct State {
                std::optional<Scheduler::Duration> lastSent;
                std::optional<T> pending;
                Disposable timer;
                bool timerRunning = false;
            };
            auto state = std::make_shared<State>();
            std::weak_ptr<State> weakState = state;
            Disposable upstream
                = source.subscribe([state, weakState, interval, clock, latest, observer](const T& value) {
                      if (latest)
                          state->pending = value;
                      if (state->timerRunning)
                          return;
                      const Scheduler::Duration now = clock->now();
                      if (!state->lastSent || now - *state->lastSent >= interval) {
                          state->pending.reset();
                          state->lastSent = now;
                          observer(value);
                          return;
                      }
                      if (!latest)
                          return;
                      state->timerRunning = true;
                      state->timer = clock->schedule(interval - (now - *state->lastSent), [weakState, clock, observer] {
                          auto alive = weakState.lock();
                          if (!alive)
                              return;
                          alive->timerRunning = false;
                          if (!alive->pending)
                              return;
                          T value = std::move(*alive->pending);
                          alive->pending.reset();
                          alive->lastSent = clock->now();
                          observer(value);
                      });
                  });
            return Disposable([upstream, state] {
                upstream.dispose();
                state->timer.dispose();
                state->pending.reset();
            });
        });
    }

private:
    std::shared_ptr<SubscribeFunction> subscribe_;
};
