#include "ui/ElidingToolButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <cmath>

ElidingToolButton::ElidingToolButton(QWidget* parent)
    : QToolButton(parent)
{
}

QStyleOptionToolButton ElidingToolButton::drawnOption() const
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = option.fontMetrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - titlePadding));
    return option;
}

QSize ElidingToolButton::sizeHint() const
{
    QSize size = QToolButton::sizeHint();
    // Whole points, rounded up: a title given exactly its advance may still be elided.
    size.setWidth(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1 + titlePadding);
    return size;
}

QString ElidingToolButton::shownText() const { return drawnOption().text; }

QSize ElidingToolButton::minimumSizeHint() const
{
    // Narrower than its title is allowed: it then ends in an ellipsis.
    return QSize(0, QToolButton::minimumSizeHint().height());
}

void ElidingToolButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.drawComplexControl(QStyle::CC_ToolButton, drawnOption());
}
