/*
 * Reads numbers out of JSON values with no silent conversion. Each function first requires a JSON
 * number. The integer readers also refuse values that are infinite, not whole or out of range
 * before casting, so their casts never overflow.
 */
#include "model/JsonNumbers.h"

#include <cmath>
#include <limits>

std::optional<int> jsonInteger(const QJsonValue& json)
{
    if (!json.isDouble())
        return std::nullopt;
    const double value = json.toDouble();
    if (!std::isfinite(value) || std::trunc(value) != value || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<qint64> jsonInteger64(const QJsonValue& json)
{
    if (!json.isDouble())
        return std::nullopt;
    const double value = json.toDouble();
    // Above 2^53 a double no longer holds every integer, so a larger value may already have been
    // rounded.
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (!std::isfinite(value) || std::trunc(value) != value || value < -exactLimit || value > exactLimit)
        return std::nullopt;
    return static_cast<qint64>(value);
}

std::optional<double> jsonNumber(const QJsonValue& json)
{
    if (!json.isDouble())
        return std::nullopt;
    return json.toDouble();
}
