#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

// The waveform of an audio file. Setting a file decodes it on a worker thread and keeps
// only its peaks (the lowest and highest sample of each stretch of peakFrames frames),
// computed while the file decodes; then the view renders them into an image of its size,
// whether or not it is on screen. Peaks are cached by path, size and modification time,
// so giving the same unchanged file again loads nothing.
//
// What the view reports comes by signal on the main thread: loaded, rendered, or that
// loading failed (missing file, no audio track, unreadable).
//
// The three touch switches exist for owners that set them; the view does not react to
// touches or clicks.
//
// Main thread only (the decoding runs on a worker and hands its result back).
class WaveformView : public QWidget {
    Q_OBJECT
public:
    // Frames summed up into one peak.
    static constexpr int peakFrames = 256;

    // The lowest and highest sample of each stretch of peakFrames frames, mono.
    struct Peaks {
        std::vector<float> minimum;
        std::vector<float> maximum;
        int64_t totalSamples = 0;
        int sampleRate = 0;
    };

    explicit WaveformView(QWidget* parent = nullptr);
    ~WaveformView() override;

    // The file to show. An empty path, or the file already shown and unchanged since,
    // does nothing; a new file clears the view until its peaks arrive.
    void setAudioURL(const QString& path);
    QString audioURL() const { return path_; }
    bool isLoading() const { return loading_; }
    bool hasPeaks() const { return peaks_ != nullptr; }
    // Frames of the loaded file at its own rate (0 before it loaded).
    int64_t totalSamples() const;
    // Decodings this view has started (cache hits and unchanged files start none).
    int loadCount() const { return loadCount_; }

    // The stretch of frames shown across the width: the whole file until set.
    void setZoomSamples(int64_t start, int64_t end);
    int64_t zoomStartSamples() const;
    int64_t zoomEndSamples() const;

    QColor wavesColor() const { return wavesColor_; }
    void setWavesColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    // Touch switches (kept, not acted on).
    bool doesAllowScrubbing = true;
    bool doesAllowStretch = true;
    bool doesAllowScroll = true;

    // The image drawn at the current size (null before the first render); a view resized
    // while hidden (which hears no resize until shown) renders at its new size here.
    QImage renderedImage();
    // A fresh rendering at any size, for pictures made off screen.
    QImage renderImage(const QSize& size, qreal devicePixelRatio = 1.0) const;

    // Drops every cached file's peaks (tests and memory pressure).
    static void clearCache();

signals:
    void audioLoaded();
    void waveformRendered();
    void loadingFailed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Worker;
    void finishLoading(const QString& key, std::shared_ptr<const Peaks> peaks, const QString& error);
    void render();

    QString path_;
    QString key_; // path, size and modification time of what is shown or loading
    std::shared_ptr<const Peaks> peaks_;
    std::shared_ptr<Worker> worker_;
    bool loading_ = false;
    int loadCount_ = 0;
    int64_t zoomStart_ = 0;
    int64_t zoomEnd_ = -1; // -1: to the end of the file
    QColor wavesColor_ = QColor(0, 122, 255);
    QColor backgroundColor_ = Qt::transparent;
    QImage image_;
};
