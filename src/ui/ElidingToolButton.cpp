#include "ui/ElidingToolButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

ElidingToolButton::ElidingToolButton(QWidget* parent)
    : QToolButton(parent)
{
}

QStyleOptionToolButton ElidingToolButton::drawnOption() const
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // What the style adds around the title at full size is the room the title cannot use.
    const int padding = sizeHint().width() - option.fontMetrics.horizontalAdvance(text());
    option.text = option.fontMetrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - padding));
    return option;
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
