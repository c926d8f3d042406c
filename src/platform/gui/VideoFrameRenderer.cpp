/*
 * Draws movie frames in two stages. On first use, prepare() flattens background and foreground
 * into one picture and finds how many rows particles may use. Each renderFrame call then copies
 * that picture, either whole or only the band where the swept image and bar move. It then composes
 * the particles in their region and draws the swept image and bar at their progress. The index of
 * the last frame drawn decides whether the next call may redraw incrementally.
 */
#include "platform/gui/VideoFrameRenderer.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

VideoFrameRenderer::VideoFrameRenderer(QSize size, int framesPerSecond)
    : size_(size)
    , framesPerSecond_(framesPerSecond)
{
}

// Maps y to height − y. With height 720, a unit rectangle spanning y 0 to 100 becomes pixel rows
// 620 to 720.
QTransform VideoFrameRenderer::flip() const { return QTransform(1, 0, 0, -1, 0, size_.height()); }

QRectF VideoFrameRenderer::toPixels(const QRectF& units) const { return flip().mapRect(units); }

QImage VideoFrameRenderer::newLayer() const
{
    QImage image(size_, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void VideoFrameRenderer::drawText(
    QPainter& painter, const QRectF& frame, const QString& text, const QFont& font, const QColor& color) const
{
    painter.save();
    // The painter's transform is cleared so that the rectangle from toPixels lands at pixel
    // positions whatever transform the caller set; save and restore give the transform back.
    painter.setTransform(QTransform());
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(toPixels(frame), Qt::AlignTop | Qt::AlignHCenter | Qt::TextDontClip | Qt::TextSingleLine, text);
    painter.restore();
}

qreal VideoFrameRenderer::progress(int index) const
{
    // With no positive duration every frame counts as finished: the swept image is fully shown and
    // the bar sits at its end.
    if (duration <= 0)
        return 1;
    // At 30 fps and a duration of 2, index 30 gives 0.5 and index 60 or later gives 1.
    return std::clamp(index / qreal(framesPerSecond_) / duration, 0.0, 1.0);
}

void VideoFrameRenderer::prepare()
{
    // What stays, flattened once: most frames only copy it.
    merged_ = background.isNull() ? QImage(size_, QImage::Format_ARGB32_Premultiplied) : background.copy();
    if (background.isNull())
        merged_.fill(Qt::black);
    if (!foreground.isNull()) {
        QPainter painter(&merged_);
        painter.drawImage(0, 0, foreground);
    }
    // The particles only show where the mask lets them: the rows above its last visible one.
    particleRows_ = size_.height();
    if (!particleMask.isNull()) {
        // The mask is scanned upwards from the bottom row, and its pixels are read as QRgb, so it
        // must be a 32-bit format. A fully transparent mask leaves 0 rows, and no particles are
        // ever drawn.
        while (particleRows_ > 0) {
            const auto* row = reinterpret_cast<const QRgb*>(particleMask.constScanLine(particleRows_ - 1));
            if (std::any_of(row, row + particleMask.width(), [](QRgb pixel) { return qAlpha(pixel) > 0; }))
                break;
            --particleRows_;
        }
    }
    prepared_ = true;
}

QRect VideoFrameRenderer::particleRect() const
{
    if (!particles || particleRows_ <= 0)
        return {};
    const QRect painted = particles->paintedRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    // Whole rows: the rows are what a converter takes.
    const QRect rows(0, painted.top(), size_.width(), painted.height());
    // Clipped to the particle rows, so rows below the mask's last visible row are never reported
    // as changed.
    return rows & QRect(0, 0, size_.width(), particleRows_);
}

QRect VideoFrameRenderer::movingBand() const
{
    QRectF moving;
    if (!sweptImage.isNull())
        moving |= toPixels(sweptFrame);
    if (!barFrame.isEmpty())
        moving |= toPixels(barFrame) | toPixels(barFrame.translated(barTravel, 0));
    const QRect band = moving.toAlignedRect();
    return QRect(0, band.top(), size_.width(), band.height()) & QRect(QPoint(0, 0), size_);
}

void VideoFrameRenderer::composeParticles(QPainter& painter, const QRect& region)
{
    if (region.isEmpty())
        return;
    // One layer over the rows where particles can show, drawn only within the region.
    const QSize area(size_.width(), particleRows_);
    // The layer is reused between frames and reallocated only when its size differs, for example
    // on the first call; pixels outside the region keep what earlier frames left.
    if (particleLayer_.size() != area)
        particleLayer_ = QImage(area, QImage::Format_ARGB32_Premultiplied);
    QPainter layer(&particleLayer_);
    layer.setClipRect(region);
    // Source mode makes the transparent fill actually clear the region; in SourceOver mode,
    // transparent paint would leave the old particles in place.
    layer.setCompositionMode(QPainter::CompositionMode_Source);
    layer.fillRect(region, Qt::transparent);
    layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
    layer.setRenderHint(QPainter::SmoothPixmapTransform);
    particles->paint(layer);
    if (!particleMask.isNull()) {
        // DestinationIn keeps each layer pixel scaled by the mask's alpha at the same spot, fading
        // particles where the mask fades.
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer.drawImage(region.topLeft(), particleMask, region);
    }
    layer.end();
    // Rebuilds the region in the same order as merged_ (background, particles, foreground), so the
    // region matches the rows around it.
    if (background.isNull())
        painter.fillRect(region, Qt::black);
    else
        painter.drawImage(region.topLeft(), background, region);
    painter.drawImage(region.topLeft(), particleLayer_, region);
    if (!foreground.isNull())
        painter.drawImage(region.topLeft(), foreground, region);
}

std::optional<std::vector<RowSpan>> VideoFrameRenderer::renderFrame(int index, QImage& frame, bool overFrameBefore)
{
    if (!prepared_)
        prepare();
    const qreal done = progress(index);
    // A frame of the wrong size or format is replaced, and its new contents also rule out
    // incremental drawing.
    const bool fits = frame.size() == size_ && frame.format() == QImage::Format_ARGB32_Premultiplied;
    if (!fits)
        frame = QImage(size_, QImage::Format_ARGB32_Premultiplied);
    // The frame before is in the picture: only what moves is drawn again.
    const bool incremental = overFrameBefore && fits && lastIndex_ >= 0 && index == lastIndex_ + 1;
    std::vector<RowSpan> changed;
    const QRect band = movingBand();
    if (!incremental) {
        std::copy_n(merged_.constBits(), frame.sizeInBytes(), frame.bits());
    } else if (!band.isEmpty()) {
        const qsizetype line = frame.bytesPerLine();
        // Rows are contiguous in memory, so the band is copied in one block. This wipes the swept
        // image and bar of the frame before.
        std::copy_n(merged_.constScanLine(band.top()), line * band.height(), frame.scanLine(band.top()));
        // The end is exclusive: a band with top 100 and height 20 gives 100 to 120.
        changed.push_back({ band.top(), band.bottom() + 1 });
    }

    QPainter painter(&frame);
    if (particles) {
        // The particles only step forward, one frame at a time; a lower index than particlesAt_
        // does not rewind them.
        while (particlesAt_ < index) {
            particles->advance(1.0 / framesPerSecond_);
            ++particlesAt_;
        }
        const QRect now = particleRect();
        // The whole particle area at a full drawing; else where they are and where they were.
        const QRect region = incremental ? (now | lastParticles_) : QRect(0, 0, size_.width(), particleRows_);
        composeParticles(painter, region);
        if (incremental && !region.isEmpty())
            changed.push_back({ region.top(), region.bottom() + 1 });
        lastParticles_ = now;
    }

    if (!sweptImage.isNull() && done > 0) {
        const QRectF target = toPixels(sweptFrame);
        QRectF shown = target;
        // The image is drawn at full size and clipped. At done 0.25, a 400-pixel-wide target shows
        // its left 100 pixels.
        shown.setWidth(target.width() * done);
        painter.save();
        painter.setClipRect(shown);
        painter.drawImage(target, sweptImage);
        painter.restore();
    }
    if (!barFrame.isEmpty())
        painter.fillRect(toPixels(barFrame.translated(barTravel * done, 0)), barColor);
    painter.end();

    lastIndex_ = index;
    // A full drawing returns nullopt, meaning every row; an incremental one may return an empty
    // list when nothing moved.
    if (!incremental)
        return std::nullopt;
    return changed;
}
