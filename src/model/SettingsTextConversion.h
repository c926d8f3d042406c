#pragma once

#include <QString>
#include <optional>

// Strict conversions of stored texts (older settings file, keychain items).
class SettingsTextConversion {
public:
    // The whole text must be an optional "+" or "-" followed by decimal digits
    // only, and the number must fit an int; anything else gives nothing.
    static std::optional<int> integer(const QString& text);
    // The whole text must be a finite floating-point number (an optional sign,
    // digits with an optional fraction and exponent); no white space.
    static std::optional<float> real(const QString& text);
    // Foundation's rule: after leading white space, an optional sign and leading
    // zeros, true when the text begins with "Y", "y", "T", "t" or a digit 1 to 9.
    static bool boolean(const QString& text);
};
