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
// Each import works on a copy in a private temporary folder of its own (mode 0700), never on
// a predictable path in the shared temporary folder, and removes that folder when it ends,
// after a conversion too. Main thread only; the conversion runs on the exporter's thread and
// its end comes back to the main thread.
class FileImport {
public:
    FileImport() = delete;

    // The import type of a file name by its extension, matched exactly in lower case:
    // 0 "temperament", 1 "m4a", 2 "mp3", 3 "aiff", 4 "wav", 5 "caf"; -1 for anything else.
    static int importType(const QString& path);

    // Imports the local file at path; a file of no import type is ignored without a word.
    static void importFile(const QString& path);
    // The same for an opened address: a local file is imported; any other address of an
    // import type has no working copy and fails with its kind's message.
    static void importUrl(const QUrl& url);

    // The two halves, for a working copy the caller has made. The copy is moved away or
    // left for the caller's folder to remove.
    static void importTemperament(const QString& workingCopy);
    // type 1 to 5. done runs on the main thread once the import has ended (for tests and
    // for removing the working folder after a conversion).
    static void importAudio(const QString& workingCopy, int type, std::function<void()> done = {});
};
