#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The takes being recorded, written down in the application's data folder while they
// run and crossed out once whole. A crash leaves its take written down, so the next start
// finishes that one alone instead of opening every recording of the library to find it.
// A take whose file could not be finished stays written down until it is.
// Paths are kept relative to the recordings folder. Main thread only.
class TakeJournal {
public:
    TakeJournal() = delete;

    // The journal's file.
    static QString path();
    // The takes written down; nothing when there is no journal at all (no start of this
    // version has written one yet) or it cannot be read.
    static std::optional<QStringList> takes();
    // Writes a take down before its file is made. When that fails there is no journal from
    // then on, so the next start looks at every recording, and false is returned.
    static bool add(const QString& take);
    // Crosses a take out.
    static void remove(const QString& take);
    // Replaces what is written down (an empty list keeps an empty journal).
    static bool write(const QStringList& takes);
};
