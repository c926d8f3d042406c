#pragma once

#include "platform/gui/ButtonRow.h"

// The rating row's cell: the title with the rating count on a line below it.
class SettingsRatingCell : public ButtonCell {
    Q_OBJECT
public:
    explicit SettingsRatingCell(QWidget* parent = nullptr);
    // Puts the detail line below the title (the form cell lays them side by side); run
    // after anything that lays the cell out again.
    void layoutSubtitle();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A button row whose cell is a SettingsRatingCell.
class SettingsRatingRow : public ButtonRow {
public:
    using ButtonRow::ButtonRow;

protected:
    FormCell* makeCell() override { return new SettingsRatingCell; }
};
