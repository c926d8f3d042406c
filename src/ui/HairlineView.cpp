/*
 * Paints the whole widget in one colour: the theme's bound background colour with its alpha scaled
 * by alpha.
 */
#include "ui/HairlineView.h"

#include "platform/gui/ThemeManager.h"

#include <QPainter>

HairlineView::HairlineView(QWidget* parent)
    : QWidget(parent)
{
    ThemeManager::shared().bindProperty(this, "backgroundColor", QStringLiteral("Global.textColor"));
}

void HairlineView::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    update();
}

QColor HairlineView::shownColor() const
{
    QColor color = backgroundColor_;
    // An opaque colour (alpha 1) comes out at alpha 0.05.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

void HairlineView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), shownColor()); }
