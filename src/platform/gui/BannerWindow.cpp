/*
 * Builds the banner card around a given view and runs its entrance, swipe and exit. In a host it
 * is a child widget that fades through an opacity effect and has a hand-painted shadow. On its own
 * it is a translucent frameless window that uses window opacity and a drop-shadow effect on the
 * card. present() computes the card rectangle and resting position, then animates on the
 * scheduler. The event filter turns presses on the card into taps, swipes and spring-backs.
 * dismiss() emits dismissed at once, then fades out and closes, and WA_DeleteOnClose deletes the
 * widget.
 */
#include "platform/gui/BannerWindow.h"

#include "platform/gui/ScheduledAnimation.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

// A spring of damping ratio 1 starting at rest, settled at the end of the duration.
qreal criticallyDampedSpring(qreal progress)
{
    // Example: at progress 0.5, t is about 4.615 and the value is 1 - 5.615·e^-4.615, about 0.944.
    // Progress 1 is forced to exactly 1 so the scale ends at full size.
    constexpr qreal omega = 9.23; // (1 + w) e^-w = 0.001
    const qreal t = omega * progress;
    return progress >= 1 ? 1 : 1 - (1 + t) * std::exp(-t);
}

// The rounded, filled card that holds the entry view.
class BannerCard : public QWidget {
public:
    BannerCard(const BannerAttributes& attributes, QWidget* parent)
        : QWidget(parent)
        , background_(attributes.background)
        , radius_(attributes.cornerRadius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background_);
        // Only the rounded area is filled; outside the corners, whatever lies behind shows
        // through.
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    QColor background_;
    qreal radius_;
};

// Vertical movement past which a released swipe takes the entry away.
constexpr int swipeDistance = 40;

} // namespace

// Without a host it is a top-level tool window: frameless, always on top, refusing focus, and
// without the window system's shadow, since the card carries its own.
BannerWindow::BannerWindow(QWidget* view, const BannerAttributes& attributes, Scheduler& scheduler, QWidget* host)
    : QWidget(host,
        host ? Qt::Widget
             : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                | Qt::NoDropShadowWindowHint)
    , attributes_(attributes)
    , scheduler_(&scheduler)
    , card_(new BannerCard(attributes, this))
    , view_(view)
{
    setObjectName(QStringLiteral("bannerWindow"));
    if (host) {
        // Inside the window the fades go through an effect: a child has no window opacity.
        opacityEffect_ = new QGraphicsOpacityEffect(this);
        opacityEffect_->setOpacity(1.0); // the effect starts at 0.7; an entrance without a fade never sets it
        setGraphicsEffect(opacityEffect_);
    } else {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    // close() at the end of the exit fade then deletes the banner, and with it the card and the
    // view.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    // Reparenting the view into the card makes the banner own it.
    view->setParent(card_);
    layout->addWidget(view);

    // A widget with an effect inside one with another draws nothing, so inside a window
    // the shadow is painted by hand under the card and the fade keeps the only effect.
    if (!opacityEffect_) {
        auto* shadow = new QGraphicsDropShadowEffect(card_);
        QColor shadowColor = attributes.shadowColor;
        // Example: black with shadowOpacity 0.3 gives a shadow colour with alpha 0.3.
        shadowColor.setAlphaF(attributes.shadowOpacity);
        shadow->setColor(shadowColor);
        shadow->setBlurRadius(attributes.shadowRadius * 2);
        shadow->setOffset(attributes.shadowOffset);
        card_->setGraphicsEffect(shadow);
    }

    // Taps and swipes on the card and on everything in it, but for a button in it (a note's
    // "Cancel"), which answers its own clicks.
    card_->installEventFilter(this);
    // Only children present at construction get the filter. The walk up to the card skips every
    // descendant of a button, so clicks inside a button still reach it.
    for (QWidget* child : card_->findChildren<QWidget*>()) {
        bool inButton = false;
        for (const QWidget* item = child; item && item != card_ && !inButton; item = item->parentWidget())
            inButton = qobject_cast<const QAbstractButton*>(item) != nullptr;
        if (!inButton)
            child->installEventFilter(this);
    }
}

QRect BannerWindow::cardGeometry() const { return cardRect_.translated(restingPosition_); }

qreal BannerWindow::opacity() const { return opacityEffect_ ? opacityEffect_->opacity() : windowOpacity(); }

void BannerWindow::setOpacity(qreal opacity)
{
    if (opacityEffect_)
        opacityEffect_->setOpacity(opacity);
    else
        setWindowOpacity(opacity);
}

void BannerWindow::present(const QRect& reference)
{
    const BannerAttributes& a = attributes_;
    // The window is larger than the card by this margin on each side, giving the shadow room;
    // shadowRadius 10 with offset (0,4) gives a margin of 14.
    const int margin
        = int(std::ceil(a.shadowRadius + std::max(std::abs(a.shadowOffset.x()), std::abs(a.shadowOffset.y()))));
    qreal width = 0;
    if (a.width == BannerAttributes::Width::screenLessMargins)
        width = std::min(reference.width() - 2 * a.sideMargin, a.maximumWidth);
    else
        width = std::min(qreal(card_->sizeHint().width()), a.maximumWidth);
    // At least 1, so a narrow reference cannot give a zero or negative card width.
    width = std::max<qreal>(width, 1);
    qreal height = 0;
    if (a.height) {
        height = *a.height;
    } else {
        // Layouts with height-for-width, such as wrapping labels, get their height at the chosen
        // width; otherwise, or when that gives nothing, the size hint's height is used.
        const int forWidth
            = card_->layout()->hasHeightForWidth() ? card_->layout()->totalHeightForWidth(int(width)) : -1;
        height = forWidth > 0 ? forWidth : card_->sizeHint().height();
    }
    if (a.maximumHeight)
        height = std::min(height, *a.maximumHeight);

    cardRect_ = QRect(margin, margin, int(std::lround(width)), int(std::lround(height)));
    // Example: a 280x60 card with a margin of 14 gives a 308x88 window, with the card at (14,14).
    resize(cardRect_.width() + 2 * margin, cardRect_.height() + 2 * margin);
    const QPoint centre = reference.center() + QPoint(0, int(a.verticalOffset));
    // The whole window, shadow margin included, is centred on the reference centre moved down by
    // verticalOffset.
    restingPosition_ = centre - QPoint(this->width() / 2, this->height() / 2);

    if (a.entrance == BannerAttributes::Entrance::scaleAndFade) {
        move(restingPosition_);
        // Set to the entrance scale and full transparency before show(), so the first frame is
        // neither full size nor opaque.
        layoutCard(a.entranceScale);
        setOpacity(0);
        show();
        auto* scale = new QVariantAnimation(this);
        scale->setStartValue(a.entranceScale);
        scale->setEndValue(1.0);
        scale->setDuration(a.entranceScaleDuration);
        QEasingCurve spring;
        spring.setCustomType(criticallyDampedSpring);
        scale->setEasingCurve(spring);
        // Each step of the scale lays out the card again around cardRect_'s centre.
        connect(scale, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { layoutCard(v.toReal()); });
        startAnimation(scale, *scheduler_, QAbstractAnimation::DeleteWhenStopped);
        // Animates the opacity property, which setOpacity routes to the effect or to the window.
        auto* fade = new QPropertyAnimation(this, "opacity", this);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(a.entranceFadeDuration);
        startAnimation(fade, *scheduler_, QAbstractAnimation::DeleteWhenStopped);
    } else {
        layoutCard(1.0);
        // Starts just above the reference's top edge. The slide has no start value, so it begins
        // from this position.
        move(restingPosition_.x(), reference.top() - this->height());
        show();
        auto* slide = new QPropertyAnimation(this, "pos", this);
        slide->setEndValue(restingPosition_);
        slide->setDuration(a.entranceSlideDuration);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        startAnimation(slide, *scheduler_, QAbstractAnimation::DeleteWhenStopped);
    }
}

void BannerWindow::layoutCard(qreal scale)
{
    // Example: a 280x60 card at scale 0.9 becomes 252x54, centred on the same point.
    const QSizeF size = QSizeF(cardRect_.size()) * scale;
    QRectF scaled(QPointF(), size);
    scaled.moveCenter(QRectF(cardRect_).center());
    card_->setGeometry(scaled.toRect());
    // In a host, this widget paints the shadow around the card's geometry, so it must repaint
    // whenever the card changes size.
    if (opacityEffect_)
        update();
}

void BannerWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // No hand-painted shadow when there is no host, since the drop-shadow effect handles it, or
    // when shadowRadius is zero or less.
    if (!opacityEffect_ || attributes_.shadowRadius <= 0)
        return;
    // A soft edge: rounded rectangles growing out of the card, each fainter, whose
    // alphas add up to about the shadow's opacity.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(card_->geometry()).translated(attributes_.shadowOffset);
    // One ring per pixel of shadow radius, with at least one ring.
    const int steps = std::max(1, int(std::lround(attributes_.shadowRadius)));
    QColor colour = attributes_.shadowColor;
    // Rings are drawn from the largest inward, so the stronger inner rings lie over the fainter
    // outer ones. With 10 steps and opacity 0.3, the outermost ring's alpha is about 0.0055 and
    // the innermost ring's is about 0.055.
    for (int step = steps; step >= 1; --step) {
        const qreal grow = step;
        const qreal weight = 1.0 - qreal(step) / (steps + 1);
        colour.setAlphaF(std::clamp(attributes_.shadowOpacity * weight * 2.0 / steps, 0.0, 1.0));
        painter.setBrush(colour);
        const qreal radius = attributes_.cornerRadius + grow;
        painter.drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), radius, radius);
    }
}

void BannerWindow::dismiss()
{
    // Only the first call acts.
    if (dismissing_)
        return;
    dismissing_ = true;
    // dismissed comes before the fade, so the presenter can clear its entry and show another right
    // away.
    emit dismissed();
    // Running entrance or spring-back animations are stopped so they do not fight the fade.
    for (QAbstractAnimation* running : findChildren<QAbstractAnimation*>())
        running->stop();
    auto* fade = new QPropertyAnimation(this, "opacity", this);
    // Starting from the current opacity lets a dismissal during the entrance fade from where the
    // banner is.
    fade->setStartValue(opacity());
    fade->setEndValue(0.0);
    fade->setDuration(attributes_.exitFadeDuration);
    connect(fade, &QAbstractAnimation::finished, this, &QWidget::close);
    startAnimation(fade, *scheduler_, QAbstractAnimation::DeleteWhenStopped);
}

void BannerWindow::springBack()
{
    auto* back = new QPropertyAnimation(this, "pos", this);
    back->setEndValue(restingPosition_);
    // OutBack overshoots slightly before settling at the resting position.
    back->setDuration(300);
    back->setEasingCurve(QEasingCurve::OutBack);
    startAnimation(back, *scheduler_, QAbstractAnimation::DeleteWhenStopped);
}

bool BannerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Once dismissing, all input passes through untouched.
    if (dismissing_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        pressed_ = true;
        dragged_ = false;
        pressPosition_ = mouse->globalPosition();
        // The press is consumed so the view under it gets no click.
        return true;
    }
    case QEvent::MouseMove: {
        if (!pressed_ || !attributes_.swipeToDismiss)
            return pressed_;
        const qreal dy = static_cast<QMouseEvent*>(event)->globalPosition().y() - pressPosition_.y();
        // A dead zone of 4 pixels separates a tap from a drag.
        if (std::abs(dy) > 4)
            dragged_ = true;
        if (dragged_)
            move(restingPosition_ + QPoint(0, int(dy)));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!pressed_)
            return false;
        pressed_ = false;
        const qreal dy = static_cast<QMouseEvent*>(event)->globalPosition().y() - pressPosition_.y();
        if (dragged_) {
            // Example: a release 50 pixels from the press dismisses, while one 30 pixels away
            // springs back.
            if (std::abs(dy) >= swipeDistance)
                dismiss();
            else
                springBack();
        } else {
            // tapped fires on every tap, even when tapAction absorbs it.
            emit tapped();
            if (attributes_.tapAction == BannerAttributes::TapAction::dismiss)
                dismiss();
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Double clicks are swallowed.
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
