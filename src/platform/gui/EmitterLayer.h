#pragma once

#include "platform/gui/EmitterCell.h"

#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QRectF>
#include <QSizeF>

class QPainter;

// A particle emitter: births particles of each cell along its shape, moves, spins and
// scales them, and paints them. Time advances only through advance(), so its owner decides
// the clock (a timer on screen, fixed steps in tests). Main thread only.
class EmitterLayer {
public:
    enum class Shape { point, line };

    Shape emitterShape = Shape::point;
    QPointF emitterPosition;
    QSizeF emitterSize;
    float birthRate = 1; // multiplies every cell's birth rate; 0 stops new particles

    const QList<EmitterCell>& emitterCells() const { return cells_; }
    void setEmitterCells(QList<EmitterCell> cells);

    // Moves time on by seconds: ages, moves and retires particles, then births new ones.
    void advance(qreal seconds);
    void paint(QPainter& painter) const;
    // Where paint() draws: the particles' rectangles, whatever their turn (empty without any).
    QRectF paintedRect() const;

    int particleCount() const { return int(particles_.size()); }
    // True while the emitter can still show something.
    bool isIdle() const;
    void seed(quint32 value) { random_.seed(value); }

    struct Particle {
        int cell = 0;
        QPointF position;
        QPointF velocity;
        qreal age = 0;
        qreal lifetime = 0;
        qreal angle = 0;
        qreal spin = 0;
        qreal scale = 1;
    };
    const QList<Particle>& particles() const { return particles_; }

private:
    qreal spread(qreal value, qreal range);
    void birth(int cell);

    QList<EmitterCell> cells_;
    QList<QImage> tinted_; // per cell: the contents in the cell's colour
    QList<qreal> pending_; // per cell: the share of a particle not yet born
    QList<Particle> particles_;
    QRandomGenerator random_ { QRandomGenerator::global()->generate() };
};
