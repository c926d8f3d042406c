#pragma once

// A WAV file made of samples, for the benchmarks' recordings.
#include <QByteArray>
#include <QtEndian>
#include <vector>

namespace bench {

// A 16-bit mono PCM WAV file's bytes.
inline QByteArray wavBytes(const std::vector<qint16>& samples, int sampleRate)
{
    QByteArray bytes;
    auto u32 = [&](quint32 v) {
        v = qToLittleEndian(v);
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto u16 = [&](quint16 v) {
        v = qToLittleEndian(v);
        bytes.append(reinterpret_cast<const char*>(&v), 2);
    };
    const auto dataSize = quint32(samples.size() * 2);
    bytes.append("RIFF");
    u32(36 + dataSize);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(quint32(sampleRate));
    u32(quint32(sampleRate) * 2);
    u16(2);
    u16(16);
    bytes.append("data");
    u32(dataSize);
    for (const qint16 sample : samples)
        u16(quint16(sample));
    return bytes;
}

} // namespace bench
