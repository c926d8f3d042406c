#pragma once

#include "audio/TakeJournal.h"
#include "platform/ReachedFile.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Turns fragmented MPEG-4 audio files (as AudioRecorder writes them while it
// records) into ordinary .m4a files, keeping every sample that can be read.
class FragmentedM4a {
public:
    // True when the path names a regular file whose index is kept in fragments (a moov
    // with an mvex box). Anything else (a named pipe, a folder) is never opened for reading.
    static bool isFragmented(const QString& path);

    // The writer of a take: rewrites its file in place as an ordinary .m4a, reading
    // through `file`, the descriptor it wrote through and holds locked (see lockTake). A
    // fragment cut short by a crash is left out; everything before it is kept. The
    // original is only replaced once the new file is complete, and only while `path`
    // still names that file: one removed or replaced meanwhile stays as it is (nothing is
    // made in its place, and a name removed at the last moment is not made again). The
    // finished copy is made beside it under a hidden name of its own: the first of the
    // take's hidden names that no other file holds (those are left as they are; a take whose
    // name is near the longest a name may be has short ones of our own), and it is
    // written down in the journal (TakeJournal::addCopy) while it is there. False with
    // *error set when nothing could be done; the file is then left as it was. *packets and *seconds, when given, count
    // the audio packets kept and the seconds they hold.
    static bool finish(
        int file, const QString& path, QString* error = nullptr, qint64* packets = nullptr, double* seconds = nullptr);

    // Cuts the open fragmented file after its last whole fragment, so that a file whose
    // writing stopped part-way (a full disk) ends cleanly. Needs no free space, and makes
    // no file. False with *error set when the file cannot be read or cut, or holds no
    // fragmented MPEG-4 at all; `path` only names it there.
    static bool keepWholeFragments(int file, const QString& path, QString* error = nullptr);

    // How a take's writer keeps everyone else off its file while it writes and finishes
    // it: an exclusive flock on the open file, which the kernel lets go with the process.
    // Every recovery tries the same lock on what it opened without waiting and leaves a
    // file whose lock is held as it is, whatever process or library holds it.
    enum class Lock { taken, held, failed };
    static Lock lockTake(int file);

    // The seconds of audio the packets of an open file's first audio track add up to, read
    // through `file` whatever its name leads to now; nothing when it cannot be read.
    static std::optional<double> audioSeconds(int file);

    // For tests: runs when a finishing has checked that the take's name still leads to the
    // take, just before the finished copy takes its place.
    static void setBeforeReplaceForTesting(std::function<void()> hook);
    // For tests: runs once the finished copy and the take have exchanged names, before the
    // finishing looks at what each name leads to.
    static void setAfterExchangeForTesting(std::function<void()> hook);
    // For tests: runs each time a removal of what a take's hidden name holds has looked at
    // the file it found, before that file is removed or given back its name.
    static void setAfterLookBeforeRemovalForTesting(std::function<void()> hook);

    // Removes what an interrupted finishing written down in the journal left at the take's
    // hidden names, or at the names a removal moves a file to first (".veltoro-removing-…",
    // where a crash during a removal leaves it): its copy, or the take's fragments once the
    // copy holds the take's name. Nothing else there is touched. False when the take's
    // writer holds it (lockTake: its finishing may be at work) or something of it could not
    // be removed (logged): the copy then stays written down, for a later start.
    static bool removeLeftCopy(const TakeJournal::Copy& copy);

    // What recovering one file came to.
    enum class Recovery {
        whole, // nothing to do: the file is gone, or not fragmented
        finished, // it was fragmented and is an ordinary file now
        failed, // it is fragmented still (logged)
        busy, // its writer holds it: left as it is (logged)
    };
    // Finishes one recording a crash left behind. Everything goes through the folder
    // it was reached in: a name there that is no regular file now (a link, a named pipe) is left as it is, and so is a
    // file whose writer holds it (lockTake). *why, when given, gets the reason of a failure.
    static Recovery recover(const ReachedFile& take, QString* why = nullptr);

    // A recording left fragmented, and why.
    struct Unfinished {
        QString path;
        QString why;
    };

    // Finishes every fragmented .m4a file below the folder, at any depth: the
    // recordings a crash left behind. Opens every recording there; links are passed by,
    // and so are files whose writers hold them, and each folder is gone through as it was
    // reached, never by its name again.
    // Returns the paths it finished; *unfinished, when given, gets those it could not.
    static QStringList recoverIn(const QString& folder, std::vector<Unfinished>* unfinished = nullptr);

private:
    FragmentedM4a() = delete;
};
