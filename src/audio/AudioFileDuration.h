#pragma once

#include <QString>
#include <optional>

// The length in seconds of the audio file at a path, or nothing when it cannot be read as
// audio: what the header states when it states one (nothing decoded, so thousands of files
// are quick to probe), else the length of the file opened for reading. What start-up hands
// to the recordings scan (MigrationService::migrate); safe on any thread.
std::optional<double> audioFileDuration(const QString& path);
