#pragma once

#include "model/DatabaseNotifier.h"

#include <utility>

// Keeps one observer registered for as long as it lives.
class DatabaseObservation {
public:
    DatabaseObservation() = default;
    explicit DatabaseObservation(quint64 token)
        : m_token(token)
    {
    }
    DatabaseObservation(DatabaseObservation&& other) noexcept
        : m_token(std::exchange(other.m_token, 0))
    {
    }
    DatabaseObservation& operator=(DatabaseObservation&& other) noexcept
    {
        if (this != &other) {
            invalidate();
            m_token = std::exchange(other.m_token, 0);
        }
        return *this;
    }
    DatabaseObservation(const DatabaseObservation&) = delete;
    DatabaseObservation& operator=(const DatabaseObservation&) = delete;
    ~DatabaseObservation() { invalidate(); }

    void invalidate()
    {
        if (m_token)
            DatabaseNotifier::shared().remove(std::exchange(m_token, 0));
    }

private:
    quint64 m_token = 0;
};
