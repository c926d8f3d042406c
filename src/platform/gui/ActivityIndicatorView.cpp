/*
 * Draws a spinner of twelve spokes whose brightness turns round. A timer, started on show and
 * stopped on hide, advances the step, and each paint fades the spokes by their distance from it.
 */
#include "platform/gui/ActivityIndicatorView.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int spokes = 12;
}

ActivityIndicatorView::ActivityIndicatorView(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , timer_(new QTimer(this))
{
    setFixedSize(sizeHint());
    // 1000 / 12 = 83 ms per step, so the bright spoke goes round about once a second.
    timer_->setInterval(1000 / spokes);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

bool ActivityIndicatorView::isAnimating() const { return timer_->isActive(); }

void ActivityIndicatorView::showEvent(QShowEvent*) { timer_->start(); }

void ActivityIndicatorView::hideEvent(QHideEvent*) { timer_->stop(); }

void ActivityIndicatorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = std::min(width(), height()) / 2.0;
    for (int i = 0; i < spokes; ++i) {
        QColor spoke = color_;
        // At step 3, spoke 2 gets (2 + 12 - 3) % 12 = 11 and full alpha, spoke 3 gets 0 and 0.25,
        // and those between rise by 0.75 / 11 each.
        spoke.setAlphaF(0.25 + 0.75 * ((i + spokes - step_) % spokes) / qreal(spokes - 1));
        // Round caps reach half the pen width, a tenth of the radius, past each end, so the outer
        // end at 0.9 stays inside the widget.
        painter.setPen(QPen(spoke, outer / 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.9));
        painter.rotate(360.0 / spokes);
    }
}
