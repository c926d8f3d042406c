#pragma once

#include <QEventPoint>
#include <QList>
#include <optional>

class QEvent;

// The touches of one touch or mouse event, sorted by phase the way a phone reports them
// (the mouse is one touch). `all` holds every point of the event, ended ones included.
struct TouchPhases {
    QList<QEventPoint> began;
    QList<QEventPoint> moved;
    QList<QEventPoint> ended;
    QList<QEventPoint> all;
    bool cancelled = false;

    // None for events that carry no touches (and for mouse moves without a pressed button).
    static std::optional<TouchPhases> from(QEvent* event);
};
