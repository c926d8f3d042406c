#include "audio/AudioFileDuration.h"

#include "audio/AudioFile.h"

std::optional<double> audioFileDuration(const QString& path)
{
    if (const auto audio = AudioFile::openForReading(path))
        return audio->duration();
    return std::nullopt;
}
