/*
 * Two fixed lookup tables for the metronome, each built once on first call and handed out by
 * reference, so every caller shares one list and no copy is made per call. A click-sound setting
 * is an index into the first list: index 0 is "Classic 1" and index 6 is "Boom". Neither list
 * changes at run time.
 */
#include "model/MetronomeTables.h"

const QStringList& clickSoundNames()
{
    // Names appear in index order: inserting or reordering an entry shifts every later index and
    // changes the sound a stored setting plays.
    static const QStringList names = {
        QStringLiteral("Classic 1"),
        QStringLiteral("Classic 2"),
        QStringLiteral("Classic 3"),
        QStringLiteral("Block 1"),
        QStringLiteral("Block 2"),
        QStringLiteral("Block 3"),
        QStringLiteral("Boom"),
        QStringLiteral("Clap 1"),
        QStringLiteral("Clap 2"),
        QStringLiteral("Cowbell 1"),
        QStringLiteral("Cowbell 2"),
        QStringLiteral("Digital 1"),
        QStringLiteral("Digital 2"),
        QStringLiteral("Digital 3"),
        QStringLiteral("Digital 4"),
        QStringLiteral("Digital 5"),
        QStringLiteral("Digital 6"),
        QStringLiteral("Digital 7"),
        QStringLiteral("Digital 8"),
        QStringLiteral("Digital 9"),
        QStringLiteral("Digital 10"),
        QStringLiteral("Digital 11"),
        QStringLiteral("Digital 12"),
        QStringLiteral("Digital 13"),
        QStringLiteral("Hi Hat 1"),
        QStringLiteral("Hi Hat 2"),
        QStringLiteral("Hi Hat 3"),
        QStringLiteral("Kick 1"),
        QStringLiteral("Kick 2"),
        QStringLiteral("Ride"),
        QStringLiteral("Ring"),
        QStringLiteral("Snap 1"),
        QStringLiteral("Snap 2"),
        QStringLiteral("Stick 1"),
        QStringLiteral("Stick 2"),
        QStringLiteral("Stick 3"),
        QStringLiteral("Tambourine"),
    };
    return names;
}

const QList<int>& standardTempos()
{
    // Ascending with uneven steps: 2 apart from 40 to 60, 3 apart from 60 to 72, then wider gaps
    // up to 300.
    static const QList<int> tempos = { 10, 20, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 63, 66, 69, 72, 76, 80, 84,
        88, 92, 96, 100, 104, 108, 112, 116, 120, 126, 130, 132, 138, 144, 152, 160, 168, 176, 184, 192, 200, 208, 215,
        225, 240, 250, 275, 300 };
    return tempos;
}
