/*
 * Wraps the session-list order so that it converts implicitly to and from its enum, and hashes by
 * raw value so it can key hashed containers.
 */
#pragma once

#include <QList>
#include <functional>
#include <optional>

// The order of the session list; stored as its raw integer.
class SessionsSort {
public:
    enum Value : int { date = 0, name = 1, size = 2, type = 3, score = 4 };

    constexpr SessionsSort() = default;
    constexpr SessionsSort(Value value)
        : value_(value)
    {
    }
    // The implicit conversion lets a SessionsSort be compared and switched on like the plain enum.
    constexpr operator Value() const { return value_; }

    static const QList<SessionsSort>& allCases();
    static std::optional<SessionsSort> fromRawValue(int rawValue);
    int rawValue() const { return value_; }

private:
    Value value_ = date;
};

template <> struct std::hash<SessionsSort> {
    size_t operator()(SessionsSort s) const noexcept { return std::hash<int>()(s.rawValue()); }
};
