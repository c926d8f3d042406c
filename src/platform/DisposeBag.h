#pragma once

#include "platform/Disposable.h"

#include <vector>

// Owns subscriptions and disposes them all when it is destroyed (or emptied), so
// that a subscriber's subscriptions live exactly as long as the subscriber.
class DisposeBag {
public:
    DisposeBag() = default;
    ~DisposeBag();
    DisposeBag(const DisposeBag&) = delete;
    DisposeBag& operator=(const DisposeBag&) = delete;

    void insert(const Disposable& disposable);
    // Disposes everything held so far; the bag can be used again afterwards.
    void disposeAll();
    bool isEmpty() const { return items_.empty(); }

private:
    std::vector<Disposable> items_;
};
