/*
 * Maps the four waveform cases to their display names and patch symbols, and looks cases up by
 * name or position. Both string tables are indexed by the enum value, so their order must match
 * the declaration order, which allCases also lists, giving positions 0 to 3.
 */
#include "model/ToneGeneratorSounds.h"

#include "model/RawValueLookup.h"

#include <QStringList>

const QList<ToneGeneratorSounds>& ToneGeneratorSounds::allCases()
{
    static const QList<ToneGeneratorSounds> cases = { triangle, sine, square, saw };
    return cases;
}

std::optional<ToneGeneratorSounds> ToneGeneratorSounds::fromRawValue(const QString& rawValue)
{
    return caseWithRawValue(allCases(), rawValue);
}

std::optional<ToneGeneratorSounds> ToneGeneratorSounds::fromPosition(qsizetype position)
{
    return caseAtPosition(allCases(), position);
}

const QString& ToneGeneratorSounds::rawValue() const
{
    static const QStringList values = { QStringLiteral("Triangle Wave"), QStringLiteral("Sine Wave"),
        QStringLiteral("Square Wave"), QStringLiteral("Saw Wave") };
    // Example: square (2) gives "Square Wave".
    return values.at(value_);
}

const QString& ToneGeneratorSounds::waveformSymbol() const
{
    static const QStringList symbols
        = { QStringLiteral("triangle"), QStringLiteral("sine"), QStringLiteral("square"), QStringLiteral("saw") };
    return symbols.at(value_);
}
