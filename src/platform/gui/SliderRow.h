#pragma once

#include "platform/gui/FormRow.h"

class QSlider;

// The cell of a slider row: the title, the slider, and the value as text unless
// hidden.
class SliderCell : public FormCell {
    Q_OBJECT
public:
    explicit SliderCell(QWidget* parent = nullptr);
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() { return detailTextLabel(); }

private:
    QSlider* slider_;
};

// A row with a number between a minimum and a maximum, in equal steps (20
// unless set). Every value, the user's or the code's, is snapped to the nearest
// step and kept inside the range.
class SliderRow : public FormValueRow<SliderRow, SliderCell, double> {
public:
    explicit SliderRow(const QString& tag = {}, const RowCallback& initializer = {});

    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    void setRange(double minimum, double maximum);
    int steps() const { return steps_; }
    void setSteps(int steps);
    double stepValue() const { return (maximum_ - minimum_) / steps_; }

    // Whether the value text is left out of the cell.
    bool shouldHideValue() const { return hideValue_; }
    void setShouldHideValue(bool hide);
    // The value as text (two decimals by default).
    void setDisplayValueFor(std::function<QString(double)> display) { display_ = std::move(display); }
    QString displayText() const;

protected:
    FormCell* makeCell() override;
    void updateCellContent(FormCell* cell) override;
    std::optional<double> normalizedValue(const std::optional<double>& value) const override;

private:
    int stepIndex(double value) const;

    double minimum_ = 0;
    double maximum_ = 10;
    int steps_ = 20;
    bool hideValue_ = false;
    std::function<QString(double)> display_;
};
