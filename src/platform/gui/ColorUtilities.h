#pragma once

#include <QColor>
#include <QString>
#include <optional>

// The beat-flash colour: each of red, green and blue becomes
// alpha × c + floor(1 − alpha) × c + amount, alpha becomes 1. Components are not
// clamped (the result may be an extended-range colour). Nothing for an invalid colour.
std::optional<QColor> lightenedColor(const QColor& color, double amount);

// A colour from six hexadecimal digits ("#21CE98", " 21ce98 "): white space at
// both ends and one leading "#" are dropped; exactly six characters must remain.
std::optional<QColor> colorFromHex(const QString& text);
