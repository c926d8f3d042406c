/*
 * Builds, once, the table of note names for every notation: one Scale per Notation case, each
 * holding twelve notes by pitch class with an enharmonic spelling. The table is indexed by
 * notation position, so the lists in buildNoteLists must follow the order of Notation::allCases.
 * pitchClass folds any MIDI note, negative ones included, into 0 to 11, and note() applies it
 * before the lookup.
 */
#include "model/Scale.h"

#include "model/Notation.h"

namespace {

using Names = std::initializer_list<std::pair<const char*, const char*>>;

// Each pair is a name and its enharmonic equivalent; fromUtf8 is needed because the sharp and flat
// signs are not ASCII.
QList<Note> notesOf(Names names)
{
    QList<Note> notes;
    notes.reserve(Scale::pitchClassCount);
    for (const auto& [name, equivalent] : names)
        notes.append(Note { QString::fromUtf8(name), QString::fromUtf8(equivalent) });
    return notes;
}

// Position i of the returned list serves the notation at position i, so the thirteen lists here
// plus the two Indian ones must keep that order and number at least as many as Notation has cases,
// or lists.at fails.
QList<QList<Note>> buildNoteLists()
{
    // Irregular entries are deliberate: plain English mixes spellings, French (♭) pairs Mi
    // with Mi, Northern European names 10 B and 11 H.
    QList<QList<Note>> lists = {
        notesOf({ { "C", "B♯" }, { "C♯", "D♭" }, { "D", "D" }, { "E♭", "D♯" }, { "E", "F♭" }, { "F", "E♯" },
            { "F♯", "G♭" }, { "G", "G" }, { "A♭", "G♯" }, { "A", "A" }, { "B♭", "A♯" }, { "B", "C♭" } }),
        notesOf({ { "C", "B♯" }, { "C♯", "D♭" }, { "D", "D" }, { "D♯", "E♭" }, { "E", "F♭" }, { "F", "E♯" },
            { "F♯", "G♭" }, { "G", "G" }, { "G♯", "A♭" }, { "A", "A" }, { "A♯", "B♭" }, { "B", "C♭" } }),
        notesOf({ { "C", "B♯" }, { "D♭", "C♯" }, { "D", "D" }, { "E♭", "D♯" }, { "E", "F♭" }, { "F", "E♯" },
            { "G♭", "F♯" }, { "G", "G" }, { "A♭", "G♯" }, { "A", "A" }, { "B♭", "A♯" }, { "B", "C♭" } }),
        notesOf({ { "1", "7♯" }, { "1♯", "2♭" }, { "2", "2" }, { "3♭", "2♯" }, { "3", "4♭" }, { "4", "3♯" },
            { "4♯", "5♭" }, { "5", "5" }, { "6♭", "5♯" }, { "6", "6" }, { "7♭", "6♯" }, { "7", "1♭" } }),
        notesOf({ { "Ut", "Si♯" }, { "Ut♯", "Re♭" }, { "Re", "Re" }, { "Re♯", "Mi♭" }, { "Mi", "Fa♭" }, { "Fa", "Mi♯" },
            { "Fa♯", "Sol♭" }, { "Sol", "Sol" }, { "Sol♯", "La♭" }, { "La", "La" }, { "La♯", "Si♭" },
            { "Si", "Ut♭" } }),
        notesOf({ { "Ut", "Si♯" }, { "Re♭", "Ut♯" }, { "Re", "Re" }, { "Mi♭", "Re♯" }, { "Mi", "Mi" }, { "Fa", "Mi♯" },
            { "Sol♭", "Fa♯" }, { "Sol", "Sol" }, { "La♭", "Sol♯" }, { "La", "La" }, { "Si♭", "La♯" },
            { "Si", "Ut♭" } }),
        notesOf({ { "Do", "Si♯" }, { "Do♯", "Re♭" }, { "Re", "Re" }, { "Re♯", "Mi♭" }, { "Mi", "Fa♭" }, { "Fa", "Mi♯" },
            { "Fa♯", "Sol♭" }, { "Sol", "Sol" }, { "Sol♯", "La♭" }, { "La", "La" }, { "La♯", "Si♭" },
            { "Si", "Do♭" } }),
        notesOf({ { "Do", "Si♯" }, { "Re♭", "Do♯" }, { "Re", "Re" }, { "Mi♭", "Re♯" }, { "Mi", "Fa♭" }, { "Fa", "Mi♯" },
            { "Sol♭", "Fa♯" }, { "Sol", "Sol" }, { "La♭", "Sol♯" }, { "La", "La" }, { "Si♭", "La♯" },
            { "Si", "Do♭" } }),
        notesOf({ { "Do", "Do" }, { "Di", "Ra" }, { "Re", "Re" }, { "Ri", "Me" }, { "Mi", "Mi" }, { "Fa", "Fa" },
            { "Fi", "Se" }, { "Sol", "Sol" }, { "Si", "Le" }, { "La", "La" }, { "Li", "Te" }, { "Ti", "Ti" } }),
        notesOf({ { "Do", "Do" }, { "Ra", "Di" }, { "Re", "Re" }, { "Me", "Ri" }, { "Mi", "Mi" }, { "Fa", "Fa" },
            { "Se", "Fi" }, { "Sol", "Sol" }, { "Le", "Si" }, { "La", "La" }, { "Te", "Li" }, { "Ti", "Ti" } }),
        notesOf({ { "C", "His" }, { "Cis", "Des" }, { "D", "D" }, { "Dis", "Es" }, { "E", "Fes" }, { "F", "Eis" },
            { "Fis", "Ges" }, { "G", "G" }, { "Gis", "As" }, { "A", "A" }, { "Ais", "B" }, { "H", "Ces" } }),
        notesOf({ { "C", "His" }, { "Des", "Cis" }, { "D", "D" }, { "Es", "Dis" }, { "E", "Fes" }, { "F", "Eis" },
            { "Ges", "Fis" }, { "G", "G" }, { "As", "Gis" }, { "A", "A" }, { "B", "Ais" }, { "H", "Ces" } }),
        notesOf({ { "C", "B♯" }, { "C♯", "D♭" }, { "D", "D" }, { "E♭", "D♯" }, { "E", "E" }, { "F", "E♯" },
            { "F♯", "G♭" }, { "G", "G" }, { "A♭", "G♯" }, { "A", "A" }, { "B", "A♯" }, { "H", "H" } }),
    };
    // Carnatic and Hindustani share the Indian names, with no enharmonic spellings.
    const Names indian = { { "S", "" }, { "r", "" }, { "R", "" }, { "g", "" }, { "G", "" }, { "m", "" }, { "M", "" },
        { "P", "" }, { "d", "" }, { "D", "" }, { "n", "" }, { "N", "" } };
    // The same names are appended twice so the Carnatic and Hindustani positions each get their
    // own list; their equivalents are left empty.
    lists.append(notesOf(indian));
    lists.append(notesOf(indian));
    return lists;
}

QList<Scale> buildScales()
{
    const QList<QList<Note>> lists = buildNoteLists();
    QList<Scale> result;
    // The notation's position picks its list, and its raw value becomes the scale's name.
    for (Notation notation : Notation::allCases())
        result.append(Scale { notation.rawValue(), lists.at(notation.position()) });
    return result;
}

} // namespace

const QList<Scale>& scales()
{
    // A function-local static is built on the first call only, and C++ guarantees it is
    // initialised once even when several threads call at the same time.
    static const QList<Scale> table = buildScales();
    return table;
}

int Scale::pitchClass(int midiNote)
{
    // C++ remainder keeps the sign of the dividend: -1 % 12 is -1, so adding 12 gives 11; 61 gives
    // 1 directly.
    const int p = midiNote % pitchClassCount;
    return p < 0 ? p + pitchClassCount : p;
}

// The argument is folded again, so a MIDI note works as well: note(69) reads pitch class 9, the
// "A" entry.
const Note& Scale::note(int pitchClass) const { return notes.at(Scale::pitchClass(pitchClass)); }
