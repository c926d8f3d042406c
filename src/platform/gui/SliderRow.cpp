/*
 * Keeps a slider row's number on a grid of equal steps between minimum and maximum and mirrors it
 * in a QSlider whose integer positions are the step indexes 0 to steps. Values from the slider and
 * from code both pass through stepIndex, so the slider position and the stored value agree on the
 * step. Cell updates run with the slider's signals blocked, so only user moves write back.
 */
#include "platform/gui/SliderRow.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

SliderCell::SliderCell(QWidget* parent)
    : FormCell(parent)
    , slider_(new QSlider(Qt::Horizontal))
{
    setSelectionStyle(SelectionStyle::none);
    setControl(slider_, true);
}

SliderRow::SliderRow(const QString& tag, const RowCallback& initializer)
    : FormValueRow(tag)
{
    initialize(initializer);
}

void SliderRow::setRange(double minimum, double maximum)
{
    minimum_ = minimum;
    // A maximum below the minimum collapses the range to one point, where stepIndex returns 0.
    maximum_ = std::max(minimum, maximum);
    updateCell();
}

void SliderRow::setSteps(int steps)
{
    // At least one step, so stepValue never divides by zero.
    steps_ = std::max(1, steps);
    updateCell();
}

void SliderRow::setShouldHideValue(bool hide)
{
    hideValue_ = hide;
    updateCell();
}

int SliderRow::stepIndex(double value) const
{
    if (maximum_ <= minimum_)
        return 0;
    // Rounds to the nearest step and clamps: with range 0 to 10 and 20 steps the step is 0.5, so
    // 3.3 gives 6.6, rounded to index 7 (3.5), and 12 clamps to index 20.
    return std::clamp(int(std::lround((value - minimum_) / stepValue())), 0, steps_);
}

std::optional<double> SliderRow::normalizedValue(const std::optional<double>& value) const
{
    if (!value)
        return value;
    // The same formula for every path, so equal steps compare equal.
    return minimum_ + stepIndex(*value) * stepValue();
}

QString SliderRow::displayText() const
{
    if (!value())
        return {};
    return display_ ? display_(*value()) : QString::number(*value(), 'f', 2);
}

FormCell* SliderRow::makeCell()
{
    auto* cell = new SliderCell;
    QObject::connect(cell->slider(), &QSlider::valueChanged, this,
        [this](int index) { setValue(minimum_ + std::clamp(index, 0, steps_) * stepValue()); });
    return cell;
}

void SliderRow::updateCellContent(FormCell* baseCell)
{
    FormValueRow::updateCellContent(baseCell);
    auto* cell = static_cast<SliderCell*>(baseCell);
    QSlider* slider = cell->slider();
    // Without blocking, setting the slider below would emit valueChanged and write back into the
    // row.
    const QSignalBlocker quiet(slider);
    slider->setRange(0, steps_);
    slider->setSingleStep(1);
    // A page is a tenth of the steps, at least one: 20 steps page by 2.
    slider->setPageStep(std::max(1, steps_ / 10));
    // With no value the slider rests at the minimum while the label stays empty.
    slider->setValue(stepIndex(value().value_or(minimum_)));
    slider->setEnabled(!isDisabled());
    cell->valueLabel()->setText(displayText());
    cell->valueLabel()->setVisible(!hideValue_);
}
