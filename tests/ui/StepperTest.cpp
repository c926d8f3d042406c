// The stepper button's repeats and the plus-minus control's clamping.
#include "platform/VirtualScheduler.h"
#include "ui/MiniControlPlusMinusView.h"
#include "ui/StepperButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each value and the control that sent it are recorded, so a test can check both the sequence of
// reported values and the sender.
struct RecordingDelegate : MiniControlPlusMinusViewDelegate {
    QList<int> values;
    MiniControlPlusMinusView* lastControl = nullptr;
    void miniControlValueChanged(MiniControlPlusMinusView* control, int value) override
    {
        lastControl = control;
        values << value;
    }
};

// The QObject base gives the delegate a lifetime the control can follow.
// ADestroyedDelegateIsNotCalled expects delegate() to read null once this object is destroyed.
struct ObjectDelegate : QObject, RecordingDelegate { };

} // namespace

// The interval is 0.15 s while the hold lasts at most a second and 0.15 / held seconds after that.
// For example, 3 s gives 0.05 and 4 s gives 0.0375. At exactly 1 s both rules give 0.15, and −2
// gives the same 0.075 as 2.
TEST(StepperButton, RepeatIntervalShrinksAfterTheFirstSecond)
{
    const std::pair<double, double> cases[] { { 0, 0.15 }, { 0.5, 0.15 }, { 0.999, 0.15 }, { 1, 0.15 }, { 2, 0.075 },
        { 3, 0.05 }, { 4, 0.0375 }, { -2, 0.075 } };
    for (const auto& [held, interval] : cases)
        EXPECT_DOUBLE_EQ(StepperButton::repeatInterval(held), interval) << held;
}

// Raw 0, 1 and 2 map to inert, up and down. Any other raw value gives an empty optional instead of
// a type.
TEST(StepperButton, TypesByRawValue)
{
    EXPECT_EQ(StepperButton::stepperButtonType(0), StepperButtonType::inert);
    EXPECT_EQ(StepperButton::stepperButtonType(1), StepperButtonType::up);
    EXPECT_EQ(StepperButton::stepperButtonType(2), StepperButtonType::down);
    EXPECT_FALSE(StepperButton::stepperButtonType(3).has_value());
    EXPECT_FALSE(StepperButton::stepperButtonType(-1).has_value());
}

// The button runs on a virtual clock, so every repeat time is exact and the test never waits in
// real time.
TEST(StepperButton, RepeatsEveryFifteenHundredthsWhileHeldFasterAfterASecondAndStopsOnRelease)
{
    using std::chrono::milliseconds;
    VirtualScheduler clock;
    clock.advance(milliseconds(5000)); // the press need not be at the clock's start
    StepperButton button;
    button.setScheduler(clock);
    // Type 2 is down, so each step moves by −1, as the value after the first step shows.
    button.type = 2;
    button.resize(40, 40);
    button.show();
    QList<qint64> stepTimes;
    const auto pressedAt = clock.now();
    QObject::connect(&button, &StepperButton::valueChanged,
        [&] { stepTimes << std::chrono::duration_cast<milliseconds>(clock.now() - pressedAt).count(); });
    QTest::mousePress(&button, Qt::LeftButton);
    ASSERT_EQ(stepTimes, QList<qint64> { 0 }) << "the first step comes at the press itself";
    EXPECT_EQ(button.value, -1);
    clock.advance(milliseconds(149));
    EXPECT_EQ(stepTimes.size(), 1) << "no repeat before 0.15 s";
    // The clock has now moved 1800 ms past the press. The repeat after 1728 would come about 87 ms
    // later, at 0.15 / 1.728 s, which is past 1800, so 1728 is the last step. Worked: at 1193 ms
    // the interval is 0.15 / 1.193 s ≈ 126 ms, giving 1319.
    clock.advance(milliseconds(1800 - 149));
    // 0.15 s apart for the first second; then 0.15 s over the seconds held, rounded to the
    // millisecond: 0.15 / 1.05 s after 1.05 s, and so on.
    const QList<qint64> expected { 0, 150, 300, 450, 600, 750, 900, 1050, 1193, 1319, 1433, 1538, 1636, 1728 };
    EXPECT_EQ(stepTimes, expected);
    QTest::mouseRelease(&button, Qt::LeftButton);
    clock.advance(milliseconds(2000));
    EXPECT_EQ(stepTimes, expected) << "no step after the release";
    // No pending timer entries remain, so releasing cancels the scheduled repeat instead of
    // leaving it to fire as a no-op.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(StepperButton, InertTypesDoNothing)
{
    // 0 is the inert type and 3 maps to no type at all. A click on either must send no step.
    for (int type : { 0, 3 }) {
        StepperButton button;
        button.type = type;
        button.show();
        QSignalSpy steps(&button, &StepperButton::valueChanged);
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(steps.count(), 0) << type;
    }
}

// Constructing the control loads its interface. Every outlet must be set, plus is type 1 (up),
// minus is type 2 (down), and the value label starts at "0".
TEST(MiniControlPlusMinusView, LoadsItsInterfaceFile)
{
    MiniControlPlusMinusView control;
    ASSERT_TRUE(control.view && control.valueLabel && control.textLabel && control.minusBtn && control.plusBtn);
    EXPECT_EQ(control.plusBtn->type, 1);
    EXPECT_EQ(control.minusBtn->type, 2);
    EXPECT_EQ(control.valueLabel->text(), "0");
    // Restoring a value from outside shows it without clamping or telling anyone.
    RecordingDelegate delegate;
    control.setDelegate(&delegate);
    QSignalSpy changed(&control, &MiniControlPlusMinusView::valueChanged);
    control.setCurrentValue(500);
    EXPECT_EQ(control.valueLabel->text(), "500");
    EXPECT_TRUE(delegate.values.isEmpty());
    EXPECT_EQ(changed.count(), 0);
    // true here means currentValue is a declared Qt property, and setting it through the property
    // system also updates the label.
    EXPECT_TRUE(control.setProperty("currentValue", 7));
    EXPECT_EQ(control.valueLabel->text(), "7");
}

// Each step clamps to [min, max] and is always reported once to both the delegate and the signal,
// even when clamping leaves the value unchanged.
TEST(MiniControlPlusMinusView, StepsClampAndTellTheDelegateEveryTime)
{
    struct Case {
        int min, max, start;
        bool plus;
        int expected;
    };
    const Case cases[] {
        { 20, 300, 120, true, 121 },
        { 20, 300, 120, false, 119 },
        { 20, 300, 300, true, 300 }, // at the maximum the delegate hears the maximum again
        { 20, 300, 20, false, 20 },
        { 20, 300, 5, true, 20 }, // a restored value below the range is pulled in
        { 0, 0, 0, true, 0 }, // bounds never set
        { 0, 0, 0, false, 0 },
    };
    // Each case uses a new control and delegate. The spy is created after setCurrentValue, so the
    // single emission it counts comes from the step alone.
    for (const Case& c : cases) {
        MiniControlPlusMinusView control;
        RecordingDelegate delegate;
        control.setDelegate(&delegate);
        control.min = c.min;
        control.max = c.max;
        control.setCurrentValue(c.start);
        QSignalSpy changed(&control, &MiniControlPlusMinusView::valueChanged);
        StepperButton* button = c.plus ? control.plusBtn : control.minusBtn;
        // valueChangedAction takes the step from the button's value field, so setting it to +1 or
        // −1 stands in for a real press.
        button->value = c.plus ? 1 : -1;
        control.valueChangedAction(button);
        EXPECT_EQ(control.currentValue(), c.expected) << c.start;
        EXPECT_EQ(control.valueLabel->text(), QString::number(c.expected));
        EXPECT_EQ(delegate.values, QList<int> { c.expected });
        EXPECT_EQ(delegate.lastControl, &control);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toInt(), c.expected);
    }
}

// A click steps once at the press. Releasing before the first repeat means a further second on the
// clock adds nothing. Starting from 1, the two minus clicks give 0 and then 0 again, because the
// lower bound is 0, and both are still reported.
TEST(MiniControlPlusMinusView, AQuickTapStepsOnceThroughTheButton)
{
    MiniControlPlusMinusView control;
    control.max = 10;
    control.show();
    RecordingDelegate delegate;
    control.setDelegate(&delegate);
    VirtualScheduler clock;
    control.setScheduler(clock);
    QTest::mouseClick(control.plusBtn, Qt::LeftButton);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(delegate.values, QList<int> { 1 });
    QTest::mouseClick(control.minusBtn, Qt::LeftButton);
    QTest::mouseClick(control.minusBtn, Qt::LeftButton);
    EXPECT_EQ(delegate.values, (QList<int> { 1, 0, 0 }));
}

// Once the delegate is destroyed, delegate() reads null, and a step still moves the value from 0
// to 1 without calling anyone.
TEST(MiniControlPlusMinusView, ADestroyedDelegateIsNotCalled)
{
    MiniControlPlusMinusView control;
    control.max = 10;
    auto delegate = std::make_unique<ObjectDelegate>();
    control.setDelegate(delegate.get());
    delegate.reset();
    EXPECT_EQ(control.delegate(), nullptr);
    control.valueChangedAction(control.plusBtn);
    EXPECT_EQ(control.currentValue(), 1);
}
