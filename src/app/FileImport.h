#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// The import of files that other applications hand over (opened with Veltoro, or dropped on
// its window): a temperament file joins the custom temperaments, an audio file becomes a
// recording in "Sessions/Imported" (an "m4a" as it is, the others converted to M4A) that the
// recordings scan registers as a session. The user sees an alert for a temperament and a
// banner for audio.
//
// Only regular files are read, and where they lie (never a predictable copy in a shared
// folder). Audio is copied or converted off the main thread, a few files at a time (one per
// core), the others waiting their turn in the order they came, all under one processing
// note with the progress of the whole and a Cancel button. Each import reserves its destination name when it
// starts, writes a hidden partial file beside it and gives it the name only when complete,
// so several imports of same-named files each keep their own file, and nothing half
// written ever becomes a session. Imports that run together end with one banner naming
// every failure and its cause. Quitting stops them and removes what they left unfinished.
// Main thread only.
class FileImport {
public:
    FileImport() = delete;

    // The import type of a file name by its extension, in any letter case ("WAV", "Mp3"):
    // 0 "temperament", 1 "m4a", 2 "mp3", 3 "aiff", 4 "wav", 5 "caf"; -1 for anything else.
    static int importType(const QString& path);

    // Imports the local file at path. A file of no import type, and one that cannot be
    // opened (a folder, a named pipe, a dangling link, a file that is gone or unreadable),
    // is refused with an alert naming it and why; those handed over together share one
    // alert ("Files Not Imported"), shown once the hand-over has ended.
    static void importFile(const QString& path);
    // The same for an opened address: a local file is imported; any other address of an
    // import type fails with its kind's message, and one of no import type (a link to a
    // screen, say) is left alone.
    static void importUrl(const QUrl& url);

    // The two halves. A temperament is read (64 KiB at most), checked, and written into the
    // custom temperaments folder under its own name, never over another file.
    static void importTemperament(const QString& source);
    // type 1 to 5. done runs on the main thread once this file's import has ended.
    static void importAudio(const QString& source, int type, std::function<void()> done = {});

    // What the note's Cancel button does: every running import stops and leaves nothing,
    // and those waiting their turn end without starting.
    static void cancelImports();
    // The imports not ended yet, converting or waiting; and those converting now.
    static int runningImports();
    static int convertingImports();
    // How many convert at once (0: one per core), and a hook told of each start with the
    // number converting then. For tests.
    static void setMostConvertingAtOnce(int most);
    static void setConversionStartHook(std::function<void(int converting)> hook);
    // What quitting does: stops every import, waits for its thread and removes its files.
    static void abandonImports();
};
