/*
 * A button cell that, whenever its detail text is non-empty, puts the title in the top half and
 * the detail in the bottom half, both left-aligned. The layout is redone on every resize, after
 * the base cell has laid out its content.
 */
#include "settings/SettingsRatingCell.h"

#include <QLabel>

SettingsRatingCell::SettingsRatingCell(QWidget* parent)
    : ButtonCell(parent)
{
}

void SettingsRatingCell::layoutSubtitle()
{
    // The base layout runs first. When the detail is empty, the cell keeps the base layout
    // unchanged.
    layoutContent();
    QLabel* title = textLabel();
    QLabel* detail = detailTextLabel();
    if (detail->text().isEmpty())
        return;
    const int left = title->x();
    const int right = accessoryView() ? accessoryView()->x() - 8 : width() - 16;
    // For a cell 44 high, lineHeight is 22: the title fills y 4 to 22, and the detail fills y 22
    // to 40.
    const int lineHeight = height() / 2;
    const int textWidth = std::max(0, right - left);
    title->setGeometry(left, 4, textWidth, lineHeight - 4);
    title->setAlignment(Qt::AlignLeading | Qt::AlignBottom);
    detail->setGeometry(left, lineHeight, textWidth, height() - lineHeight - 4);
    detail->setAlignment(Qt::AlignLeading | Qt::AlignTop);
}

void SettingsRatingCell::resizeEvent(QResizeEvent* event)
{
    ButtonCell::resizeEvent(event);
    layoutSubtitle();
}
