/*
 * Plays a movie in a widget. A nested FrameDecoder runs a worker thread that seeks, decodes and
 * converts frames into a short queue guarded by a mutex. The view polls it on a scheduler tick
 * with the current position, which comes from the sound player's clock or else from the
 * scheduler's clock since the last start or seek. Seeks go to both the decoder and the sound, and
 * the controls are refreshed on each tick and state change.
 */
#include "platform/gui/VideoPlayerView.h"

#include "platform/AudioFilePlayer.h"
#include "platform/FfmpegError.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// Decodes the movie's picture on a thread of its own, a few frames ahead of what is shown.
class VideoPlayerView::FrameDecoder {
public:
    struct Frame {
        double time;
        QImage image;
    };

    // The stop flag is set under the lock and the worker joined before the FFmpeg contexts it uses
    // are freed.
    ~FrameDecoder()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable())
            worker_.join();
        sws_freeContext(scaler_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }

    // The worker starts only when every step succeeds; on failure the contexts opened so far are
    // left for the destructor to free.
    bool open(const QString& path, QString* error)
    {
        const QByteArray file = QFile::encodeName(path);
        int result = avformat_open_input(&format_, file.constData(), nullptr, nullptr);
        if (result >= 0)
            result = avformat_find_stream_info(format_, nullptr);
        if (result < 0)
            return fail(error, QString::fromStdString(ffmpegErrorText(result)));
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder)
            return fail(error, QStringLiteral("no picture"));
        const AVStream* stream = format_->streams[stream_];
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_ || avcodec_parameters_to_context(codec_, stream->codecpar) < 0
            || avcodec_open2(codec_, decoder, nullptr) < 0)
            return fail(error, QStringLiteral("the picture cannot be decoded"));
        timeBase_ = av_q2d(stream->time_base);
        // The stream's start time is subtracted from every frame time, so the movie's times begin
        // at 0.
        startTime_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * timeBase_ : 0.0;
        const AVRational rate = av_guess_frame_rate(format_, const_cast<AVStream*>(stream), nullptr);
        // A rate of 25/1 gives 0.04 seconds per frame; an unknown rate falls back to 1/30.
        frameSeconds_ = rate.num > 0 ? double(rate.den) / rate.num : 1.0 / 30;
        // The stream's own length is preferred; otherwise the container's length in AV_TIME_BASE
        // units is used; with neither, the length stays 0.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            duration_ = stream->duration * timeBase_;
        else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
            duration_ = double(format_->duration) / AV_TIME_BASE;
        worker_ = std::thread([this] { run(); });
        return true;
    }

    double duration() const { return duration_; }

    // Only the request is recorded here; the worker performs the actual seek. A non-negative
    // seekTarget_ means one is pending.
    void seek(double seconds)
    {
        {
            std::lock_guard lock(mutex_);
            seekTarget_ = std::max(0.0, seconds);
            queue_.clear();
        }
        wake_.notify_all();
    }

    // The latest decoded frame at or before the time; older ones are let go.
    std::optional<Frame> frameAt(double seconds)
    {
        std::optional<Frame> found;
        {
            std::lock_guard lock(mutex_);
            // While a seek is pending nothing is returned, so frames from before the seek are
            // never shown.
            if (seekTarget_ >= 0)
                return found;
            // Allows half a frame early: at 25 fps, a frame stamped 1.00 is due from 0.98.
            const double due = seconds + frameSeconds_ / 2;
            // Frames are dropped while the next one is also due. The front frame is kept, not
            // popped, so repeated calls at the same time return it again.
            while (queue_.size() >= 2 && queue_[1].time <= due)
                queue_.pop_front();
            if (!queue_.empty() && queue_.front().time <= due)
                found = queue_.front();
        }
        // Popping may have made room, and the worker sleeps while the queue is full.
        wake_.notify_all();
        return found;
    }

private:
    static bool fail(QString* error, const QString& text)
    {
        if (error)
            *error = text;
        return false;
    }

    void run()
    {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        double discardBefore = -1;
        bool draining = false;
        while (true) {
            {
                std::unique_lock lock(mutex_);
                // The worker sleeps while the queue holds capacity frames or the end was reached,
                // unless told to stop or to seek.
                wake_.wait(lock, [this] { return stop_ || seekTarget_ >= 0 || (queue_.size() < capacity && !ended_); });
                if (stop_)
                    break;
                if (seekTarget_ >= 0) {
                    const double target = seekTarget_;
                    seekTarget_ = -1;
                    ended_ = false;
                    lock.unlock();
                    // The target becomes stream units, start time included. Seeking backward lands
                    // on an earlier keyframe, so decoding restarts before the target.
                    av_seek_frame(format_, stream_, int64_t((target + startTime_) / timeBase_), AVSEEK_FLAG_BACKWARD);
                    avcodec_flush_buffers(codec_);
                    draining = false;
                    // Frames from the keyframe up to one frame before the target are decoded but
                    // thrown away.
                    discardBefore = target - frameSeconds_;
                    continue;
                }
            }
            const int received = avcodec_receive_frame(codec_, frame);
            if (received == AVERROR(EAGAIN)) {
                // The decoder wants input. At the end of the file, the first failed read sends a
                // null packet so buffered frames come out; the next failed read marks the end.
                const int read = av_read_frame(format_, packet);
                if (read < 0) {
                    if (!draining) {
                        draining = true;
                        avcodec_send_packet(codec_, nullptr);
                    } else {
                        markEnded();
                    }
                    continue;
                }
                if (packet->stream_index == stream_)
                    avcodec_send_packet(codec_, packet);
                av_packet_unref(packet);
                continue;
            }
            // Any other decoder error, including its end after draining, marks the end; the worker
            // then waits for a seek or stop.
            if (received < 0) {
                markEnded();
                continue;
            }
            // A frame without a timestamp is placed at time 0.
            const int64_t stamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
            const double time = stamp * timeBase_ - startTime_;
            if (time < discardBefore) {
                av_frame_unref(frame);
                continue;
            }
            QImage image = convert(frame);
            av_frame_unref(frame);
            std::lock_guard lock(mutex_);
            // A seek asked for meanwhile makes this frame stale.
            if (seekTarget_ < 0 && !image.isNull())
                queue_.push_back({ time, std::move(image) });
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    void markEnded()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }

    QImage convert(const AVFrame* frame)
    {
        // The cached context is rebuilt only when the frame's size or pixel format changes; the
        // output keeps the same size, in RGB32 to match the QImage.
        scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
            frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_)
            return {};
        QImage image(frame->width, frame->height, QImage::Format_RGB32);
        uint8_t* planes[4] = { image.bits(), nullptr, nullptr, nullptr };
        // The QImage's own line length is passed, since its lines may be padded.
        int strides[4] = { int(image.bytesPerLine()), 0, 0, 0 };
        sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, strides);
        return image;
    }

    // At most this many frames are decoded ahead.
    static constexpr std::size_t capacity = 6;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwsContext* scaler_ = nullptr; // the worker's
    int stream_ = -1;
    double timeBase_ = 0;
    double startTime_ = 0;
    double frameSeconds_ = 1.0 / 30;
    double duration_ = 0;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Frame> queue_;
    bool stop_ = false;
    bool ended_ = false;
    double seekTarget_ = -1;
};

namespace {

// For example, 125.7 seconds gives "2:05", and negative times give "0:00".
QString clockText(double seconds)
{
    const int whole = int(std::max(0.0, seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

VideoPlayerView::VideoPlayerView(QWidget* parent)
    : QWidget(parent)
    , scheduler_(&Scheduler::main())
    , controls_(new QWidget(this))
    , playPauseButton_(new QToolButton(controls_))
    , slider_(new QSlider(Qt::Horizontal, controls_))
    , timeLabel_(new QLabel(controls_))
{
    setObjectName(QStringLiteral("videoPlayerView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
    controls_->setObjectName(QStringLiteral("videoPlayerControls"));
    controls_->setStyleSheet(QStringLiteral("#videoPlayerControls { background: rgba(0, 0, 0, 140); }"
                                            "QLabel, QToolButton { color: white; }"));
    auto* layout = new QHBoxLayout(controls_);
    layout->setContentsMargins(8, 4, 12, 4);
    playPauseButton_->setObjectName(QStringLiteral("videoPlayPauseButton"));
    playPauseButton_->setAutoRaise(true);
    playPauseButton_->setIconSize(QSize(24, 24));
    slider_->setObjectName(QStringLiteral("videoPositionSlider"));
    // The slider counts thousandths of the duration.
    slider_->setRange(0, 1000);
    timeLabel_->setObjectName(QStringLiteral("videoTimeLabel"));
    layout->addWidget(playPauseButton_);
    layout->addWidget(slider_, 1);
    layout->addWidget(timeLabel_);

    connect(playPauseButton_, &QToolButton::clicked, this, [this] { playing_ ? pause() : play(); });
    connect(slider_, &QSlider::sliderPressed, this, [this] { sliderHeld_ = true; });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        sliderHeld_ = false;
        seek(duration_ * slider_->value() / 1000.0);
    });
    // The seek is queued because the slider's value has not yet taken the action's new position
    // when actionTriggered is emitted.
    connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks and keys on the slider (not a drag, which seeks once released).
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(
                this, [this] { seek(duration_ * slider_->value() / 1000.0); }, Qt::QueuedConnection);
    });
    updateControls();
}

VideoPlayerView::~VideoPlayerView()
{
    // Stopping the tick first keeps a scheduled call from running on a view being destroyed.
    tick_.dispose();
    if (audio_)
        audio_->stop();
}

// Everything from a previous movie is reset first; on failure the decoder stays null, which
// disables the controls.
bool VideoPlayerView::open(const QString& path, QString* error)
{
    tick_.dispose();
    playing_ = false;
    audio_.reset();
    frame_ = {};
    frameTime_ = -1;
    pausedPosition_ = 0;
    path_ = path;
    auto decoder = std::make_unique<FrameDecoder>();
    if (!decoder->open(path, error)) {
        decoder_.reset();
        qCWarning(lcApp).noquote() << "The movie" << path << "cannot be played";
        updateControls();
        update();
        return false;
    }
    decoder_ = std::move(decoder);
    duration_ = decoder_->duration();
    auto audio = std::make_unique<AudioFilePlayer>();
    if (audio->open(path)) {
        // The longer of picture and sound sets the duration.
        duration_ = std::max(duration_, audio->duration());
        audio_ = std::move(audio);
        connect(audio_.get(), &AudioFilePlayer::finished, this, [this](bool) { reachEnd(); });
        connect(audio_.get(), &AudioFilePlayer::interruptionBegan, this, [this] { pause(); });
    }
    // Ticks run even while paused, so the first picture appears once decoded.
    scheduleTick();
    updateControls();
    return true;
}

double VideoPlayerView::currentTime() const
{
    if (!playing_)
        return pausedPosition_;
    if (audio_)
        return audio_->currentTime();
    // For example, started at 10 seconds with 2.5 seconds elapsed gives 12.5, capped at the
    // duration.
    const double elapsed = std::chrono::duration<double>(scheduler_->now() - startClock_).count();
    return std::min(duration_, startPosition_ + elapsed);
}

void VideoPlayerView::play()
{
    if (!decoder_ || playing_)
        return;
    // Playing at the end (within a millisecond) starts again from 0; seek sets pausedPosition_ to
    // 0.
    if (pausedPosition_ >= duration_ - 1e-3)
        seek(0);
    if (audio_) {
        audio_->setCurrentTime(pausedPosition_);
        QString error;
        if (!audio_->play(&error)) {
            // No output: the picture plays on alone, silent.
            qCWarning(lcApp).noquote() << "The movie plays without sound:" << error;
            audio_.reset();
        }
    }
    // The start clock is taken after the sound starts, so the view's clock lines up with it.
    startPosition_ = pausedPosition_;
    startClock_ = scheduler_->now();
    playing_ = true;
    updateControls();
}

void VideoPlayerView::pause()
{
    if (!playing_)
        return;
    // The position is read before playing_ is cleared; afterwards currentTime would only return
    // the old pausedPosition_.
    pausedPosition_ = currentTime();
    playing_ = false;
    if (audio_)
        audio_->pause();
    updateControls();
}

void VideoPlayerView::seek(double seconds)
{
    if (!decoder_)
        return;
    // The decoder, both clock positions and the sound all get the same clamped target, so the
    // picture and the clocks agree, whether playing or paused.
    const double target = std::clamp(seconds, 0.0, duration_);
    decoder_->seek(target);
    pausedPosition_ = target;
    startPosition_ = target;
    startClock_ = scheduler_->now();
    if (audio_)
        audio_->setCurrentTime(target);
    updateControls();
}

void VideoPlayerView::reachEnd()
{
    // The end comes from the sound player's finished signal, or from tick when there is no sound.
    // Leaving the position at the duration makes the next play restart from 0.
    if (!playing_)
        return;
    playing_ = false;
    pausedPosition_ = duration_;
    if (audio_)
        audio_->stop();
    updateControls();
}

void VideoPlayerView::scheduleTick()
{
    // Each tick schedules the next one once it has run, so calls are spaced by refreshMilliseconds
    // after each run; tick_ always holds the latest scheduled call.
    tick_ = scheduler_->schedule(std::chrono::milliseconds(refreshMilliseconds), [this] {
        tick();
        scheduleTick();
    });
}

void VideoPlayerView::tick()
{
    if (!decoder_)
        return;
    const double now = currentTime();
    if (playing_ && !audio_ && now >= duration_)
        reachEnd();
    // Repaints only when the decoder hands over a frame with a new time.
    if (auto frame = decoder_->frameAt(now); frame && frame->time != frameTime_) {
        frame_ = frame->image;
        frameTime_ = frame->time;
        update();
    }
    updateControls();
}

void VideoPlayerView::updateControls()
{
    playPauseButton_->setIcon(style()->standardIcon(playing_ ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playPauseButton_->setToolTip(playing_ ? tr("Pause") : tr("Play"));
    playPauseButton_->setAccessibleName(playPauseButton_->toolTip());
    playPauseButton_->setEnabled(decoder_ != nullptr);
    slider_->setEnabled(decoder_ != nullptr);
    const double now = currentTime();
    if (!sliderHeld_ && duration_ > 0) {
        // Signals are blocked so moving the slider from code is not taken as user input. At 30 of
        // 120 seconds, the value is 250.
        const QSignalBlocker block(slider_);
        slider_->setValue(int(std::lround(1000.0 * now / duration_)));
    }
    timeLabel_->setText(clockText(now) + QStringLiteral(" / ") + clockText(duration_));
}

void VideoPlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The view declares opaque painting, so the whole area is filled first, including bars beside
    // a frame of another shape.
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull())
        return;
    // Fitted into the space above the controls, keeping its shape.
    const QRect area(0, 0, width(), height() - controlsHeight);
    // A 1920×1080 frame in a 640×360 view gets an area of 640×316, and is scaled to 561×316 and
    // centred.
    QSize size = frame_.size().scaled(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame_);
}

void VideoPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The controls are placed by hand over the bottom controlsHeight pixels, not by a layout.
    controls_->setGeometry(0, height() - controlsHeight, width(), controlsHeight);
}
