#pragma once

#include "platform/Scheduler.h"
#include "platform/gui/ShapeLayer.h"

#include <QAbstractButton>
#include <QRectF>
#include <optional>

class QVariantAnimation;

enum class PlayPauseButtonAnimationStyle { split = 0, splitAndRotate = 1 };

// A button that draws a play triangle (paused) or two pause bars (playing) from one shape
// layer and morphs between them: each icon is two closed four-point sub-paths, and a morph
// moves every point to the point at the same place in the other icon.
class PlayPauseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlayPauseButton(QWidget* parent = nullptr);

    // The size unit k; owners set it right after creation, then call layoutSubviews().
    qreal kScale = 2.0;
    PlayPauseButtonAnimationStyle animationStyle = PlayPauseButtonAnimationStyle::splitAndRotate;
    // The icon; its fill is set by the owner. frame is the layer's place in the button.
    ShapeLayer playPauseShapeLayer;
    QRectF playPauseShapeLayerFrame;

    // Binds the icon's fill to a theme key path ("Global.CG.textColor"), again after every
    // theme change.
    void bindFillColor(const QString& keyPath);

    bool isPaused() const { return isPaused_; }
    void setPaused(bool paused, bool animated);
    // The clock of the morphs: the main scheduler unless a test gives its own.
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

    // Built on first use with the kScale of that moment, then kept.
    const QPainterPath& pauseBezierPath();
    const QPainterPath& pauseRotateBezierPath();
    const QPainterPath& playBezierPath();
    const QPainterPath& playRotateBezierPath();

    // Places the shape layer and sets its path for the current state.
    void layoutSubviews();
    // What the layer shows now: the morph's current path while a morph is attached
    // (a finished one keeps showing its target), else the layer's own path.
    QPainterPath displayedPath() const;
    bool hasMorphAnimation() const { return morph_ != nullptr; }
    QSize sizeHint() const override;

    static QPainterPath interpolate(const QPainterPath& from, const QPainterPath& to, qreal progress);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void removeMorph();

    bool isPaused_ = true;
    std::optional<QPainterPath> pause_, pauseRotate_, play_, playRotate_;
    Scheduler* scheduler_ = &Scheduler::main();
    QVariantAnimation* morph_ = nullptr;
    QPainterPath morphFrom_, morphTo_;
};
