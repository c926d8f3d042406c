#pragma once

#include <QJsonValue>
#include <optional>

// A JSON number that is a whole number within the range of int; anything else gives none
// (so 3.5, "3" and 1e12 do not pass as integers).
std::optional<int> jsonInteger(const QJsonValue& json);
// The same over the range of 64-bit integers that a double holds exactly (±2^53).
std::optional<qint64> jsonInteger64(const QJsonValue& json);
// A JSON number; anything else gives none.
std::optional<double> jsonNumber(const QJsonValue& json);
