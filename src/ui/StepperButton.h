#pragma once

#include "platform/Disposable.h"
#include "platform/Scheduler.h"

#include <QPushButton>
#include <optional>

// What a StepperButton does, by its integer type.
enum class StepperButtonType { inert = 0, up = 1, down = 2 };

// A push button that steps once on press and keeps stepping while held: every 0.15 s for
// the first second, then every 0.15 s divided by the seconds held.
class StepperButton : public QPushButton {
    Q_OBJECT
public:
    explicit StepperButton(QWidget* parent = nullptr);
    ~StepperButton() override;

    // The step of the last repeat: +1 or -1.
    int value = 1;
    // 1 steps up, 2 steps down, anything else leaves the button inert.
    int type = 1;

    static std::optional<StepperButtonType> stepperButtonType(int raw);
    // Seconds until the next repeat after the button has been held for the given time.
    static double repeatInterval(double secondsHeld);

    // The clock of the repeats: the main scheduler unless a test gives its own.
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

signals:
    // One step: read value for its direction.
    void valueChanged();

private:
    void touchDownWithSender(StepperButton* sender);
    void repeatStep(bool up, Scheduler::Duration pressedAt);

    Scheduler* scheduler_ = &Scheduler::main();
    // The next repeat, cancelled when the button goes.
    Disposable nextRepeat_;
};
