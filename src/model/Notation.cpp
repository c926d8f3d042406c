/*
 * Turns each notation into its stored text, its scale and its picker section. Text and scale are
 * found by indexing with the enum value, so both tables must keep enum order. The section is found
 * by searching the section lists for the raw value text.
 */
#include "model/Notation.h"

#include "model/NotationSections.h"
#include "model/RawValueLookup.h"
#include "model/Scale.h"

namespace {

const QStringList& rawValues()
{
    // Indexed by value_: Numbers (3) gives "Numbers".
    static const QStringList values = {
        QStringLiteral("English"),
        QStringLiteral("English (♯)"),
        QStringLiteral("English (♭)"),
        QStringLiteral("Numbers"),
        QStringLiteral("French (♯)"),
        QStringLiteral("French (♭)"),
        QStringLiteral("Fixed Do Solfège (♯)"),
        QStringLiteral("Fixed Do Solfège (♭)"),
        QStringLiteral("Moveable Do Solfège Ascending"),
        QStringLiteral("Moveable Do Solfège Descending"),
        QStringLiteral("Northern Eurpoean (-es)"),
        QStringLiteral("Northern Eurpoean (-is)"),
        QStringLiteral("Northern European"),
        QStringLiteral("Carnatic"),
        QStringLiteral("Hindustani"),
    };
    return values;
}

} // namespace

const QList<Notation>& Notation::allCases()
{
    // Hindustani is the last value, so Hindustani + 1 is the number of values; a value appended
    // after it must move this bound.
    static const QList<Notation> cases = enumerateCases<Notation>(Hindustani + 1);
    return cases;
}

std::optional<Notation> Notation::fromRawValue(const QString& rawValue)
{
    return caseWithRawValue(allCases(), rawValue);
}

std::optional<Notation> Notation::fromPosition(qsizetype position) { return caseAtPosition(allCases(), position); }

const QString& Notation::rawValue() const { return rawValues().at(value_); }

// Same index as rawValues(), so scales() must list one scale per notation in enum order.
const Scale& Notation::scale() const { return scales().at(value_); }

// Matches by text, so each section's list must use these exact strings, spelling included.
// Example: French_Flat gives "French (♭)", found in the solfege section.
NotationSections Notation::section() const
{
    for (NotationSections section : NotationSections::allCases()) {
        if (section.notations().contains(rawValue()))
            return section;
    }
    Q_UNREACHABLE(); // every notation is listed in one section
}

std::optional<Notation> Notation::fromJson(const QJsonValue& json)
{
    // Only text is read here; a number in the JSON gives none rather than a notation by position.
    if (!json.isString())
        return std::nullopt;
    return fromRawValue(json.toString());
}
