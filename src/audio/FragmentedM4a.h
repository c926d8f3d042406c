#pragma once

#include <QString>
#include <QStringList>

// Turns fragmented MPEG-4 audio files (as AudioRecorder writes them while it
// records) into ordinary .m4a files, keeping every sample that can be read.
class FragmentedM4a {
public:
    // True when the file's index is kept in fragments (a moov with an mvex box).
    static bool isFragmented(const QString& path);

    // Rewrites the file in place as an ordinary .m4a. A fragment cut short by a crash
    // is left out; everything before it is kept. The original is only replaced once
    // the new file is complete. False with *error set when nothing could be done; the
    // file is then left as it was. *packets, when given, counts the audio packets kept.
    static bool finish(const QString& path, QString* error = nullptr, qint64* packets = nullptr);

    // Finishes every fragmented .m4a file below the folder, at any depth: the
    // recordings a crash left behind. Returns the paths it finished.
    static QStringList recoverIn(const QString& folder);

private:
    FragmentedM4a() = delete;
};
