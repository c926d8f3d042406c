/*
 * Checks a file's claimed sample rate against the accepted range. It also replaces NaN and
 * infinite samples of a decoded FFmpeg frame with zero, plane by plane, for float and double
 * formats only.
 */
#include "platform/DecodedSamples.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>

namespace {

// Zeroes each non-finite value in place; every finite value, however small or large, is kept.
template <typename Sample> void silence(Sample* samples, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i]))
            samples[i] = 0;
    }
}

} // namespace

QString DecodedSamples::sampleRateProblem(const QString& fileName, int sampleRate)
{
    // Both ends are inclusive: 8000 and 384000 Hz pass, 7999 Hz does not.
    if (sampleRate >= minimumSampleRate && sampleRate <= maximumSampleRate)
        return {};
    return QStringLiteral("“%1” claims a sample rate of %2 Hz; only audio from %3 to %4 Hz can be read.")
        .arg(fileName)
        .arg(sampleRate)
        .arg(minimumSampleRate)
        .arg(maximumSampleRate);
}

void DecodedSamples::silenceNonFinite(AVFrame* frame)
{
    if (!frame || frame->nb_samples <= 0)
        return;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    // A planar frame has one buffer per channel, each holding nb_samples values. A packed frame
    // has a single buffer of nb_samples × channels values, e.g. 1024 stereo frames give 2048
    // values.
    const int planes = planar ? channels : 1;
    const int perPlane = planar ? frame->nb_samples : frame->nb_samples * channels;
    for (int plane = 0; plane < planes; ++plane) {
        // Mapping to the packed format lets one case handle both float layouts, FLT and FLTP, and
        // likewise DBL and DBLP.
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_FLT:
            silence(reinterpret_cast<float*>(frame->extended_data[plane]), perPlane);
            break;
        case AV_SAMPLE_FMT_DBL:
            silence(reinterpret_cast<double*>(frame->extended_data[plane]), perPlane);
            break;
        default:
            return; // integer samples are always finite
        }
    }
}
