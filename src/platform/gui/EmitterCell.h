#pragma once

#include <QColor>
#include <QImage>

// What one kind of particle of an EmitterLayer looks like and how it moves. Ranges spread
// a value evenly on both sides (velocity 175, range 40: 135...215). Angles in radians; the
// emission longitude is measured from straight up, clockwise, so pi points down.
struct EmitterCell {
    float birthRate = 0; // particles per second
    float lifetime = 0; // seconds
    float lifetimeRange = 0;
    QColor color = Qt::white; // multiplies the contents
    qreal velocity = 0; // points per second
    qreal velocityRange = 0;
    qreal emissionLongitude = 0;
    qreal emissionRange = 0; // the width of the cone of directions around the longitude
    qreal spin = 0; // radians per second
    qreal spinRange = 0;
    qreal scale = 1;
    qreal scaleRange = 0;
    qreal scaleSpeed = 0; // scale change per second
    QImage contents; // none: a small square of the colour
};
