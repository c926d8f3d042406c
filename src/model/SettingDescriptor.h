#pragma once

#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

// The values a setting can take, both ends included.
template <typename T> struct SettingRange {
    T minimum;
    T maximum;
};

// One stored setting: the key it is stored under, the value it takes when nothing usable
// is stored (and after a reset), whether the sound engine hears it, and the range its
// screens offer. Which receiver hears it, and within which range, is the audio side's
// business (PatchSettings).
template <typename T> struct SettingDescriptor {
    const QString& key;
    T fallback;
    bool patch = false;
    std::optional<SettingRange<T>> range = std::nullopt;

    // A value read from a file, brought into the range (a value that is no number at all
    // is the fallback); a setting without a range takes it as it is.
    T bounded(T value) const
    {
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value))
                return fallback;
        }
        if constexpr (std::is_arithmetic_v<T>) {
            if (range)
                return std::clamp(value, range->minimum, range->maximum);
        }
        return value;
    }
};
