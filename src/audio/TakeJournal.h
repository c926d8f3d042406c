#pragma once

#include "platform/ReachedFile.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The takes being recorded, written down in the application's data folder while they
// run and crossed out once whole. A crash leaves its take written down, so the next start
// finishes that one alone instead of opening every recording of the library to find it.
// A take whose file could not be finished stays written down until it is.
// Paths are kept relative to the recordings folder, one a line. Main thread only.
//
// Anything running as the user can write the journal, so what it holds is not trusted:
// it is opened without waiting on what is at its name (a named pipe), read only up to the
// bounds below, and only takes that stay inside the recordings folder are kept.
class TakeJournal {
public:
    TakeJournal() = delete;

    // The recorder writes one short line per take in progress; nothing near these bounds
    // is its own writing. Longer lines are dropped; a journal with further entries or
    // further bytes is read as no journal at all (every recording is looked at).
    static constexpr qsizetype longestEntry = 4096; // bytes, as a path may be
    static constexpr qsizetype mostEntries = 256;
    static constexpr qsizetype mostBytes = mostEntries * (longestEntry + 1);

    // The journal's file.
    static QString path();
    // The takes written down whose files a start may finish, as absolute paths: each is
    // reached from the recordings folder through folders that are no links, and is a
    // regular file or not there at all. Nothing when there is no journal at all (no start
    // of this version has written one yet), it cannot be read, it is no regular file, or
    // it is beyond the bounds above.
    // What is left out is logged and dropped from the journal. Each take comes with the
    // folder the check reached, held open: what a start does with the take goes through
    // it, so a folder swapped for a link after the check leads nowhere else. A take whose
    // folder is gone comes without one.
    static std::optional<std::vector<ReachedFile>> reachedTakes();
    // The same takes' paths.
    static std::optional<QStringList> takes();
    // Writes a take down before its file is made. When that fails there is no journal from
    // then on, so the next start looks at every recording, and false is returned (the
    // handler below is told).
    static bool add(const QString& take);
    // Crosses a take out.
    static void remove(const QString& take);
    // Replaces what is written down (an empty list keeps an empty journal).
    static bool write(const QStringList& takes);

    // Told, on the main thread, when a take cannot be written down: a crash during it
    // would leave its file unfinished. Gets the journal's file and the reason. The app
    // shell says so on screen; an empty handler tells no one.
    using UnprotectedTakeHandler = std::function<void(const QString& journal, const QString& reason)>;
    static void setUnprotectedTakeHandler(UnprotectedTakeHandler handler);

    // Run by reachedTakes() once every take is checked, before it returns: a test changes the
    // folders there, between the check and what a start does with the takes.
    static void setAfterCheckForTesting(std::function<void()> hook);
};
