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
// Paths are kept relative to the recordings folder, one a line. Any thread: one call at a
// time goes through the file.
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
    // Writes a take down before its file is made (a take at that name told of below is
    // news again). When that fails there is no journal from
    // then on, so the next start looks at every recording, and false is returned (the
    // handler below is told).
    static bool add(const QString& take);
    // Crosses a take out.
    static void remove(const QString& take);
    // Replaces the takes written down (an empty list keeps an empty journal); the copies
    // written down stay, and so do the marks of takes told of that stay written down.
    static bool write(const QStringList& takes);

    // A hidden copy a finishing made beside a take: written down before the copy has a
    // name (or right after, where the file system cannot make a file without one) and
    // crossed out once it is gone or in the take's place. What lies at a take's hidden
    // names is removed by a start only when it is one of these: the copy itself, or the
    // take's fragments once the copy holds the take's name. Each file by its device and
    // inode numbers; the take by its path.
    struct Copy {
        ReachedFile take; // reached as the takes are (its folder held open)
        quint64 device = 0;
        quint64 copy = 0;
        quint64 original = 0; // the take's fragments the copy was made from
    };
    // Writes a copy down; false when it could not be (outside the recordings folder, or
    // the journal cannot be written), which is logged. Takes written down are kept.
    static bool addCopy(const QString& take, quint64 device, quint64 copy, quint64 original);
    // Crosses it out.
    static void removeCopy(const QString& take, quint64 device, quint64 copy);
    // The copies written down whose takes lie where a start may finish them (see
    // reachedTakes); the others are logged and crossed out.
    static std::vector<Copy> reachedCopies();

    // Told, on the main thread, when a take cannot be written down: a crash during it
    // would leave its file unfinished. Gets the journal's file and the reason. The app
    // shell says so on screen; an empty handler tells no one.
    using UnprotectedTakeHandler = std::function<void(const QString& journal, const QString& reason)>;
    static void setUnprotectedTakeHandler(UnprotectedTakeHandler handler);

    // Tells the handler below that a start could not finish a take and why, unless the
    // musician was told of it before: a mark kept with the take's line says so, until the
    // take is crossed out or written down anew.
    static void tellUnfinished(const QString& take, const QString& why);
    // Told, on the main thread, of a take a start could not finish: it plays as it is, and
    // later starts try again. Gets the take's path and the reason. An empty handler tells no
    // one (and marks nothing).
    using UnfinishedTakeHandler = std::function<void(const QString& take, const QString& why)>;
    static void setUnfinishedTakeHandler(UnfinishedTakeHandler handler);

    // Run by reachedTakes() once every take is checked, before it returns: a test changes the
    // folders there, between the check and what a start does with the takes.
    static void setAfterCheckForTesting(std::function<void()> hook);
};
