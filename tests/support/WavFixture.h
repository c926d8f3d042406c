#pragma once

#include <QString>

// Writes a silent WAV file for tests: integer PCM (format 1) or float (format 3).
bool writeSilentWav(
    const QString& path, int sampleRate, int channels, int frames, int bitsPerSample = 16, bool isFloat = false);
