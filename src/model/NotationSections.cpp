/*
 * Gives each notation-picker group its title, its label and the raw values of its notations. The
 * table is indexed by the enum value, so its rows must follow english, numbers, solfege, european,
 * indian. Notation::section() searches these lists for a notation's raw value text, so the strings
 * must match Notation's raw values exactly.
 */
#include "model/NotationSections.h"

#include "model/RawValueLookup.h"

namespace {

// One picker group: the title shown and its notations' raw values.
struct Section {
    QString title;
    QStringList notations;
};

const QList<Section>& sections()
{
    // Row order is enum order; a row's notation strings are compared with Notation raw values.
    static const QList<Section> table = {
        { QStringLiteral("English"),
            { QStringLiteral("English"), QStringLiteral("English (♯)"), QStringLiteral("English (♭)") } },
        { QStringLiteral("Numbers"), { QStringLiteral("Numbers") } },
        { QStringLiteral("Solfège"),
            { QStringLiteral("French (♯)"), QStringLiteral("French (♭)"), QStringLiteral("Fixed Do Solfège (♯)"),
                QStringLiteral("Fixed Do Solfège (♭)"), QStringLiteral("Moveable Do Solfège Ascending"),
                QStringLiteral("Moveable Do Solfège Descending") } },
        { QStringLiteral("Northern European"),
            { QStringLiteral("Northern Eurpoean (-es)"), QStringLiteral("Northern Eurpoean (-is)"),
                QStringLiteral("Northern European") } },
        { QStringLiteral("Indian"), { QStringLiteral("Carnatic"), QStringLiteral("Hindustani") } },
    };
    return table;
}

} // namespace

const QList<NotationSections>& NotationSections::allCases()
{
    // Same order as the enum and the table.
    static const QList<NotationSections> cases = { english, numbers, solfege, european, indian };
    return cases;
}

std::optional<NotationSections> NotationSections::fromRawValue(int rawValue)
{
    // Looks up by the integer raw value.
    return caseWithRawValue(allCases(), rawValue);
}

const QString& NotationSections::title() const { return sections().at(value_).title; }

// solfege (2) gives "2 - Solfège".
QString NotationSections::pickerLabel() const { return QString::number(rawValue()) + QStringLiteral(" - ") + title(); }

// Picker order here may differ from Notation's enum order.
const QStringList& NotationSections::notations() const { return sections().at(value_).notations; }
