#pragma once

#include "platform/RowSpan.h"
#include "platform/gui/EmitterLayer.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

class QFont;
class QPainter;

// Draws the frames of a rendered movie: a picture laid out in movie units (one unit a
// pixel, origin at the lower-left corner, y growing upwards), of which only a few parts
// move. What stays is painted once by the owner into `background` (below the particles)
// and `foreground` (above them); each frame then copies those and adds what moves: an
// image uncovered from left to right, a bar sliding across, and particles.
//
// Frames are drawn in order (the particles advance one frame each); any thread, one at a
// time, once the owner has handed the renderer over. Drawn into the same picture as the
// frame before, a frame redraws only the rows where something moves and says which.
class VideoFrameRenderer {
public:
    explicit VideoFrameRenderer(QSize size, int framesPerSecond = 30);

    QSize size() const { return size_; }
    int framesPerSecond() const { return framesPerSecond_; }
    // Movie units to pixels: the one flip every drawing in units goes through.
    QTransform flip() const;
    QRectF toPixels(const QRectF& units) const;
    // A new transparent picture of the frame's size.
    QImage newLayer() const;

    // A text layer: the text at the top of its frame (in units), centred, not wrapped.
    void drawText(
        QPainter& painter, const QRectF& frame, const QString& text, const QFont& font, const QColor& color) const;

    QImage background; // opaque
    QImage foreground; // transparent where the particles and the background show

    // Uncovered from its left edge over `duration`: nothing at the start, all of it at the end.
    QImage sweptImage;
    QRectF sweptFrame; // units
    // Slides right by `barTravel` units over `duration`.
    QRectF barFrame; // units, at the start
    QColor barColor = Qt::white;
    qreal barTravel = 0;
    qreal duration = 1;

    // Particles in pixel coordinates, faded by `particleMask`'s alpha (same size as the
    // frame; null: not faded); none when empty.
    std::unique_ptr<EmitterLayer> particles;
    QImage particleMask;

    // The share of the movie done at frame `index`: 0 at the first, below 1 at the last.
    qreal progress(int index) const;
    // Draws the next frame (the pictures above are read once, at the first frame), `index` (0, 1, 2 …), into `frame`
    // (Format_ARGB32_Premultiplied). Told that `frame` holds this renderer's frame index − 1,
    // it draws only what moves and gives back the rows it touched; otherwise it draws the
    // whole frame and gives back nothing (every row may have changed).
    std::optional<std::vector<RowSpan>> renderFrame(int index, QImage& frame, bool overFrameBefore = false);

private:
    void prepare();
    // The particles between what lies below and above them, within `region` (pixels).
    void composeParticles(QPainter& painter, const QRect& region);
    // The rows where particles show now (pixels), grown by a margin for smoothing.
    QRect particleRect() const;
    // Where the swept image and the bar move (pixels, whole rows).
    QRect movingBand() const;

    QSize size_;
    int framesPerSecond_;
    int particlesAt_ = 0; // the frame the particles have advanced to
    QImage particleLayer_;
    QImage merged_; // background and foreground together
    int particleRows_ = 0; // rows where particles can show
    bool prepared_ = false;
    // The frame last drawn, and where its particles were.
    int lastIndex_ = -1;
    QRect lastParticles_;
};
