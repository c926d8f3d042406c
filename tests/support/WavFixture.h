#pragma once

#include <QString>
#include <vector>

// Writes a silent WAV file for tests: integer PCM (format 1) or float (format 3).
bool writeSilentWav(
    const QString& path, int sampleRate, int channels, int frames, int bitsPerSample = 16, bool isFloat = false);
// Writes these samples as a mono 32-bit float WAV file.
bool writeMonoFloatWav(const QString& path, int sampleRate, const std::vector<float>& samples);
