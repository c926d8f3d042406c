/*
 * Tests a long-press recogniser attached to a button and driven by a virtual clock, so hold times
 * are exact and nothing really waits. PressFixture sends mouse or touch presses, moves and
 * releases to the button and counts the recogniser's began signal and the button's clicks. Each
 * case builds a fresh fixture. A press held for 500 ms, still or moved by 8 px, fires began once
 * and no click. A hold of 499 ms, or a move of 12 px, leaves a plain click.
 */
#include "platform/gui/LongPressRecognizer.h"

#include "platform/VirtualScheduler.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using std::chrono::milliseconds;

enum class Input { mouse, touch };

// A button with a recogniser on a virtual clock, counting long presses and clicks.
struct PressFixture {
    PressFixture()
        : recognizer(&button, clock)
    {
        // The size keeps both the press point (40, 30) and the moved point (52, 30) inside the
        // button.
        button.resize(100, 60);
        button.show();
        QObject::connect(&recognizer, &LongPressRecognizer::began, [this] { ++began; });
        QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
    }

    void press(Input input, QPoint at)
    {
        if (input == Input::mouse)
            QTest::mousePress(&button, Qt::LeftButton, {}, at);
        else
            QTest::touchEvent(&button, device.get()).press(0, at, &button);
    }
    void move(Input input, QPoint to)
    {
        if (input == Input::mouse)
            QTest::mouseMove(&button, to);
        else
            QTest::touchEvent(&button, device.get()).move(0, to, &button);
    }
    void release(Input input, QPoint at)
    {
        if (input == Input::mouse)
            QTest::mouseRelease(&button, Qt::LeftButton, {}, at);
        else
            QTest::touchEvent(&button, device.get()).release(0, at, &button);
    }

    // Members initialise in declaration order, so clock and button exist before the recogniser is
    // built from them.
    VirtualScheduler clock;
    QPushButton button;
    LongPressRecognizer recognizer;
    // Every touch call uses touch point 0 on this one device, so press, move and release belong to
    // the same touch.
    std::unique_ptr<QPointingDevice> device { QTest::createTouchDevice() };
    int began = 0;
    int clicks = 0;
};

} // namespace

// Held still long enough it is a long press (reported once, and no click); too short or
// moved too far it is not, and a short still press stays a click.
TEST(LongPressRecognizer, RecognisesAStillHoldOfHalfASecond)
{
    struct Case {
        Input input;
        int holdMs;
        int moveBy;
        int began;
        int clicks;
    };
    // The fields are input, hold in ms, horizontal move in px, expected began and expected clicks.
    // Holds of 499 and 500 ms bracket the threshold, and moves of 8 and 12 px bracket the allowed
    // drift.
    const std::vector<Case> cases {
        { Input::mouse, 490, 0, 0, 1 },
        { Input::mouse, 499, 0, 0, 1 },
        { Input::mouse, 500, 0, 1, 0 },
        { Input::mouse, 2000, 0, 1, 0 },
        { Input::mouse, 500, 8, 1, 0 },
        { Input::mouse, 500, 12, 0, 1 },
        { Input::touch, 499, 0, 0, 1 },
        { Input::touch, 500, 0, 1, 0 },
        { Input::touch, 500, 12, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.input == Input::mouse ? "mouse" : "touch") << " held " << c.holdMs
                                        << " ms, moved " << c.moveBy);
        PressFixture fixture;
        const QPoint start(40, 30);
        const QPoint end = start + QPoint(c.moveBy, 0);
        fixture.press(c.input, start);
        if (c.moveBy)
            fixture.move(c.input, end);
        // The clock advances before the release, so the press lasts exactly holdMs.
        fixture.clock.advance(milliseconds(c.holdMs));
        fixture.release(c.input, end);
        // One more second after the release shows that no timer left running fires began late.
        fixture.clock.advance(milliseconds(1000));
        EXPECT_EQ(fixture.began, c.began);
        EXPECT_EQ(fixture.clicks, c.clicks);
    }
}

TEST(LongPressRecognizer, EachPressIsJudgedOnItsOwn)
{
    PressFixture fixture;
    fixture.press(Input::mouse, { 40, 30 });
    // If the first press's timer outlived its release, it would fire 100 ms into the second press,
    // before began is checked at 400 ms.
    fixture.clock.advance(milliseconds(400));
    fixture.release(Input::mouse, { 40, 30 });
    fixture.press(Input::mouse, { 40, 30 });
    fixture.clock.advance(milliseconds(400));
    EXPECT_EQ(fixture.began, 0) << "the first press's timer must not carry over";
    fixture.clock.advance(milliseconds(100));
    fixture.release(Input::mouse, { 40, 30 });
    // The single click comes from the short first press; the long second one gives began instead.
    EXPECT_EQ(fixture.began, 1);
    EXPECT_EQ(fixture.clicks, 1);
}
