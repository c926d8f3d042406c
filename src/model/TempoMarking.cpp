/*
 * Builds the eighteen tempo markings once, slowest first, as a static list returned by reference.
 * Each row's max equals the next row's min, so the rows cover 0 to 300 without gaps. TempoMarkings
 * searches this list and copies a selected row's name, description and max.
 */
#include "model/TempoMarking.h"

const QList<TempoMarking>& tempoMarkingTable()
{
    // Example: 66 is both Larghetto's max and Adagio's min, and a first-match search picks
    // Larghetto. Row widths range from 3 (Adagio, 66 to 69) to 60 (Super fast!, 240 to 300).
    static const QList<TempoMarking> table = {
        { QStringLiteral("Larghissimo"), QStringLiteral("very, very slow"), 0, 20 },
        { QStringLiteral("Grave"), QStringLiteral("slow and solemn"), 20, 42 },
        { QStringLiteral("Lento"), QStringLiteral("slowly"), 42, 58 },
        { QStringLiteral("Larghetto"), QStringLiteral("rather broadly"), 58, 66 },
        { QStringLiteral("Adagio"), QStringLiteral("slow and stately"), 66, 69 },
        { QStringLiteral("Adagietto"), QStringLiteral("slower than andante"), 69, 72 },
        { QStringLiteral("Andante"), QStringLiteral("at a walking pace"), 72, 76 },
        { QStringLiteral("Andantino"), QStringLiteral("slightly faster than andante"), 76, 80 },
        { QStringLiteral("Andante Moderato"), QStringLiteral("between andante and moderato"), 80, 104 },
        { QStringLiteral("Moderato"), QStringLiteral("moderately"), 104, 112 },
        { QStringLiteral("Allegro Moderato"), QStringLiteral("close to but not quite allegro"), 112, 116 },
        { QStringLiteral("Allegro"), QStringLiteral("fast, quickly and bright"), 116, 130 },
        { QStringLiteral("Molto Allegro"), QStringLiteral("quick and lively"), 130, 160 },
        { QStringLiteral("Vivace"), QStringLiteral("lively and fast"), 160, 168 },
        { QStringLiteral("Vivacissimo"), QStringLiteral("very fast and lively"), 168, 176 },
        { QStringLiteral("Presto"), QStringLiteral("very, very fast"), 176, 192 },
        { QStringLiteral("Prestissimo"), QStringLiteral("extremely fast"), 192, 240 },
        { QStringLiteral("Super fast!"), QStringLiteral("Are you sure about this?"), 240, 300 },
    };
    return table;
}
