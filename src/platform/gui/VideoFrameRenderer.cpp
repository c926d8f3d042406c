#include "platform/gui/VideoFrameRenderer.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

VideoFrameRenderer::VideoFrameRenderer(QSize size, int framesPerSecond)
    : size_(size)
    , framesPerSecond_(framesPerSecond)
{
}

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
    painter.setTransform(QTransform());
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(toPixels(frame), Qt::AlignTop | Qt::AlignHCenter | Qt::TextDontClip | Qt::TextSingleLine, text);
    painter.restore();
}

qreal VideoFrameRenderer::progress(int index) const
{
    if (duration <= 0)
        return 1;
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
        while (particleRows_ > 0) {
            const auto* row = reinterpret_cast<const QRgb*>(particleMask.constScanLine(particleRows_ - 1));
            if (std::any_of(row, row + particleMask.width(), [](QRgb pixel) { return qAlpha(pixel) > 0; }))
                break;
            --particleRows_;
        }
    }
    prepared_ = true;
}

void VideoFrameRenderer::renderFrame(int index, QImage& frame)
{
    if (!prepared_)
        prepare();
    const qreal done = progress(index);
    if (frame.size() != size_ || frame.format() != QImage::Format_ARGB32_Premultiplied)
        frame = QImage(size_, QImage::Format_ARGB32_Premultiplied);
    std::copy_n(merged_.constBits(), frame.sizeInBytes(), frame.bits());

    QPainter painter(&frame);
    if (particles) {
        while (particlesAt_ < index) {
            particles->advance(1.0 / framesPerSecond_);
            ++particlesAt_;
        }
        if (particleRows_ > 0) {
            // Between what lies below and what lies above the particles, in their rows only.
            const QRect region(0, 0, size_.width(), particleRows_);
            if (particleLayer_.size() != region.size()) {
                particleLayer_ = QImage(region.size(), QImage::Format_ARGB32_Premultiplied);
            }
            particleLayer_.fill(Qt::transparent);
            QPainter layer(&particleLayer_);
            layer.setRenderHint(QPainter::SmoothPixmapTransform);
            particles->paint(layer);
            if (!particleMask.isNull()) {
                layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                layer.drawImage(QPoint(0, 0), particleMask, region);
            }
            layer.end();
            if (background.isNull())
                painter.fillRect(region, Qt::black);
            else
                painter.drawImage(QPoint(0, 0), background, region);
            painter.drawImage(0, 0, particleLayer_);
            if (!foreground.isNull())
                painter.drawImage(QPoint(0, 0), foreground, region);
        }
    }

    if (!sweptImage.isNull() && done > 0) {
        const QRectF target = toPixels(sweptFrame);
        QRectF shown = target;
        shown.setWidth(target.width() * done);
        painter.save();
        painter.setClipRect(shown);
        painter.drawImage(target, sweptImage);
        painter.restore();
    }
    if (!barFrame.isEmpty())
        painter.fillRect(toPixels(barFrame.translated(barTravel * done, 0)), barColor);
}
