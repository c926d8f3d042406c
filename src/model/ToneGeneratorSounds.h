#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The tone generator's waveforms. The raw value is the name shown; the settings store keeps
// the position in allCases().
class ToneGeneratorSounds {
public:
    enum Value : int { triangle, sine, square, saw };

    constexpr ToneGeneratorSounds() = default;
    constexpr ToneGeneratorSounds(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<ToneGeneratorSounds>& allCases();
    // Exact match ("Sine Wave"); any other text, letter case included, gives none.
    static std::optional<ToneGeneratorSounds> fromRawValue(const QString& rawValue);
    static std::optional<ToneGeneratorSounds> fromPosition(qsizetype position);
    const QString& rawValue() const;
    int position() const { return value_; }
    // The symbol the patch's "WaveformType" receiver takes: "triangle", "sine", "square", "saw".
    const QString& waveformSymbol() const;

private:
    Value value_ = triangle;
};

template <> struct std::hash<ToneGeneratorSounds> {
    size_t operator()(ToneGeneratorSounds s) const noexcept { return std::hash<QString>()(s.rawValue()); }
};
