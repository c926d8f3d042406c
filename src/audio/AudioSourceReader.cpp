/*
 * Decodes the first audio track of a file with FFmpeg and hands it on, block by block, as planar
 * float at the caller's rate and channel count. open checks the file, picks the track, opens its
 * decoder and notes the container's length. startConversion then sets up the resampler and, when
 * that length is exact, caps the output at it. read pulls packets through the decoder and
 * resampler into the block handler until the end or a frame limit, then tests for truncation. The
 * calls depend on this order, each using the members the one before set; the destructor frees
 * whatever was made.
 */
#include "audio/AudioSourceReader.h"

#include "platform/DecodedSamples.h"
#include "platform/FfmpegError.h"
#include "platform/FileSystem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// Shorter by more than this than the container says, a decoded source counts as truncated.
constexpr double truncationToleranceSeconds = 0.05;
// The tolerance is the larger of the two. For a 10 s file, 1% gives 0.1 s, so fewer than 9.9 s
// decoded fails. For a 2 s file the 0.05 s floor holds, so it fails below 1.95 s.
constexpr double truncationToleranceShare = 0.01;

}

AudioSourceReader::~AudioSourceReader()
{
    // Any of these may still be null when open, startConversion or read stopped early; FFmpeg's
    // free functions leave a null pointer alone, so the teardown holds at any stage.
    swr_free(&resampler_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&input_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

bool AudioSourceReader::open(const QString& source, QString& error)
{
    source_ = source;
    // A named pipe or a device would block the opening below, maybe for ever.
    if (!FileSystem::canReadRegularFile(source, &error))
        return false;
    const QByteArray sourcePath = QFile::encodeName(source);
    int result = avformat_open_input(&input_, sourcePath.constData(), nullptr, nullptr);
    if (result < 0) {
        error = "Cannot open " + source + ": " + text(ffmpegErrorText(result));
        return false;
    }
    // From here on, a failure leaves input_ open for the destructor to close.
    if ((result = avformat_find_stream_info(input_, nullptr)) < 0) {
        error = "Cannot read " + source + ": " + text(ffmpegErrorText(result));
        return false;
    }
    // Only the first audio track is used: the loop ends as soon as stream_ is set.
    for (unsigned i = 0; i < input_->nb_streams && !stream_; ++i) {
        if (input_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            stream_ = input_->streams[i];
    }
    if (!stream_) {
        error = source + " has no audio track";
        return false;
    }
    if (!openDecoder(stream_, error))
        return false;
    // Refused before any conversion: a lying rate would convert to hours of samples.
    error = DecodedSamples::sampleRateProblem(QFileInfo(source).fileName(), decoder_->sample_rate);
    if (!error.isEmpty())
        return false;
    measureDuration(stream_);
    return true;
}

bool AudioSourceReader::openDecoder(AVStream* stream, QString& error)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        error = "No decoder for the audio of " + source_;
        return false;
    }
    decoder_ = avcodec_alloc_context3(codec);
    int result = avcodec_parameters_to_context(decoder_, stream->codecpar);
    if (result >= 0)
        result = avcodec_open2(decoder_, codec, nullptr);
    // A stream that opens but claims no rate or no channels is refused, since the truncation test
    // divides by the rate and the mix matrix is sized by the channel count.
    if (result < 0 || decoder_->sample_rate <= 0 || decoder_->ch_layout.nb_channels <= 0) {
        error = "Cannot decode the audio of " + source_ + ": " + text(ffmpegErrorText(result));
        return false;
    }
    return true;
}

void AudioSourceReader::measureDuration(AVStream* stream)
{
    // The stream's own length, in its time base, comes first; the container's, in AV_TIME_BASE
    // units (microseconds), is the fallback. Without either, expectedSeconds_ is left as it was,
    // and durationIsExact_ needs it above zero.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        expectedSeconds_ = stream->duration * av_q2d(stream->time_base);
    else if (input_->duration != AV_NOPTS_VALUE && input_->duration > 0)
        expectedSeconds_ = static_cast<double>(input_->duration) / AV_TIME_BASE;
    // A length guessed from the bit rate is only an estimate: no trimming and no
    // truncation test against it.
    durationIsExact_ = expectedSeconds_ > 0 && input_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    // Packet times are measured from this start, so a stream that does not begin at zero still
    // reports progress from 0.
    startTime_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
}

bool AudioSourceReader::startConversion(int outputRate, int outputChannels, QString& error)
{
    outputRate_ = outputRate;
    outputChannels_ = outputChannels;
    AVChannelLayout inLayout {};
    // A decoder that names no channel order gets the standard layout for its channel count.
    if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, decoder_->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inLayout, &decoder_->ch_layout);
    AVChannelLayout outLayout {};
    av_channel_layout_default(&outLayout, outputChannels_);
    int result = swr_alloc_set_opts2(&resampler_, &outLayout, AV_SAMPLE_FMT_FLTP, outputRate_, &inLayout,
        decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
    const int inChannels = inLayout.nb_channels;
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // Stereo to mono gives two entries of 0.5; mono to stereo gives two of 1.0. Growing from two
    // or more channels to more, such as stereo to six, keeps the resampler's own matrix. Each
    // output channel is a row of inChannels entries, hence the stride.
    if (result >= 0 && inChannels != outputChannels_ && (inChannels == 1 || inChannels > outputChannels_)) {
        // Mono spreads to every channel at full level, and a mix down is the plain mean of
        // every channel, whatever their number or layout (the default matrix lowers mono
        // by 3 dB and knows no layout for 64 channels).
        std::vector<double> matrix(
            static_cast<size_t>(inChannels * outputChannels_), inChannels == 1 ? 1.0 : 1.0 / inChannels);
        result = swr_set_matrix(resampler_, matrix.data(), inChannels);
    }
    if (result >= 0)
        result = swr_init(resampler_);
    if (result < 0) {
        error = "Cannot convert the audio of " + source_ + ": " + text(ffmpegErrorText(result));
        return false;
    }
    // For exactly 3.0 s at 48000 Hz the cap is 144000 frames, and output past the container's
    // length is dropped in resample.
    if (durationIsExact_)
        maxOutputFrames_ = std::llround(expectedSeconds_ * outputRate_);
    return true;
}

bool AudioSourceReader::read(const BlockHandler& block, QString& error, int64_t maximumFrames, const Progress& progress)
{
    // A caller's limit narrows the exact-length cap, so 144000 and 48000 give 48000. With no cap
    // the limit stands alone.
    if (maximumFrames > 0)
        maxOutputFrames_ = maxOutputFrames_ > 0 ? std::min(maxOutputFrames_, maximumFrames) : maximumFrames;
    // The frame and packet are made here and used by drainDecoder, so read comes after open and
    // startConversion.
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    int result;
    while ((result = av_read_frame(input_, packet_)) >= 0) {
        if (packet_->stream_index == stream_->index) {
            reportProgress(progress);
            result = avcodec_send_packet(decoder_, packet_);
            av_packet_unref(packet_);
            // A packet the decoder rejects as invalid is skipped, and reading goes on.
            if (result == AVERROR_INVALIDDATA)
                result = 0;
            if (result < 0 || !drainDecoder(block, error)) {
                if (error.isEmpty())
                    error = "Cannot decode " + source_ + ": " + text(ffmpegErrorText(result));
                return false;
            }
            // Returning here skips the decoder and resampler flush and the truncation test, which
            // only a full read makes.
            if (maximumFrames > 0 && framesOut_ >= maxOutputFrames_)
                return true; // what was asked for is out; the rest is not needed
        } else {
            av_packet_unref(packet_);
        }
    }
    if (result != AVERROR_EOF) {
        error = "Cannot read " + source_ + ": " + text(ffmpegErrorText(result));
        return false;
    }
    // At the end of the file the decoder is flushed with a null packet, then the resampler with
    // null input, so the samples both still hold reach the handler.
    avcodec_send_packet(decoder_, nullptr);
    if (!drainDecoder(block, error) || !resample(nullptr, 0, block, error))
        return false;
    if (decodedFrames_ == 0) {
        error = QStringLiteral("“%1” holds no audio.").arg(QFileInfo(source_).fileName());
        return false;
    }

    // decodedFrames_ counts at the source rate, before any trimming, so the test compares what the
    // file gave, not what was kept.
    const double decodedSeconds = static_cast<double>(decodedFrames_) / decoder_->sample_rate;
    if (durationIsExact_
        && decodedSeconds
            < expectedSeconds_ - std::max(truncationToleranceSeconds, truncationToleranceShare * expectedSeconds_)) {
        error = QString("%1 is truncated: %2 s of %3 s readable")
                    .arg(source_)
                    .arg(decodedSeconds, 0, 'f', 2)
                    .arg(expectedSeconds_, 0, 'f', 2);
        return false;
    }
    return true;
}

void AudioSourceReader::reportProgress(const Progress& progress)
{
    if (!progress || expectedSeconds_ <= 0 || packet_->pts == AV_NOPTS_VALUE)
        return;
    // For example, a packet 2.5 s after the stream's start in a 10 s file reports 0.25; times past
    // the end are held at 1.
    const double seconds = (packet_->pts - startTime_) * av_q2d(stream_->time_base);
    progress(static_cast<float>(std::clamp(seconds / expectedSeconds_, 0.0, 1.0)));
}

bool AudioSourceReader::drainDecoder(const BlockHandler& block, QString& error)
{
    int result;
    while ((result = avcodec_receive_frame(decoder_, frame_)) >= 0) {
        // Counted before resampling, at the source rate, for the truncation test in read.
        decodedFrames_ += frame_->nb_samples;
        DecodedSamples::silenceNonFinite(frame_);
        const bool ok = resample(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples, block, error);
        av_frame_unref(frame_);
        if (!ok)
            return false;
    }
    // A packet that does not decode (a last sample cut in half) is left out; the rest of
    // the file is still read.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF && result != AVERROR_INVALIDDATA) {
        error = "Cannot decode " + source_ + ": " + text(ffmpegErrorText(result));
        return false;
    }
    return true;
}

// input == nullptr flushes the resampler.
bool AudioSourceReader::resample(const uint8_t** input, int frames, const BlockHandler& block, QString& error)
{
    // This is an upper bound for these input frames plus what the resampler still holds. When it
    // is 0, as in a flush with nothing left, the handler is not called.
    const int capacity = swr_get_out_samples(resampler_, frames);
    if (capacity <= 0)
        return true;
    // Planes only grow, so their buffers are reused across calls; the pointers are rebuilt each
    // time because a resize may move the data.
    planes_.resize(static_cast<size_t>(outputChannels_));
    pointers_.clear();
    for (auto& plane : planes_) {
        if (plane.size() < static_cast<size_t>(capacity))
            plane.resize(static_cast<size_t>(capacity));
        pointers_.push_back(reinterpret_cast<uint8_t*>(plane.data()));
    }
    const int converted = swr_convert(resampler_, pointers_.data(), capacity, input, frames);
    if (converted < 0) {
        error = "Cannot convert the audio of " + source_ + ": " + text(ffmpegErrorText(converted));
        return false;
    }
    int64_t keep = converted;
    if (maxOutputFrames_ > 0)
        keep = std::clamp<int64_t>(maxOutputFrames_ - framesOut_, 0, converted);
    constPlanes_.clear();
    for (auto& plane : planes_)
        constPlanes_.push_back(plane.data());
    framesOut_ += keep;
    // A false from the handler, with its error, ends the read.
    return block(constPlanes_.data(), static_cast<int>(keep), error);
}
