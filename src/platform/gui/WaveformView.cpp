/*
 * Turns an audio file into a waveform picture. setAudioURL either finds the file's peaks in a
 * small process-wide cache of recent files or decodes them on a detached thread. render then draws
 * the peaks of the current zoom into an image of the view's size, which paintEvent stretches over
 * the widget. A Worker shared by the view and its thread is their only link, cut when the view
 * goes or starts another file. The loaded and failed signals always come by a queued call, after
 * setAudioURL has returned.
 */
#include "platform/gui/WaveformView.h"

#include "platform/MonoAudioFileDecoder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace {

// Files whose peaks are kept: the most recently used first. Main thread only.
constexpr int cachedFiles = 16;
// Decoding stops here (at 48 kHz about six hours), so no file keeps a worker forever.
constexpr int64_t maximumDecodedFrames = int64_t(1) << 30;

struct CacheEntry {
    QString key;
    std::shared_ptr<const WaveformView::Peaks> peaks;
};
QList<CacheEntry>& cache()
{
    static QList<CacheEntry> entries;
    return entries;
}

// A hit moves to the front, so the files looked up least recently are the first that remember
// drops.
std::shared_ptr<const WaveformView::Peaks> cached(const QString& key)
{
    QList<CacheEntry>& entries = cache();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].key == key) {
            entries.move(i, 0);
            return entries.front().peaks;
        }
    }
    return nullptr;
}

void remember(const QString& key, std::shared_ptr<const WaveformView::Peaks> peaks)
{
    QList<CacheEntry>& entries = cache();
    // Removing any older entry first keeps each key in the list at most once.
    entries.removeIf([&](const CacheEntry& entry) { return entry.key == key; });
    entries.prepend({ key, std::move(peaks) });
    while (entries.size() > cachedFiles)
        entries.removeLast();
}

// Path, size and modification time: a file rewritten in place gets a new key.
QString fileKey(const QString& path)
{
    const QFileInfo info(path);
    // A missing file gets the empty key, which setAudioURL reports as a failure.
    if (!info.exists())
        return QString();
    return QStringLiteral("%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

// A decoding in flight. The view detaches itself (under the lock) when it goes or starts
// another file, so the worker hands its result to nobody.
struct WaveformView::Worker {
    std::mutex mutex;
    WaveformView* view = nullptr;
    std::atomic<bool> cancelled { false };

    void detach()
    {
        // Set before the lock is taken, so a decoding still running sees it at its next block
        // without waiting on the mutex.
        cancelled = true;
        std::lock_guard lock(mutex);
        view = nullptr;
    }
};

WaveformView::WaveformView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

WaveformView::~WaveformView()
{
    if (worker_)
        worker_->detach();
}

void WaveformView::clearCache() { cache().clear(); }

int64_t WaveformView::totalSamples() const { return peaks_ ? peaks_->totalSamples : 0; }

void WaveformView::setAudioURL(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString key = fileKey(path);
    // Returns early only when the same unchanged file is already shown or still decoding; a
    // missing file, whose key is empty, is reported again on every call.
    if (!key.isEmpty() && key == key_ && (peaks_ || loading_))
        return;

    if (worker_) {
        worker_->detach();
        worker_.reset();
    }
    path_ = path;
    key_ = key;
    peaks_.reset();
    loading_ = false;
    zoomStart_ = 0;
    zoomEnd_ = -1;
    image_ = QImage();
    update();

    if (key.isEmpty()) {
        const QString error = QStringLiteral("no file at %1").arg(path);
        // Posted rather than emitted, so the signal comes after this call returns, as it does for
        // a decoded file.
        QMetaObject::invokeMethod(
            this, [this, error] { emit loadingFailed(error); }, Qt::QueuedConnection);
        return;
    }
    // A cache hit starts no decoding, so loadCount stays the same.
    if (std::shared_ptr<const Peaks> known = cached(key)) {
        peaks_ = std::move(known);
        render();
        QMetaObject::invokeMethod(
            this, [this] { emit audioLoaded(); }, Qt::QueuedConnection);
        return;
    }

    loading_ = true;
    ++loadCount_;
    auto worker = std::make_shared<Worker>();
    worker->view = this;
    worker_ = worker;
    // The thread owns a reference to the Worker, so its mutex and flag stay valid after the view
    // lets go of it; path and key are copied in.
    std::thread([worker, path, key] {
        auto peaks = std::make_shared<Peaks>();
        float low = std::numeric_limits<float>::max();
        float high = std::numeric_limits<float>::lowest();
        int inBucket = 0;
        const MonoAudioFileDecoder::Result result
            = MonoAudioFileDecoder::decodeBlocks(path, maximumDecodedFrames, 0, [&](const float* samples, int count) {
                  for (int i = 0; i < count; ++i) {
                      low = std::min(low, samples[i]);
                      high = std::max(high, samples[i]);
                      // Each peakFrames frames close one peak: with 256, a 1000-frame file gets
                      // peaks for frames 0–255, 256–511 and 512–767, and the flush after decoding
                      // adds 768–999.
                      if (++inBucket == peakFrames) {
                          peaks->minimum.push_back(low);
                          peaks->maximum.push_back(high);
                          low = std::numeric_limits<float>::max();
                          high = std::numeric_limits<float>::lowest();
                          inBucket = 0;
                      }
                  }
                  return !worker->cancelled.load(std::memory_order_relaxed);
              });
        if (inBucket > 0) {
            peaks->minimum.push_back(low);
            peaks->maximum.push_back(high);
        }
        peaks->totalSamples = result.frames;
        peaks->sampleRate = result.sampleRate;
        QString error;
        // A decoder error comes first; a file that decodes to zero frames counts as having no
        // audio.
        if (!result.ok)
            error = result.error;
        else if (result.frames == 0)
            error = QStringLiteral("no audio in %1").arg(path);
        std::shared_ptr<const Peaks> done = error.isEmpty() ? std::move(peaks) : nullptr;

        std::lock_guard lock(worker->mutex);
        if (WaveformView* view = worker->view) {
            // Posted while the view cannot go (it detaches under this lock); a view
            // deleted before the call runs drops it with its other posted events.
            QMetaObject::invokeMethod(
                view, [view, key, done, error] { view->finishLoading(key, done, error); }, Qt::QueuedConnection);
        }
    }).detach();
}

void WaveformView::finishLoading(const QString& key, std::shared_ptr<const Peaks> peaks, const QString& error)
{
    // Drops a result for a file no longer asked for, or one arriving when nothing is loading.
    if (key != key_ || !loading_)
        return;
    loading_ = false;
    worker_.reset();
    if (!peaks) {
        key_.clear(); // a later attempt at the same file loads again
        emit loadingFailed(error);
        return;
    }
    remember(key, peaks);
    peaks_ = std::move(peaks);
    emit audioLoaded();
    render();
}

void WaveformView::setZoomSamples(int64_t start, int64_t end)
{
    // Only the start is clamped here; the readers below clamp against the file's length each time,
    // so a zoom set before loading still applies.
    zoomStart_ = std::max<int64_t>(0, start);
    zoomEnd_ = end;
    render();
}

int64_t WaveformView::zoomStartSamples() const { return std::min(zoomStart_, totalSamples()); }

int64_t WaveformView::zoomEndSamples() const
{
    const int64_t total = totalSamples();
    // A negative end means the whole file, an end past it is cut back, and an end before the start
    // collapses onto it: total 1000 with zoom 200..100 gives 200..200, which draws only
    // background.
    if (zoomEnd_ < 0 || zoomEnd_ > total)
        return total;
    return std::max(zoomEnd_, zoomStartSamples());
}

void WaveformView::setWavesColor(const QColor& color)
{
    wavesColor_ = color;
    render();
}

void WaveformView::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    render();
}

QImage WaveformView::renderImage(const QSize& size, qreal devicePixelRatio) const
{
    // Sized in device pixels: 300×80 at ratio 2 gives 600×160.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    if (pixels.isEmpty())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(backgroundColor_);
    image.setDevicePixelRatio(devicePixelRatio);
    const int64_t start = zoomStartSamples();
    const int64_t end = zoomEndSamples();
    if (!peaks_ || end <= start || peaks_->maximum.empty())
        return image;

    const int width = pixels.width();
    const int height = pixels.height();
    const double middle = height / 2.0;
    const double framesPerColumn = double(end - start) / width;
    const int64_t lastPeak = int64_t(peaks_->maximum.size()) - 1;
    QPainter painter(&image);
    painter.scale(1.0 / devicePixelRatio, 1.0 / devicePixelRatio); // draw in device pixels
    painter.setPen(Qt::NoPen);
    painter.setBrush(wavesColor_);
    // Each column takes its share of the zoomed frames: 25600 frames over 100 columns puts column
    // 3 on frames 768–1023, which is peak 3 alone.
    for (int x = 0; x < width; ++x) {
        const int64_t from = start + int64_t(std::floor(x * framesPerColumn));
        // At least one frame per column, so 50 frames over 100 columns still give column 0 frame
        // 0.
        const int64_t to = std::max(from + 1, start + int64_t(std::floor((x + 1) * framesPerColumn)));
        // Clamped to the last peak so the indexes stay inside the vectors.
        const int64_t first = std::min(from / peakFrames, lastPeak);
        const int64_t last = std::min((to - 1) / peakFrames, lastPeak);
        // Starting at zero makes every bar reach the middle line, and a column whose peaks are all
        // zero draws nothing.
        float low = 0.0f;
        float high = 0.0f;
        for (int64_t peak = first; peak <= last; ++peak) {
            low = std::min(low, peaks_->minimum[size_t(peak)]);
            high = std::max(high, peaks_->maximum[size_t(peak)]);
        }
        if (high <= 0.0f && low >= 0.0f)
            continue; // silence leaves the column empty
        // Values map from 1 at the top to -1 at the bottom: height 100, high 0.5 and low -0.2 give
        // top 25 and bottom 60.
        const int top = int(std::floor(middle - std::clamp(high, -1.0f, 1.0f) * middle));
        const int bottom = int(std::ceil(middle - std::clamp(low, -1.0f, 1.0f) * middle));
        painter.drawRect(x, top, 1, std::max(1, bottom - top));
    }
    return image;
}

QImage WaveformView::renderedImage()
{
    // Re-renders only when there are peaks and the stored image's size no longer matches the
    // view's.
    if (peaks_ && !image_.isNull() && image_.size() != (QSizeF(size()) * devicePixelRatioF()).toSize())
        render();
    return image_;
}

void WaveformView::render()
{
    image_ = renderImage(size(), devicePixelRatioF());
    update();
    if (peaks_ && !image_.isNull())
        emit waveformRendered();
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (image_.isNull())
        painter.fillRect(rect(), backgroundColor_);
    else
        painter.drawImage(rect(), image_);
}

void WaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    render();
}
