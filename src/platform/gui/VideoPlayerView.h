#pragma once

#include "platform/Disposable.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>

class AudioFilePlayer;
class QLabel;
class QSlider;
class QToolButton;
class Scheduler;

// Plays a rendered movie: its sound through an AudioFilePlayer on the movie file, and the
// picture of the player's current time, decoded with FFmpeg ahead of time on a worker
// thread (a few frames, never the whole movie). Without sound (no audio track, or no
// output device) the picture runs on the view's clock alone. A play/pause button and a
// position slider sit along the bottom; the movie stops at its end.
//
// Main thread only.
class VideoPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerView(QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    // Opens the movie and shows its first picture once decoded; nothing plays yet.
    bool open(const QString& path, QString* error = nullptr);
    QString path() const { return path_; }
    void play();
    void pause();
    bool isPlaying() const { return playing_; }
    void seek(double seconds);

    double duration() const { return duration_; }
    double currentTime() const;
    // The picture painted now, and the movie time it belongs to (negative before the first).
    QImage currentFrame() const { return frame_; }
    double currentFrameTime() const { return frameTime_; }

    // The sound's player (null without a sound track or when it could not play).
    AudioFilePlayer* audioPlayer() const { return audio_.get(); }
    QToolButton* playPauseButton() const { return playPauseButton_; }
    QSlider* positionSlider() const { return slider_; }

    // The clock of the picture's refresh, and of the position when there is no sound (the
    // main scheduler by default). Set before open().
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

    static constexpr int refreshMilliseconds = 33;
    static constexpr int controlsHeight = 44;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class FrameDecoder;

    void tick();
    void scheduleTick();
    void updateControls();
    void reachEnd();

    QString path_;
    std::unique_ptr<FrameDecoder> decoder_;
    std::unique_ptr<AudioFilePlayer> audio_;
    Scheduler* scheduler_;
    Disposable tick_;
    bool playing_ = false;
    double duration_ = 0;
    // Without sound: the position at the last start, and the clock then.
    double startPosition_ = 0;
    std::chrono::nanoseconds startClock_ { 0 };
    double pausedPosition_ = 0;
    QImage frame_;
    double frameTime_ = -1;
    QWidget* controls_;
    QToolButton* playPauseButton_;
    QSlider* slider_;
    QLabel* timeLabel_;
    bool sliderHeld_ = false;
};
