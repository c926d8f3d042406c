#pragma once

#include <QString>
#include <functional>
#include <optional>

// Keeps the recordings folder and the Session rows in step: takes over the older
// "recordings" folder, creates "Sessions" when missing, gives every recording and
// folder on disk without a row a new one, and removes rows without statistics
// whose file is gone. Runs on the main thread; never fails to its caller.
class MigrationService {
public:
    MigrationService() = delete;

    // The length in seconds of the audio file at a path, or nothing when it cannot be read
    // as audio. The audio side supplies it; the model reads no audio itself.
    using AudioDurationProbe = std::function<std::optional<double>(const QString& path)>;

    // A newly registered recording gets the probe's duration (0 without one).
    static void migrate(const AudioDurationProbe& durationOf);
};
