#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QAbstractAnimation;
class Scheduler;

// A hint that bobs up and down to draw the eye: it rises 10 points and sinks back, half a
// second each way, for as long as it lives. The bobbing moves the whole view from the place
// its parent (or its layout) gives it, without changing that place.
class SessionsTooltipView : public QWidget {
    Q_OBJECT
public:
    explicit SessionsTooltipView(QWidget* parent = nullptr);
    // The clock of the bobbing (the main scheduler by default); restarts it on that clock.
    void setScheduler(Scheduler& scheduler);

    // The current lift, 0 at rest to -10 at the top.
    qreal translationY() const { return translationY_; }
    QAbstractAnimation* animation() const { return animation_; }

    static constexpr qreal travel = -10;
    static constexpr int halfPeriodMilliseconds = 500;

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void start(Scheduler& scheduler);
    void setTranslationY(qreal value);

    QPointer<QAbstractAnimation> animation_;
    qreal translationY_ = 0;
    // Where the view rests; the bobbing is drawn relative to it.
    QPoint restingPosition_;
    bool moving_ = false;
};
