// The piano keyboard: its geometry, the notes under points and the touch logic.
#include "tuner/PianoKeyboardView.h"

#include "TunerTestSupport.h"
#include "platform/VirtualScheduler.h"

#include <QApplication>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class RecordingKeyboardDelegate : public PianoKeyboardDelegate {
public:
    void noteOn(int note) override { calls << QString("on %1").arg(note); }
    void noteOff(int note) override { calls << QString("off %1").arg(note); }
    void noteDoubleTap(int note) override { calls << QString("double %1").arg(note); }
    QStringList take()
    {
        QStringList taken = calls;
        calls.clear();
        return taken;
    }
    QStringList calls;
};

// A shown two-octave keyboard from C1 (firstOctave 0), 1024 x 84, fed real touch events,
// its taps timed on a virtual clock.
class KeyboardTouches : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyboard.setDelegate(&delegate);
        keyboard.setScheduler(clock);
        window.resize(1024, 84);
        window.show();
        QApplication::processEvents();
    }
    // The centre of the lower part of white key i (0 = the first C).
    static QPoint whiteKey(int i) { return QPoint(1 + 68 * i + 34, 70); }
    // The centre of a black key, by the slot it starts at (3 = the first C sharp).
    static QPoint blackKey(int slot) { return QPoint(1 + 17 * slot + 8, 20); }
    QTest::QTouchEventWidgetSequence touch() { return QTest::touchEvent(&window, touchScreen()); }

    // One finger down for a tenth of a second on the clock.
    void tap(QPoint at)
    {
        touch().press(0, at);
        clock.advance(100ms);
        touch().release(0, at);
    }

    VirtualScheduler clock;
    RecordingKeyboardDelegate delegate;
    QWidget window;
    PianoKeyboardView keyboard { 1024, 84, 0, 2, false, &window };
};

} // namespace

TEST(PianoKeyboardGeometry, OctavesKeysAndTheClosingKeyFollowTheFrame)
{
    PianoKeyboardView keyboard(1024, 84, 4, 2, true);
    EXPECT_EQ(keyboard.oneOctaveSize, QSizeF(476, 84)) << "512 - 36";
    EXPECT_EQ(keyboard.sizeHint(), QSize(1024, 84));
    EXPECT_TRUE(keyboard.polyphonicMode());

    // White keys 67 wide at a pitch of 68; black keys over two slots of 17, centred on
    // the white-key boundary. The closing C starts at 953.
    struct Case {
        QPointF point;
        std::optional<int> note;
    };
    const int c5 = 4 * 12 + 24;
    const Case cases[] {
        { { 1, 83 }, c5 },
        { { 68.9, 83 }, c5 },
        { { 69, 83 }, c5 + 2 }, // C | D at x = 1 + 68
        { { 1 + 17 * 3, 46.2 }, c5 + 1 }, // the ratio boundary belongs to the black key
        { { 1 + 17 * 3, 46.3 }, c5 }, // just below it: the white key
        { { 1 + 17 * 2.99, 10 }, c5 },
        { { 1 + 17 * 5, 10 }, c5 + 2 },
        { { 476 + 1, 83 }, c5 + 12 }, // second octave
        { { 953, 83 }, c5 + 24 },
        { { 1023, 83 }, c5 + 24 },
        { { 1023, 5 }, c5 + 24 }, // closing C
        { { 1024, 40 }, std::nullopt },
        { { -1, 40 }, std::nullopt },
        { { 500, 84 }, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyboard.note(c.point), c.note) << c.point.x() << "," << c.point.y();
}

TEST(PianoKeyboardGeometry, FirstOctaveZeroStartsAtC1)
{
    PianoKeyboardView keyboard(1024, 84, 0, 2, false);
    EXPECT_EQ(keyboard.note({ 10, 80 }), 24);
    EXPECT_EQ(keyboard.note({ 1 + 17 * 3 + 1, 10 }), 25) << "slot 3: C sharp";
    EXPECT_EQ(keyboard.note({ 1 + 17 * 2 + 1, 10 }), 24) << "slot 2: still C";
}

TEST(PianoKeyboardGeometry, KeyColoursShowSoundingAndMarkedKeys)
{
    PianoKeyboardView keyboard(1024, 84, 0, 2, false);
    keyboard.setNoteKey(9);
    keyboard.programmaticNoteOn(24 + 12 + 9); // the second A
    EXPECT_EQ(keyboard.whiteKeyColor(5, 0), keyboard.keyNoteColor) << "a silent A is marked";
    EXPECT_EQ(keyboard.whiteKeyColor(5, 1), keyboard.keyOnColor);
    EXPECT_EQ(keyboard.whiteKeyColor(0, 0), keyboard.whiteKeyOff);
    keyboard.setNoteKey(1);
    EXPECT_EQ(keyboard.blackKeyColor(3, 0), keyboard.keyNoteColor);
    EXPECT_EQ(keyboard.blackKeyColor(7, 0), keyboard.blackKeyOff);
    EXPECT_EQ(keyboard.blackKeyColor(11, 0).alpha(), 0) << "no black key between E and F";
}

TEST_F(KeyboardTouches, MonophonicFallsBackToTheHighestKeyStillHeld)
{
    touch().press(0, whiteKey(0));
    EXPECT_EQ(delegate.take(), (QStringList { "on 24" }));
    touch().move(0, whiteKey(0)).press(1, whiteKey(2));
    EXPECT_EQ(delegate.take(), (QStringList { "off 24", "on 28" })) << "a second finger takes over";
    touch().move(0, whiteKey(0)).release(1, whiteKey(2));
    EXPECT_EQ(delegate.take(), (QStringList { "off 28", "on 24" })) << "the first finger sounds again";
    EXPECT_EQ(keyboard.onKeys, (std::set<int> { 24 }));
    touch().release(0, whiteKey(0));
    EXPECT_EQ(delegate.take(), (QStringList { "off 24" }));
    EXPECT_TRUE(keyboard.onKeys.empty());
}

TEST_F(KeyboardTouches, SlidingFromKeyToKeySwitchesTheNotes)
{
    touch().press(0, whiteKey(0));
    touch().move(0, whiteKey(0) + QPoint(5, 0));
    EXPECT_EQ(delegate.take(), (QStringList { "on 24" })) << "moving within a key changes nothing";
    touch().move(0, blackKey(3));
    EXPECT_EQ(delegate.take(), (QStringList { "off 24", "on 25" }));
    touch().release(0, blackKey(3));
    EXPECT_EQ(delegate.take(), (QStringList { "off 25" }));
}

TEST_F(KeyboardTouches, PolyphonicKeyStaysOnUntilItsLastFingerLifts)
{
    keyboard.setPolyphonicMode(true);
    touch().press(0, whiteKey(1));
    touch().move(0, whiteKey(1)).press(1, whiteKey(1) + QPoint(10, 0));
    EXPECT_EQ(delegate.take(), (QStringList { "on 26", "on 26" }));
    touch().release(0, whiteKey(1)).move(1, whiteKey(1) + QPoint(10, 0));
    EXPECT_EQ(delegate.take(), QStringList {});
    touch().release(1, whiteKey(1) + QPoint(10, 0));
    EXPECT_EQ(delegate.take(), (QStringList { "off 26" }));
}

TEST_F(KeyboardTouches, ProgrammaticNotesSurviveOtherTouchesUntilTouchedOrCleared)
{
    keyboard.setPolyphonicMode(true);
    keyboard.programmaticNoteOn(33);
    touch().press(0, whiteKey(0));
    touch().move(0, whiteKey(1));
    touch().release(0, whiteKey(1));
    EXPECT_EQ(delegate.take(), (QStringList { "on 24", "on 26", "off 24", "off 26" }))
        << "the new key comes on before the old one goes off";
    EXPECT_EQ(keyboard.onKeys, (std::set<int> { 33 }));

    // Polyphonic mode changes report the held notes but keep them programmatic.
    keyboard.setPolyphonicMode(false);
    EXPECT_EQ(delegate.take(), (QStringList { "off 33" }));
    EXPECT_TRUE(keyboard.onKeys.empty());
    EXPECT_TRUE(keyboard.isProgrammaticallyOn(33));

    keyboard.programmaticNoteOn(33);
    touch().press(0, whiteKey(5));
    touch().release(0, whiteKey(5));
    EXPECT_EQ(delegate.take(), (QStringList { "on 33", "off 33" })) << "a touch ending on its key switches it off";

    keyboard.programmaticNoteOn(40);
    keyboard.allNotesOff();
    EXPECT_EQ(delegate.take(), (QStringList { "off 40" }));
    EXPECT_TRUE(keyboard.onKeys.empty());
    EXPECT_TRUE(keyboard.programmaticOnKeys.empty());
}

TEST_F(KeyboardTouches, TwoQuickTapsOnAKeyAreADoubleTapAndAThirdStartsAgain)
{
    for (int tap = 0; tap < 3; ++tap) {
        touch().press(0, whiteKey(5));
        touch().release(0, whiteKey(5));
    }
    EXPECT_EQ(delegate.take(), (QStringList { "on 33", "off 33", "on 33", "off 33", "double 33", "on 33", "off 33" }));
}

// A touch that begins up to 0.35 s after the last tap ended, within 30 points of it, is
// that finger's second tap; later or further it starts again.
TEST_F(KeyboardTouches, ASecondTapCountsUpToThreeHundredFiftyMillisecondsAfterTheFirstEnded)
{
    struct Case {
        std::chrono::milliseconds apart;
        int moved;
        bool doubleTap;
    };
    const Case cases[] {
        { 0ms, 0, true },
        { 349ms, 0, true },
        { 350ms, 0, true },
        { 351ms, 0, false },
        { 400ms, 0, false },
        { 1000ms, 0, false },
        { 100ms, 30, true },
        { 100ms, 31, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.apart.count() << " ms apart, moved " << c.moved);
        clock.advance(10s); // long after the last case's taps
        tap(whiteKey(5));
        clock.advance(c.apart);
        tap(whiteKey(5) + QPoint(c.moved, 0));
        const QStringList expected = c.doubleTap ? QStringList { "on 33", "off 33", "on 33", "off 33", "double 33" }
                                                 : QStringList { "on 33", "off 33", "on 33", "off 33" };
        EXPECT_EQ(delegate.take(), expected);
    }
}

TEST_F(KeyboardTouches, TheMouseIsOneTouch)
{
    QTest::mousePress(&keyboard, Qt::LeftButton, {}, whiteKey(3));
    QTest::mouseMove(&keyboard, whiteKey(4));
    QTest::mouseRelease(&keyboard, Qt::LeftButton, {}, whiteKey(4));
    EXPECT_EQ(delegate.take(), (QStringList { "on 29", "off 29", "on 31", "off 31" }));
}
