/*
 * Writes one movie through a file-local job that owns every FFmpeg object: the QuickTime muxer,
 * the video encoder with its reusable picture and packet, and the audio reader and AAC encoder.
 * MovieWriter::write opens the job, then writes the whole audio, then each picture the caller
 * draws, converted to YUV 4:2:0 and encoded, then the trailer. Any failure stops the chain, and
 * the job's destructor frees whatever was created, however far open got. A failed write removes
 * the file, and the timings split the elapsed time between the frame source, the conversion and
 * everything else.
 */
#include "audio/MovieWriter.h"

#include "audio/AacEncoder.h"
#include "audio/AudioSourceReader.h"
#include "audio/FrameConverter.h"
#include "platform/FfmpegError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <memory>
#include <vector>

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }
// FFmpeg's negative error codes, turned into readable text for the error messages.
QString text(int code) { return QString::fromStdString(ffmpegErrorText(code)); }

// Owns every FFmpeg object of one movie.
class MovieJob {
public:
    // Closes the audio before freeing the video objects and the muxer; the file is closed only if
    // avio_open succeeded, and FFmpeg's free functions accept null, so a job that failed early is
    // released too.
    ~MovieJob()
    {
        audio_.close();
        av_frame_free(&picture_);
        av_packet_free(&packet_);
        avcodec_free_context(&video_);
        if (muxer_) {
            if (muxer_->pb)
                avio_closep(&muxer_->pb);
            avformat_free_context(muxer_);
        }
    }

    // Everything that can fail before a frame is drawn.
    bool open(const QString& path, const MovieWriter::Settings& settings, QString& error)
    {
        settings_ = settings;
        const QByteArray file = QFile::encodeName(path);
        // The "mov" format is chosen explicitly, so the path's extension does not decide the
        // container.
        int result = avformat_alloc_output_context2(&muxer_, nullptr, "mov", file.constData());
        if (result < 0 || !muxer_) {
            // A null muxer makes the destructor skip freeing it.
            muxer_ = nullptr;
            error = "cannot create the movie writer: " + text(result);
            return false;
        }
        const AVCodec* codec = avcodec_find_encoder_by_name(settings.videoEncoder.c_str());
        if (!codec) {
            error = "no " + text(settings.videoEncoder) + " encoder";
            return false;
        }
        video_ = avcodec_alloc_context3(codec);
        video_->width = settings.width;
        video_->height = settings.height;
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        // One time-base tick per frame, so a picture's pts is simply its index; the key-frame
        // distance is two seconds, 60 frames at 30/s.
        video_->time_base = AVRational { 1, settings.framesPerSecond };
        video_->framerate = AVRational { settings.framesPerSecond, 1 };
        video_->gop_size = settings.framesPerSecond * 2;
        // The container wants global headers, so the encoder must put them in its extradata rather
        // than in the stream.
        if (muxer_->oformat->flags & AVFMT_GLOBALHEADER)
            video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", settings.preset.c_str(), 0);
        av_dict_set_int(&options, "crf", settings.crf, 0);
        result = avcodec_open2(video_, codec, &options);
        // Frees any options the encoder did not take, as well as the dictionary itself.
        av_dict_free(&options);
        if (result < 0) {
            error = "cannot start the " + text(settings.videoEncoder) + " encoder: " + text(result);
            return false;
        }
        videoStream_ = avformat_new_stream(muxer_, nullptr);
        // Copied only after avcodec_open2, so the stream receives the encoder's extradata.
        avcodec_parameters_from_context(videoStream_->codecpar, video_);
        videoStream_->time_base = video_->time_base;
        videoStream_->avg_frame_rate = video_->framerate;

        // Any audio stream must exist before the header is written further down.
        if (!settings.audioSource.isEmpty()) {
            if (!reader_.open(settings.audioSource, error)
                || !reader_.startConversion(settings.audioSampleRate, settings.audioChannels, error))
                return false;
            if (!audio_.open(muxer_, settings.audioSampleRate, settings.audioChannels, settings.audioBitRate)) {
                error = text(audio_.error());
                return false;
            }
            audio_.interleaved = true;
        }

        // The file is opened only once every stream exists, and the header is written right after
        // it.
        if ((result = avio_open(&muxer_->pb, file.constData(), AVIO_FLAG_WRITE)) < 0) {
            error = "cannot create " + path + ": " + text(result);
            return false;
        }
        if ((result = avformat_write_header(muxer_, nullptr)) < 0) {
            error = "cannot start writing " + path + ": " + text(result);
            return false;
        }
        converter_ = std::make_unique<FrameConverter>(settings.width, settings.height);
        picture_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!converter_->isValid() || !picture_ || !packet_) {
            error = "out of memory";
            return false;
        }
        picture_->format = AV_PIX_FMT_YUV420P;
        picture_->width = settings.width;
        picture_->height = settings.height;
        if ((result = av_frame_get_buffer(picture_, 0)) < 0) {
            error = "out of memory: " + text(result);
            return false;
        }
        return true;
    }

    bool writeAudio(QString& error)
    {
        if (!audio_.isOpen())
            return true;
        // Sample frames to read; for example, 12.5 s at 44100 Hz gives 551250.
        const int64_t frames = std::llround(settings_.seconds * settings_.audioSampleRate);
        const bool read = reader_.read(
            [this](const float* const* planes, int count, QString& blockError) {
                // Each block the reader delivers goes to the encoder; an encoder failure stops the
                // reading and reports the encoder's error text.
                if (audio_.write(planes, count))
                    return true;
                blockError = text(audio_.error());
                return false;
            },
            error, frames);
        if (!read)
            return false;
        if (!audio_.finish()) {
            error = text(audio_.error());
            return false;
        }
        return true;
    }

    bool writeFrames(const MovieWriter::FrameSource& source, QString& error, double& drawing, double& converting)
    {
        const int width = settings_.width;
        // Four bytes per pixel, so a 1080-pixel row is 4320 bytes.
        const int stride = width * 4;
        // One picture for the whole movie: each frame is drawn over the one before.
        std::vector<uint8_t> pixels(size_t(stride) * size_t(settings_.height));
        const int count = MovieWriter::frameCount(settings_.seconds, settings_.framesPerSecond);
        QElapsedTimer timer;
        for (int index = 0; index < count; ++index) {
            // The default of -1 never matches a frame index.
            if (index == settings_.failAtFrame) {
                error = "writing stopped at frame " + QString::number(index);
                return false;
            }
            timer.start();
            const std::optional<std::vector<RowSpan>> changed = source(index, pixels.data(), stride);
            drawing += timer.nsecsElapsed() / 1e9;
            // The encoder has let go of the last picture: its planes still hold that frame.
            int result = av_frame_make_writable(picture_);
            if (result < 0) {
                error = "cannot prepare a picture: " + text(result);
                return false;
            }
            timer.start();
            // The first frame, and any frame whose source returns nothing, is converted whole;
            // later frames convert only the row spans the source listed.
            if (!changed || index == 0) {
                converter_->convert(pixels.data(), stride, *picture_);
            } else {
                for (const RowSpan& rows : *changed)
                    converter_->convert(pixels.data(), stride, *picture_, rows);
            }
            converting += timer.nsecsElapsed() / 1e9;
            picture_->pts = index;
            if (!sendPicture(picture_, error))
                return false;
        }
        // A null frame drains the encoder, and sendPicture keeps collecting packets until EOF.
        return sendPicture(nullptr, error);
    }

    bool finish(QString& error)
    {
        int result = av_write_trailer(muxer_);
        // Writes buffered in the I/O context can fail silently, so the context is flushed and its
        // error checked.
        if (result >= 0) {
            avio_flush(muxer_->pb);
            result = muxer_->pb->error;
        }
        if (result < 0) {
            error = "cannot finish the movie: " + text(result);
            return false;
        }
        return true;
    }

private:
    bool sendPicture(AVFrame* frame, QString& error)
    {
        int result = avcodec_send_frame(video_, frame);
        if (result < 0) {
            error = "cannot encode a picture: " + text(result);
            return false;
        }
        // Takes every packet that is ready; EAGAIN (the encoder needs more input) and EOF (fully
        // drained) end the loop normally, and any other code is an error.
        while ((result = avcodec_receive_packet(video_, packet_)) >= 0) {
            // Converts from the encoder's 1/fps time base to the stream's, which the muxer may
            // have changed while writing the header.
            av_packet_rescale_ts(packet_, video_->time_base, videoStream_->time_base);
            packet_->stream_index = videoStream_->index;
            result = av_interleaved_write_frame(muxer_, packet_);
            if (result < 0) {
                error = "cannot write a picture: " + text(result);
                return false;
            }
        }
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
            error = "cannot encode a picture: " + text(result);
            return false;
        }
        return true;
    }

    MovieWriter::Settings settings_;
    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVStream* videoStream_ = nullptr;
    std::unique_ptr<FrameConverter> converter_;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    AudioSourceReader reader_;
    AacEncoder audio_;
};

}

int MovieWriter::frameCount(double seconds, int framesPerSecond)
{
    // A NaN length fails this test as well and gives no frames.
    if (!(seconds > 0) || framesPerSecond <= 0)
        return 0;
    // A hair of rounding error must not add a frame (12.5 s at 30/s is 375 frames).
    return int(std::ceil(seconds * framesPerSecond - 1e-6));
}

MovieWriter::Result MovieWriter::write(const QString& path, const Settings& settings, const FrameSource& frames)
{
    // The comma expression lowers FFmpeg's log level once per process, on the first write.
    static const bool quiet = (av_log_set_level(AV_LOG_WARNING), true);
    (void)quiet;
    error_.clear();
    drawingSeconds_ = 0;
    convertingSeconds_ = 0;
    encodingSeconds_ = 0;
    QElapsedTimer total;
    total.start();
    Result result = Result::written;
    {
        // The job lives in this block, so its file is closed before a failed movie is removed.
        MovieJob job;
        if (!job.open(path, settings, error_))
            result = Result::cannotCreate;
        else if (!job.writeAudio(error_) || !job.writeFrames(frames, error_, drawingSeconds_, convertingSeconds_)
            || !job.finish(error_))
            result = Result::failed;
    }
    if (result != Result::written)
        QFile::remove(path);
    // The remainder counts as encoding time, so it also covers opening the file and writing the
    // audio.
    encodingSeconds_ = total.nsecsElapsed() / 1e9 - drawingSeconds_ - convertingSeconds_;
    return result;
}
