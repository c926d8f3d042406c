#include "support/WavFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <bit>

namespace {

bool writeWavFile(const QString& path, int sampleRate, int channels, int frames, int bitsPerSample, bool isFloat,
    const QByteArray& data)
{
    const quint32 dataSize = quint32(frames) * quint32(channels) * quint32(bitsPerSample / 8);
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
    u32(36 + dataSize);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(isFloat ? 3 : 1);
    u16(quint16(channels));
    u32(quint32(sampleRate));
    u32(quint32(sampleRate * channels * bitsPerSample / 8));
    u16(quint16(channels * bitsPerSample / 8));
    u16(quint16(bitsPerSample));
    bytes.append("data");
    u32(dataSize);
    bytes.append(data.isNull() ? QByteArray(qsizetype(dataSize), '\0') : data);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

bool writeSilentWav(const QString& path, int sampleRate, int channels, int frames, int bitsPerSample, bool isFloat)
{
    return writeWavFile(path, sampleRate, channels, frames, bitsPerSample, isFloat, QByteArray());
}

bool writeMonoFloatWav(const QString& path, int sampleRate, const std::vector<float>& samples)
{
    QByteArray data;
    for (float sample : samples) {
        const quint32 little = qToLittleEndian(std::bit_cast<quint32>(sample));
        data.append(reinterpret_cast<const char*>(&little), 4);
    }
    return writeWavFile(path, sampleRate, 1, int(samples.size()), 32, true, data);
}
