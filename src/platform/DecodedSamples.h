#pragma once

#include <QString>

struct AVFrame;

// What every reading of an audio file holds to, before its samples are converted.
namespace DecodedSamples {

// The sample rates a file may have: the tuner's range. A header that claims less or more
// is taken for a lie (a 10 KB file "at 1 Hz" would convert to hours of audio).
constexpr int minimumSampleRate = 8000;
constexpr int maximumSampleRate = 384000;

// Why a file's rate cannot be read ("“x.wav” has a sample rate of 1 Hz; …"), or empty.
QString sampleRateProblem(const QString& fileName, int sampleRate);

// Damaged samples (NaN, infinities) of a decoded frame become silence, channel by channel,
// so one damaged channel never spoils the others once they are mixed.
void silenceNonFinite(AVFrame* frame);

} // namespace DecodedSamples
