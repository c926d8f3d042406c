/*
 * Edits a copy of the view's palette, so every role other than window and base keeps its colour.
 */
#include "ui/ViewBackground.h"

#include <QPalette>
#include <QWidget>

void setViewBackground(QWidget* view, const QColor& color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    view->setPalette(palette);
}
