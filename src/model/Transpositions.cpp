/*
 * Lists the 23 transpositions, B_Pos + 1 of them, and builds a nameless instrument from one. The
 * instrument carries semitones(), e.g. A_Neg (8) gives 8 − 11 = −3.
 */
#include "model/Transpositions.h"

#include "model/RawValueLookup.h"

const QList<Transpositions>& Transpositions::allCases()
{
    static const QList<Transpositions> cases = enumerateCases<Transpositions>(B_Pos + 1);
    return cases;
}

std::optional<Transpositions> Transpositions::fromPosition(qsizetype position)
{
    return caseAtPosition(allCases(), position);
}

Instrument Transpositions::instrument() const
{
    return Instrument { QString(), semitones(), InstrumentType::Other, ClefType::Treble };
}
