#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Writes a silent WAV file for tests: integer PCM (format 1) or float (format 3).
bool writeSilentWav(
    const QString& path, int sampleRate, int channels, int frames, int bitsPerSample = 16, bool isFloat = false);
// Writes these samples as a mono 32-bit float WAV file.
bool writeMonoFloatWav(const QString& path, int sampleRate, const std::vector<float>& samples);

// Writes a WAV whose header says what the test wants, true or not: `dataSize` is what the
// header claims, `data` what follows it; a `sparseSize` makes the file that long, the rest
// a hole.
bool writeWav(const QString& path, int format, int channels, quint32 sampleRate, int bitsPerSample, quint32 dataSize,
    const QByteArray& data, qint64 sparseSize = 0);
