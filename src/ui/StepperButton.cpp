#include "ui/StepperButton.h"

#include <QTimer>
#include <cmath>

StepperButton::StepperButton(QWidget* parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::pressed, this, [this] { touchDownWithSender(this); });
}

std::optional<StepperButtonType> StepperButton::stepperButtonType(int raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return StepperButtonType(raw);
}

double StepperButton::repeatInterval(double secondsHeld)
{
    const double t = std::abs(secondsHeld);
    return t < 1.0 ? 0.15 : 0.15 / t;
}

void StepperButton::touchDownWithSender(StepperButton* sender)
{
    if (sender->type != int(StepperButtonType::up) && sender->type != int(StepperButtonType::down))
        return;
    QElapsedTimer start;
    start.start();
    sender->repeatStep(sender->type == int(StepperButtonType::up), start);
}

void StepperButton::repeatStep(bool up, const QElapsedTimer& start)
{
    // The finger has lifted or slid off: the repeats end.
    if (!isDown())
        return;
    value = up ? 1 : -1;
    emit valueChanged();
    const double interval = repeatInterval(start.nsecsElapsed() / 1e9);
    QTimer::singleShot(
        qMax(1, qRound(interval * 1000)), Qt::PreciseTimer, this, [this, up, start] { repeatStep(up, start); });
}
