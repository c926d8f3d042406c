/*
 * Builds a 44-byte RIFF/WAVE header in memory, with every field little-endian, appends the data,
 * and writes it all to the file. The silent and float helpers work out dataSize and the samples,
 * then pass them to writeWav.
 */
#include "support/WavFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <bit>

bool writeWav(const QString& path, int format, int channels, quint32 sampleRate, int bitsPerSample, quint32 dataSize,
    const QByteArray& data, qint64 sparseSize)
{
    QByteArray bytes;
    auto u32 = [&](quint32 value) {
        const quint32 little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&little), 4);
    };
    auto u16 = [&](quint16 value) {
        const quint16 little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&little), 2);
    };
    bytes.append("RIFF");
    // The RIFF size counts everything after this field: 4 ("WAVE") + 24 (fmt chunk) + 8 (data
    // header) = 36, plus the claimed dataSize, not the size of the data actually appended.
    u32(36 + dataSize);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(quint16(format));
    u16(quint16(channels));
    u32(sampleRate);
    // Byte rate is rate × block align; for example, 44100 Hz stereo 16-bit gives 44100 × 4 =
    // 176400.
    u32(sampleRate * quint32(channels * bitsPerSample / 8));
    u16(quint16(channels * bitsPerSample / 8));
    u16(quint16(bitsPerSample));
    bytes.append("data");
    u32(dataSize);
    bytes.append(data);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A sparseSize beyond the written length extends the file. Zero leaves it as written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && (sparseSize == 0 || file.resize(sparseSize));
}

bool writeSilentWav(const QString& path, int sampleRate, int channels, int frames, int bitsPerSample, bool isFloat)
{
    const quint32 dataSize = quint32(frames) * quint32(channels) * quint32(bitsPerSample / 8);
    return writeWav(path, isFloat ? 3 : 1, channels, quint32(sampleRate), bitsPerSample, dataSize,
        QByteArray(qsizetype(dataSize), '\0'));
}

bool writeMonoFloatWav(const QString& path, int sampleRate, const std::vector<float>& samples)
{
    QByteArray data;
    for (float sample : samples) {
        // bit_cast keeps the float's bits, and qToLittleEndian puts them in file order whatever
        // the host's byte order.
        const quint32 little = qToLittleEndian(std::bit_cast<quint32>(sample));
        data.append(reinterpret_cast<const char*>(&little), 4);
    }
    return writeWav(path, 3, 1, quint32(sampleRate), 32, quint32(data.size()), data);
}
