#pragma once

#include <QJsonValue>
#include <optional>

// A JSON number that is a whole number within the range of int; anything else gives none
// (so 3.5, "3" and 1e12 do not pass as integers).
std::optional<int> jsonInteger(const QJsonValue& json);
// A JSON number; anything else gives none.
std::optional<double> jsonNumber(const QJsonValue& json);
