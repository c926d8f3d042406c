/*
 * Owns one notifier registration by its token and removes it when destroyed or invalidated. A
 * token of 0 holds nothing; moving passes the token on and leaves 0 behind.
 */
#pragma once

#include "model/DatabaseNotifier.h"

#include <utility>

// Keeps one observer registered for as long as it lives.
class DatabaseObservation {
public:
    DatabaseObservation() = default;
    explicit DatabaseObservation(quint64 token)
        : token_(token)
    {
    }
    DatabaseObservation(DatabaseObservation&& other) noexcept
        : token_(std::exchange(other.token_, 0))
    {
    }
    DatabaseObservation& operator=(DatabaseObservation&& other) noexcept
    {
        if (this != &other) {
            // The registration already held is removed first, so assigning over a live observation
            // does not leave it registered.
            invalidate();
            token_ = std::exchange(other.token_, 0);
        }
        return *this;
    }
    DatabaseObservation(const DatabaseObservation&) = delete;
    DatabaseObservation& operator=(const DatabaseObservation&) = delete;
    ~DatabaseObservation() { invalidate(); }

    void invalidate()
    {
        // The token is zeroed before removal, so a second call does nothing.
        if (token_)
            DatabaseNotifier::shared().remove(std::exchange(token_, 0));
    }

private:
    quint64 token_ = 0;
};
