/*
 * Paints a check box as a rounded switch and puts it at the right of a form cell; the row turns
 * each toggle into its value, and refreshing the cell writes the value back to the switch with its
 * signals blocked.
 */
#include "platform/gui/SwitchRow.h"

#include <QPainter>
#include <QSignalBlocker>

FormSwitch::FormSwitch(QWidget* parent)
    : QCheckBox(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void FormSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset one pixel; the radius of half the height makes the track's ends full semicircles.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor off = palette().color(QPalette::Mid);
    off.setAlphaF(0.5);
    QColor on = palette().color(QPalette::Highlight);
    if (!isEnabled())
        on.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : off);
    painter.drawRoundedRect(track, radius, radius);
    // Two pixels inside the track: at 51×31 the track is 49×29, the knob 25 across, at x 3 when
    // off and 50 - 2 - 25 = 23 when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}

SwitchCell::SwitchCell(QWidget* parent)
    : FormCell(parent)
    , switch_(new FormSwitch)
{
    setSelectionStyle(SelectionStyle::none);
    setControl(switch_, false);
}

SwitchRow::SwitchRow(const QString& tag, const RowCallback& initializer)
    : FormValueRow(tag)
{
    initialize(initializer);
}

FormCell* SwitchRow::makeCell()
{
    auto* cell = new SwitchCell;
    // A toggle by the user sets the row's value.
    QObject::connect(cell->switchControl(), &QCheckBox::toggled, this, [this](bool on) { setValue(on); });
    return cell;
}

void SwitchRow::updateCellContent(FormCell* baseCell)
{
    FormValueRow::updateCellContent(baseCell);
    FormSwitch* control = static_cast<SwitchCell*>(baseCell)->switchControl();
    // Blocks toggled while the check state is set from the value, so that setting does not call
    // setValue again.
    const QSignalBlocker quiet(control);
    control->setChecked(value().value_or(false));
    control->setEnabled(!isDisabled());
    control->update();
}
