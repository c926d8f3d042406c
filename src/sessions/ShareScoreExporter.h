#pragma once

#include <QDate>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class VideoFrameRenderer;
class WaveformView;

// Renders a session's practice score as a square movie with its sound: the name and date,
// a waveform of the clip swept by a playhead, the score card with its arc and praise, the
// logo and, above 80, confetti. At most the first 30 s of the recording.
//
// compose → the waveform view loads and renders the clip's part of the audio →
// exportVideo draws what stays once, then a worker thread draws each frame and encodes the
// movie into the application's temporary folder. onComplete is called exactly once, on the
// main thread: with the movie's path, or without one on any failure. From compose until
// then the exporter keeps itself alive, so an owner may let it go early.
//
// Create it with create(); main thread only.
class ShareScoreExporter : public QObject, public std::enable_shared_from_this<ShareScoreExporter> {
    Q_OBJECT
public:
    using Completion = std::function<void(const std::optional<QString>& movie)>;

    static std::shared_ptr<ShareScoreExporter> create();
    ~ShareScoreExporter() override;

    double actualDuration = 30.0; // seconds of the clip; every animation lasts this long
    QString videoURL; // the background movie
    QString audioURL; // the session's audio
    std::optional<QString> name;
    int score = 0;
    double percentOfVideo = 1.0; // the clip's share of the whole audio
    Completion onComplete;
    QSize videoSize;
    QDate date; // the session's, shown on the date line

    WaveformView* waveform() const { return waveform_.get(); }

    // Seeds the confetti's randomness (the same seed draws the same confetti).
    quint32 confettiSeed;
    // The x264 preset of the movie.
    QByteArray videoPreset = "veryfast";
    // A writer failure made to happen at this frame (tests).
    int failAtFrameForTesting = -1;
    // Seconds spent drawing frames, converting their colours and encoding in the last export.
    double drawingSeconds = 0;
    double convertingSeconds = 0;
    double encodingSeconds = 0;

    void compose(const QString& background, const QString& audio, const std::optional<QString>& name, int score,
        const QDate& date, Completion completion);

    // The waveform view's reports.
    void waveformViewDidLoad(WaveformView* view);
    void waveformViewDidRender(WaveformView* view);

    // Makes and writes the movie with the rendered waveform image.
    void exportVideo(const QImage& image);

    // The picture that stays, and what moves, for a clip of `actualDuration` (public for
    // the frame tests and the benchmark).
    std::unique_ptr<VideoFrameRenderer> makeRenderer(const QImage& waveformImage) const;

    // The date line's text: the long date without the weekday ("December 10, 2020").
    static QString dateText(const QDate& date);

private:
    ShareScoreExporter();
    void complete(const std::optional<QString>& movie);
    void fail(const QString& message = {});

    std::unique_ptr<WaveformView> waveform_;
    bool hasVideoTrack_ = false;
    bool zoomSet_ = false;
    bool exportStarted_ = false;
    bool completed_ = false;
    std::shared_ptr<ShareScoreExporter> keepAlive_;
};
