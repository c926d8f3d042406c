/*
 * Holds the built-in temperaments' offset tables and turns them into Temperament values, positions
 * and picker groups. The rows table is indexed by the Temperaments enum, and the static_assert
 * ties the two in length. builtIns builds one shared list from the table on first use, and
 * temperament() copies entries out of it. temperamentGroups is also built once, looking each case
 * up through temperament(), and temperamentGroupHeaders gives one header per group in the same
 * order.
 */
#include "model/Temperaments.h"

#include "model/RawValueLookup.h"

namespace {

// One built-in: display name, source name, and twelve offsets in cents with C first.
struct Row {
    const char* name;
    const char* filename;
    double offsets[12];
};

// Exact published decimal constants, C to B; not derived from ratios.
constexpr Row rows[] = {
    { "Equal Temperament", "Equal Temperament", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "Pythagorean", "Pythagorean", { 0, -9.77, 3.91, -5.865, 7.82, -1.955, 11.73, 1.955, -7.8, 5.865, -3.91, 9.775 } },
    { "Just / Pure", "Just / Pure",
        { 0, 11.6, 3.91, 15.641, -13.686, -1.955, -9.777, 1.955, 13.6, -15.641, -3.91, -11.731 } },
    { "Pythagorean Just", "Pythagorean Just",
        { 0, 13.7, 3.91, -5.9, 7.82, -1.955, 11.7, 1.955, -7.8, 5.865, -3.91, 9.775 } },
    { "Perfect 5ths", "Perfect 5ths", { 0, 0, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "Meantone 1/3 Comma", "Meantone 1/3 Comma",
        { 0, -36.9, -10.5, 15.8, -22, 5.3, -31.6, -5.3, -42.1, -15.8, 10.6, -26.3 } },
    { "Meantone 1/4 Comma", "Meantone 1/4 Comma",
        { 0, -24, -6.8, 10.3, -13.7, 3.4, -20.5, -3.2, -27.4, -10.3, 6.8, -17.1 } },
    { "1/6 SC - Attenuated", "1/6 SC - Attenuated", { 0, 8.2, -3.1, 5, -6.4, 1.7, 9.8, -1.6, 6.6, -4.8, 3.3, -8.1 } },
    { "Almost-equal", "Almost-equal", { 0.8, -1, 0.1, 0, -0.2, 1.1, -0.8, 0.6, -0.5, 0, 0.6, -0.5 } },
    { "Barnes' Bach", "Barnes' Bach", { 0, -5.9, -3.9, -2, -7.8, 2, -7.85, -2, -3.85, -5.85, 0, -5.95 } },
    { "Kellner's Bach", "Kellner's Bach", { 0, -10, -5.6, -6, -11.2, -2, -12, -2.8, -8, -8.4, -4, -9.2 } },
    { "Kirnberger III", "Kirnberger III", { 0, -10, -7, -6, -14, -2, -10, -3.45, -8, -10.5, -4, -12 } },
    { "Shifted Vallotti/Young's Well", "Shifted Vallotti/Young",
        { 0, -6, -4.2, -2.2, -8.3, -0.1, -8.1, -2.1, -4.2, -6.2, -0.2, -8.2 } },
    { "Vallotti", "Vallotti", { -6, -4, -2, -8, 2, -8, -2, -4, -6, 0, -10, 0 } },
    { "Werckmeister III", "Werckmeister III",
        { 0, -9.77, -7.82, -5.86, -9.77, -1.95, -11.7, -3.91, -7.82, -11.7, -3.91, -7.82 } },
    { "Werckmeister IV", "Werckmeister IV", { 0, -14.2, -4.7, -5, -6.5, -2, -9.8, -6.7, -12.3, -8.4, 3.85, -11.7 } },
    { "Werckmeister V", "Werckmeister V", { 0, -4, 4, 0, -4, 4, 0, 2, -8, 0, 2, -2 } },
    { "Rousseau II", "Rousseau II", { 0, -18.3, -7, -12.8, -14, -2, -19, -4, -16, -10, -6.2, -17 } },
};
// The row count must equal the enum's case count, so every Value indexes a row; the rows must
// still follow declaration order, which this does not check.
static_assert(std::size(rows) == Temperaments::ROUSSEAU_II + 1);

// Built once; every Temperament value of a built-in shares these lists.
const QList<Temperament>& builtIns()
{
    // A function-local static is initialised once, on the first call.
    static const QList<Temperament> table = [] {
        QList<Temperament> list;
        for (const Row& row : rows) {
            // Copies the twelve doubles into a list; built-ins are never custom.
            list.append(Temperament(QString::fromUtf8(row.name), QString::fromUtf8(row.filename), false,
                QList<double>(std::begin(row.offsets), std::end(row.offsets))));
        }
        return list;
    }();
    return table;
}

} // namespace

const QList<Temperaments>& Temperaments::allCases()
{
    // The count passed is ROUSSEAU_II + 1, 18, the same bound the static_assert uses.
    static const QList<Temperaments> cases = enumerateCases<Temperaments>(ROUSSEAU_II + 1);
    return cases;
}

std::optional<Temperaments> Temperaments::fromPosition(qsizetype position)
{
    return caseAtPosition(allCases(), position);
}

// Indexes by value_, relying on the rows following enum order; e.g. JUST (2) returns the "Just /
// Pure" row.
Temperament Temperaments::temperament() const { return builtIns().at(value_); }

const QList<QList<Temperament>>& temperamentGroups()
{
    static const QList<QList<Temperament>> groups = [] {
        using T = Temperaments;
        // Group order must match temperamentGroupHeaders. The five groups hold 1 + 4 + 3 + 9 + 1 =
        // 18 cases, each case exactly once. MINOR_THIRDS and ARON are the 1/3 and 1/4 comma
        // meantones.
        const QList<QList<Temperaments>> cases = {
            { T::EQUAL },
            { T::JUST, T::PYTHAGOREAN, T::PERFECT, T::PYTHAGOREANJUST },
            { T::MINOR_THIRDS, T::ARON, T::ATTENUATED },
            { T::ALMOST_EQUAL, T::BARNES_BACH, T::KELLNERS_BACH, T::KIRNBERGER_III, T::SHIFTED_VALLOTTI_YOUNG,
                T::VALLOTTI, T::WERCKMEISTER_III, T::WERCKMEISTER_IV, T::WERCKMEISTER_V },
            { T::ROUSSEAU_II },
        };
        QList<QList<Temperament>> result;
        for (const QList<Temperaments>& group : cases) {
            QList<Temperament> temperaments;
            // Each entry is a fresh Temperament whose offsets list shares builtIns' data through
            // Qt's implicit sharing.
            for (Temperaments t : group)
                temperaments.append(t.temperament());
            result.append(temperaments);
        }
        return result;
    }();
    return groups;
}

const QStringList& temperamentGroupHeaders()
{
    // Header i labels temperamentGroups()[i], and its leading digit is that index.
    static const QStringList headers = {
        QStringLiteral("0 - Equal Temperament"),
        QStringLiteral("1 - Pythagorean/Just/Perfect"),
        QStringLiteral("2 - Meantone"),
        QStringLiteral("3 - Well Tempered"),
        QStringLiteral("4 - French"),
    };
    return headers;
}
