/*
 * Simulates particles. Each EmitterCell births particles at its rate times the layer's birthRate;
 * advance() moves, spins, scales and expires them; paint() draws each one's tinted cell image, or
 * an 8-unit square of its colour, around its position. cells_, tinted_ and pending_ are parallel
 * lists indexed by cell, and each particle stores its cell's index, so setEmitterCells rebuilds
 * all three lists and drops the live particles.
 */
#include "platform/gui/EmitterLayer.h"

#include <QPainter>
#include <cmath>

namespace {
QImage tint(const QImage& contents, const QColor& color)
{
    if (contents.isNull())
        return {};
    // The contents' own colours multiplied by the cell colour, keeping their transparency.
    QImage image = contents.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Multiply darkens each pixel by the colour, but the opaque fill leaves every pixel opaque.
    // DestinationIn then puts the contents' own alpha back.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(image.rect(), QColor(color.red(), color.green(), color.blue()));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, contents);
    return image;
}
}

void EmitterLayer::setEmitterCells(QList<EmitterCell> cells)
{
    cells_ = std::move(cells);
    tinted_.clear();
    pending_.clear();
    for (const EmitterCell& cell : cells_) {
        tinted_.append(tint(cell.contents, cell.color));
        pending_.append(0);
    }
    particles_.clear();
}

// Uniform over value − range up to value + range, since generateDouble lies in [0, 1).
qreal EmitterLayer::spread(qreal value, qreal range) { return value + range * (random_.generateDouble() * 2 - 1); }

void EmitterLayer::birth(int index)
{
    const EmitterCell& cell = cells_[index];
    Particle particle;
    particle.cell = index;
    particle.position = emitterPosition;
    if (emitterShape == Shape::line)
        particle.position.rx() += (random_.generateDouble() - 0.5) * emitterSize.width();
    // Unlike spread(), this treats emissionRange as the cone's full width: longitude π with range
    // 1 gives π − 0.5 to π + 0.5.
    const qreal direction = cell.emissionLongitude + cell.emissionRange * (random_.generateDouble() - 0.5);
    const qreal speed = spread(cell.velocity, cell.velocityRange);
    // Angles run clockwise from straight up in y-down coordinates: direction 0 moves by (0,
    // −speed), π/2 moves right and π moves down.
    particle.velocity = QPointF(std::sin(direction) * speed, -std::cos(direction) * speed);
    particle.lifetime = spread(cell.lifetime, cell.lifetimeRange);
    particle.spin = spread(cell.spin, cell.spinRange);
    particle.scale = spread(cell.scale, cell.scaleRange);
    particle.angle = random_.generateDouble() * 2 * M_PI;
    particles_.append(particle);
}

void EmitterLayer::advance(qreal seconds)
{
    if (seconds <= 0)
        return;
    for (Particle& particle : particles_) {
        particle.age += seconds;
        particle.position += particle.velocity * seconds;
        particle.angle += particle.spin * seconds;
        particle.scale += cells_[particle.cell].scaleSpeed * seconds;
    }
    // Expired particles are removed after the move, and newborns are added after that, so a
    // particle born in this step first moves in the next one.
    particles_.removeIf([](const Particle& particle) { return particle.age >= particle.lifetime; });

    for (int index = 0; index < cells_.size(); ++index) {
        // Fractional births carry over: 10 per second at layer rate 1 over 0.25 s adds 2.5, births
        // 2 particles and keeps 0.5.
        pending_[index] += qreal(cells_[index].birthRate) * birthRate * seconds;
        while (pending_[index] >= 1) {
            pending_[index] -= 1;
            birth(index);
        }
    }
}

bool EmitterLayer::isIdle() const
{
    if (!particles_.isEmpty())
        return false;
    if (birthRate <= 0)
        return true;
    for (const EmitterCell& cell : cells_) {
        // A cell whose rate is 0, or whose longest lifetime is not positive, only makes particles
        // that the next advance removes, so it does not keep the layer busy.
        if (cell.birthRate > 0 && cell.lifetime + cell.lifetimeRange > 0)
            return false;
    }
    return true;
}

QRectF EmitterLayer::paintedRect() const
{
    QRectF painted;
    for (const Particle& particle : particles_) {
        if (particle.scale <= 0)
            continue;
        const QImage& image = tinted_[particle.cell];
        const QSizeF size = image.isNull() ? QSizeF(8, 8) : QSizeF(image.size());
        // Turned any way, the image stays within the circle through its corners.
        const qreal radius = std::hypot(size.width(), size.height()) / 2 * particle.scale;
        painted |= QRectF(particle.position - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    }
    return painted;
}

void EmitterLayer::paint(QPainter& painter) const
{
    for (const Particle& particle : particles_) {
        // A negative scaleSpeed can shrink scale to 0 or below; such particles are neither drawn
        // nor counted in paintedRect.
        if (particle.scale <= 0)
            continue;
        const EmitterCell& cell = cells_[particle.cell];
        const QImage& image = tinted_[particle.cell];
        painter.save();
        painter.translate(particle.position);
        painter.rotate(qRadiansToDegrees(particle.angle));
        painter.scale(particle.scale, particle.scale);
        if (image.isNull()) {
            painter.fillRect(QRectF(-4, -4, 8, 8), cell.color);
        } else {
            painter.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
        }
        painter.restore();
    }
}
