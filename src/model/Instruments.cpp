/*
 * Builds the instrument presets from one constant table, indexed by the Instruments enum. On first
 * use the table is converted once into a list of Instrument values, and instrument() copies the
 * row at the case's position. allCases and fromPosition work by that same position. The
 * static_assert ties the table's length to the enum, so a case without a row, or a row without a
 * case, stops the build.
 */
#include "model/Instruments.h"

#include "model/RawValueLookup.h"

namespace {

// A plain row that can be constexpr, which Instrument with its QString cannot be. presetTable
// turns the rows into Instrument values.
struct Preset {
    const char* name;
    int transposition;
    InstrumentType::Value type;
    ClefType::Value clef;
};

// One row per case, in declaration order. The three clarinets share one name; the cello
// reads treble.
constexpr Preset presets[] = {
    { "Concert Instrument", 0, InstrumentType::Other, ClefType::Treble },
    { "Voice", 0, InstrumentType::Other, ClefType::Treble },
    { "Flute", 0, InstrumentType::Woodwind, ClefType::Treble },
    { "Alto Flute", -5, InstrumentType::Woodwind, ClefType::Treble },
    { "Piccolo", 0, InstrumentType::Woodwind, ClefType::Treble },
    { "Recorder", 0, InstrumentType::Woodwind, ClefType::Treble },
    { "Clarinet", 3, InstrumentType::Woodwind, ClefType::Treble },
    { "Clarinet", -2, InstrumentType::Woodwind, ClefType::Treble },
    { "Clarinet", -3, InstrumentType::Woodwind, ClefType::Treble },
    { "Bass Clarinet", -2, InstrumentType::Woodwind, ClefType::Bass },
    { "Oboe", 0, InstrumentType::Woodwind, ClefType::Treble },
    { "English Horn", -7, InstrumentType::Woodwind, ClefType::Treble },
    { "Soprano Sax", -2, InstrumentType::Woodwind, ClefType::Treble },
    { "Alto Sax", -9, InstrumentType::Woodwind, ClefType::Treble },
    { "Tenor Sax", -2, InstrumentType::Woodwind, ClefType::Treble },
    { "Baritone Sax", -9, InstrumentType::Woodwind, ClefType::Treble },
    { "Bassoon", 0, InstrumentType::Woodwind, ClefType::Bass },
    { "Contrabassoon", 0, InstrumentType::Woodwind, ClefType::Bass },
    { "Bagpipes", 0, InstrumentType::Woodwind, ClefType::Treble },
    { "Trumpet", -2, InstrumentType::Brass, ClefType::Treble },
    { "French Horn", -7, InstrumentType::Brass, ClefType::Treble },
    { "Baritone", 0, InstrumentType::Brass, ClefType::Bass },
    { "Euphonium", 0, InstrumentType::Brass, ClefType::Bass },
    { "Trombone", 0, InstrumentType::Brass, ClefType::Bass },
    { "Bass Trombone", 0, InstrumentType::Brass, ClefType::Bass },
    { "Tuba", 0, InstrumentType::Brass, ClefType::Bass },
    { "Violin", 0, InstrumentType::Strings, ClefType::Treble },
    { "Viola", 0, InstrumentType::Strings, ClefType::AltoTreble },
    { "Cello", 0, InstrumentType::Strings, ClefType::Treble },
    { "String Bass", 0, InstrumentType::Strings, ClefType::Bass },
    { "Harp", 0, InstrumentType::Strings, ClefType::GrandStaff },
    { "Guitar", 0, InstrumentType::Strings, ClefType::Treble },
    { "Ukelele", 0, InstrumentType::Strings, ClefType::Treble },
    { "Banjo", 0, InstrumentType::Strings, ClefType::Treble },
    { "Mandolin", 0, InstrumentType::Strings, ClefType::Treble },
    { "Bells", 0, InstrumentType::Percussion, ClefType::Treble },
    { "Marimba", 0, InstrumentType::Percussion, ClefType::Treble },
    { "Vibraphone", 0, InstrumentType::Percussion, ClefType::Treble },
    { "Timpani", 0, InstrumentType::Percussion, ClefType::Bass },
    { "Glockenspiel", 0, InstrumentType::Percussion, ClefType::Treble },
    { "Xylophone", 0, InstrumentType::Percussion, ClefType::Treble },
    { "Piano", 0, InstrumentType::Percussion, ClefType::GrandStaff },
};
static_assert(std::size(presets) == Instruments::Piano + 1);

const QList<Instrument>& presetTable()
{
    // A function-local static is built on the first call and then kept. C++ makes its
    // initialisation thread-safe.
    static const QList<Instrument> table = [] {
        QList<Instrument> list;
        for (const Preset& p : presets)
            list.append(Instrument { QString::fromUtf8(p.name), p.transposition, p.type, p.clef });
        return list;
    }();
    return table;
}

} // namespace

const QList<Instruments>& Instruments::allCases()
{
    // Piano is the last case, so Piano + 1 is the number of cases.
    static const QList<Instruments> cases = enumerateCases<Instruments>(Piano + 1);
    return cases;
}

std::optional<Instruments> Instruments::fromPosition(qsizetype position)
{
    return caseAtPosition(allCases(), position);
}

// value_ indexes the table directly, which works only because the rows follow the enum's order.
// For example, BFlatClarinet, at position 7, reads the second "Clarinet" row, whose transposition
// is -2.
Instrument Instruments::instrument() const { return presetTable().at(value_); }
