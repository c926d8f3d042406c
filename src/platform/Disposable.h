#pragma once

#include <functional>
#include <memory>

class DisposeBag;

// Ends a subscription (or cancels a scheduled action) when disposed. Copies share
// one state, so disposing any copy disposes all; the action runs at most once.
// Dropping a Disposable does not dispose it: keep it, or put it in a DisposeBag.
class Disposable {
public:
    Disposable() = default;
    explicit Disposable(std::function<void()> action);

    void dispose() const;
    bool isDisposed() const;
    // Hands the subscription to a bag, which disposes it when the bag goes.
    void disposed(DisposeBag& bag) const;

private:
    struct State {
        std::function<void()> action;
        bool disposed = false;
    };
    std::shared_ptr<State> state_;
};
