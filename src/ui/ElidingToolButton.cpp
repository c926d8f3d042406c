#include "ui/ElidingToolButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <cmath>

ElidingToolButton::ElidingToolButton(QWidget* parent)
    : QToolButton(parent)
{
}

void ElidingToolButton::setKeepsBracketedEnd(bool keeps)
{
    keepsBracketedEnd_ = keeps;
    update();
}

QString ElidingToolButton::bracketedEnd(const QString& title)
{
    if (!title.endsWith(QLatin1Char(')')))
        return {};
    const qsizetype start = title.lastIndexOf(QStringLiteral(" ("));
    // A title that is nothing but the bracket has no name to cut instead.
    return start > 0 ? title.mid(start) : QString();
}

QStyleOptionToolButton ElidingToolButton::drawnOption() const
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QFontMetrics& metrics = option.fontMetrics;
    const int room = std::max(0, width() - titlePadding);
    const QString title = text();
    option.text = metrics.elidedText(title, Qt::ElideRight, room);
    if (!keepsBracketedEnd_ || option.text == title)
        return option;
    const QString end = bracketedEnd(title);
    if (end.isEmpty())
        return option;
    // The name takes the ellipsis; with no room left for a letter of it, the whole title does.
    const QString name
        = metrics.elidedText(title.chopped(end.size()), Qt::ElideRight, room - metrics.horizontalAdvance(end));
    if (name.size() > 1)
        option.text = name + end;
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
