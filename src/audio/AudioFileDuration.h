#pragma once

#include <QString>
#include <optional>

// The length in seconds of the audio file at a path, or nothing when it cannot be read as
// audio. What start-up hands to the recordings scan (MigrationService::migrate).
std::optional<double> audioFileDuration(const QString& path);
