/*
 * Repeats a step for as long as the button is held. A press calls touchDownWithSender, which
 * starts repeatStep for an up or down button. Each repeatStep emits one step, then schedules
 * itself on the scheduler_ clock after repeatInterval. It stops once the button is no longer down.
 */
#include "ui/StepperButton.h"

#include <QPointer>
#include <chrono>
#include <cmath>

StepperButton::StepperButton(QWidget* parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::pressed, this, [this] { touchDownWithSender(this); });
}

StepperButton::~StepperButton() { nextRepeat_.dispose(); }

std::optional<StepperButtonType> StepperButton::stepperButtonType(int raw)
{
    // Any value outside 0 to 2 names no type.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return StepperButtonType(raw);
}

double StepperButton::repeatInterval(double secondsHeld)
{
    const double t = std::abs(secondsHeld);
    // Held 0.5 s gives 0.15 s; held 2 s gives 0.075 s, so 75 ms. The very first step comes at
    // once, with 0 s held.
    return t < 1.0 ? 0.15 : 0.15 / t;
}

void StepperButton::touchDownWithSender(StepperButton* sender)
{
    // An inert button does nothing when pressed.
    if (sender->type != int(StepperButtonType::up) && sender->type != int(StepperButtonType::down))
        return;
    sender->repeatStep(sender->type == int(StepperButtonType::up), sender->scheduler_->now());
}

void StepperButton::repeatStep(bool up, Scheduler::Duration pressedAt)
{
    // The finger has lifted or slid off: the repeats end.
    if (!isDown())
        return;
    value = up ? 1 : -1;
    emit valueChanged();
    const double interval = repeatInterval(std::chrono::duration<double>(scheduler_->now() - pressedAt).count());
    // The delay is at least 1 ms. The weak pointer lets a repeat that fires after the button is
    // gone do nothing.
    nextRepeat_ = scheduler_->schedule(std::chrono::milliseconds(qMax(1, qRound(interval * 1000))),
        [self = QPointer<StepperButton>(this), up, pressedAt] {
            if (self)
                self->repeatStep(up, pressedAt);
        });
}
