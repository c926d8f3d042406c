// The scrolling piano: sustain, the six-note limit, the double tap, the navigator and the
// shortcut notes, with touches on the big keyboard.
#include "KeyboardAreaFixture.h"
#include "model/Temperaments.h"
#include "tuner/VkScrollView.h"

#include <QPushButton>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// The piano shown, scrolled so that C4 to C5 lie in view.
class PianoTest : public KeyboardAreaTest {
protected:
    void SetUp() override
    {
        KeyboardAreaTest::SetUp();
        area->showPiano(false, false);
        // The navigator settles half a second after set-up.
        ASSERT_TRUE(QTest::qWaitFor([this] { return piano->isSettled(); }, 60000));
        // The keyboard starts at C1 (note 24), so three octave widths in is C4; taking 50 pixels
        // off leaves a little of B3 showing to the left of C4.
        piano->scrollView->setContentOffset(QPoint(3 * octaveWidth() - 50, 0));
        // Set-up may already have sent notes or logged events, so both records are emptied and
        // each test sees only its own.
        sender.clear();
        analytics->clear();
    }
    // The keyboard's frame size gives the width of one octave; SetUp and whiteKey both place
    // positions from it.
    qreal octaveWidth() const { return piano->keyboard()->octaveSizeForFrame().width(); }
    // The lower part of a white key, in the window.
    QPoint whiteKey(int note) const
    {
        // This is only meant for white-key notes: a black key's pitch class is not in
        // whiteKeyNotes, so find returns end() and the index falls past the last white key.
        PianoKeyboardView* keyboard = piano->keyboard();
        const qreal ow = octaveWidth(), kw = ow / 7;
        // The index is the position of the pitch class among the white keys of an octave.
        const int index
            = int(std::find(PianoKeyboardView::whiteKeyNotes.begin(), PianoKeyboardView::whiteKeyNotes.end(), note % 12)
                - PianoKeyboardView::whiteKeyNotes.begin());
        // Integer division gives whole octaves above C1, so 64 (E4) gives (64 - 24) / 12 = 3
        // octave widths, plus one pixel, plus the key's index times a seventh of an octave, plus
        // half a key to reach its centre. The height factor 0.85 puts the point in the lower part
        // of the key.
        const QPointF local((note - 24) / 12 * ow + 1 + kw * index + kw / 2, keyboard->height() * 0.85);
        // Touch events are sent in window coordinates, so the keyboard-local point is mapped out.
        return inWindow(keyboard, local);
    }
    // One finger down for a tenth of a second on the clock.
    void tapKey(int note)
    {
        // The press and release land on the same point, with the test clock advanced by tapLength
        // in between; the double-tap tests rely on that clock.
        touch().press(0, whiteKey(note));
        clock.advance(tapLength);
        touch().release(0, whiteKey(note));
    }
    // This is the keyboard's own set of lit notes, returned by reference, so it always reflects
    // the current state.
    const std::set<int>& onKeys() const { return piano->keyboard()->onKeys; }
};

} // namespace

TEST_F(PianoTest, TheBigKeyboardSpansEightOctavesFromC1)
{
    PianoKeyboardView* keyboard = piano->keyboard();
    // Eight octaves from C1 to C9 fill 2560 pixels; the two probes just inside each end, near the
    // bottom edge, read 24 and 120.
    EXPECT_EQ(keyboard->width(), 2560);
    EXPECT_EQ(keyboard->note(QPointF(2, keyboard->height() - 2)), 24);
    EXPECT_EQ(keyboard->note(QPointF(2559, keyboard->height() - 2)), 120);
    EXPECT_TRUE(keyboard->polyphonicMode());
    // Only the big keyboard plays chords; the mini keyboard has no delegate, so touches there send
    // no notes.
    EXPECT_FALSE(piano->miniKeyboard()->polyphonicMode());
    EXPECT_EQ(piano->miniKeyboard()->delegate(), nullptr);
}

TEST_F(PianoTest, WithSustainATappedKeyStaysOnUntilTappedAgain)
{
    piano->sustainBtn->click();
    ASSERT_TRUE(piano->isSustaining);
    tapKey(60);
    EXPECT_EQ(takePlayList(), (PlayList { { 60, 1 } }));
    // Under sustain a note stays lit after its finger lifts, and the tone generator stays on until
    // the last held note goes off.
    EXPECT_EQ(onKeys(), (std::set<int> { 60 })) << "lit after the finger lifts";
    EXPECT_EQ(ToneGeneratorService::shared().state, ToneGeneratorState::on);

    tapKey(60);
    EXPECT_EQ(takePlayList(), (PlayList { { 60, 0 } }));
    EXPECT_TRUE(onKeys().empty());
    EXPECT_EQ(ToneGeneratorService::shared().state, ToneGeneratorState::off);
}

TEST_F(PianoTest, WithoutSustainSixHeldKeysSoundAndASeventhIsSwitchedOffAtOnce)
{
    const int notes[] { 60, 62, 64, 65, 67, 69, 71 };
    // Each new touch sequence repeats the earlier fingers as moves at their places, so all the
    // fingers count as held together when the next one presses.
    for (int finger = 0; finger < 7; ++finger) {
        auto sequence = touch();
        for (int held = 0; held < finger; ++held)
            sequence.move(held, whiteKey(notes[held]));
        sequence.press(finger, whiteKey(notes[finger]));
    }
    // The seventh finger, on 71, is refused: only six on messages are sent and 71 is never lit.
    EXPECT_EQ(takePlayList(), (PlayList { { 60, 1 }, { 62, 1 }, { 64, 1 }, { 65, 1 }, { 67, 1 }, { 69, 1 } }));
    EXPECT_EQ(onKeys().size(), 6u);
    EXPECT_FALSE(onKeys().contains(71));
    auto lift = touch();
    for (int finger = 0; finger < 7; ++finger)
        lift.release(finger, whiteKey(notes[finger]));
    lift.commit();
    // The release covers all seven fingers in one commit, but only the six sounding notes get an
    // off.
    EXPECT_EQ(takePlayList().size(), 6u) << "each sounding note goes off once";
    EXPECT_TRUE(onKeys().empty());
}

TEST_F(PianoTest, TurningSustainOffOrChangingTheTranspositionClearsEveryNote)
{
    piano->sustainBtn->click();
    tapKey(60);
    tapKey(64);
    // The notes from the two taps are dropped so that only the clear sent when sustain stops is
    // counted.
    sender.clear();
    analytics->clear();
    // The third click toggles sustain off again, which should send exactly one clear and log one
    // stop event.
    piano->sustainBtn->click();
    EXPECT_EQ(clearBangs(), 1);
    EXPECT_TRUE(onKeys().empty());
    EXPECT_EQ(ToneGeneratorService::shared().state, ToneGeneratorState::off);
    ASSERT_FALSE(analytics->events.empty());
    EXPECT_EQ(analytics->events.back().parameters.value("button_name"), QVariant("Stop Sustain Piano Generator"));

    piano->sustainBtn->click();
    tapKey(67);
    sender.clear();
    Instrument horn;
    horn.name = "Horn in F";
    horn.transposition = -7;
    // Setting a new transposition, here -7 for a horn, clears notes held under sustain; at least
    // one clear is expected, not an exact count.
    Settings::shared().transposition.setValue(horn);
    EXPECT_GE(clearBangs(), 1);
    EXPECT_TRUE(onKeys().empty());
}

TEST_F(PianoTest, ADoubleTapMarksTheTemperamentKeyOnBothKeyboards)
{
    Settings& settings = Settings::shared();
    settings.temperament.setValue(Temperaments(Temperaments::WERCKMEISTER_III).temperament());
    tapKey(62);
    // The second tap starts 200 ms after the first ends, which is inside the piano's 0.35 s
    // window, so D (pitch class 2) becomes the temperament key.
    clock.advance(200ms);
    tapKey(62);
    EXPECT_EQ(settings.temperamentKey.value(), MusicalKey::D);
    EXPECT_EQ(piano->keyboard()->noteKey(), 2);
    EXPECT_EQ(piano->miniKeyboard()->noteKey(), 2);

    // A second tap that comes later than 0.35 s after the first ended is a first tap again.
    clock.advance(1s);
    tapKey(64);
    // 351 ms is just past the window, so the second tap on E is a new first tap and the key stays
    // D.
    clock.advance(351ms);
    tapKey(64);
    EXPECT_EQ(settings.temperamentKey.value(), MusicalKey::D);
    EXPECT_EQ(piano->keyboard()->noteKey(), 2);

    settings.temperamentKey.setValue(MusicalKey::BFLAT);
    // The keyboard follows the setting itself: B flat, pitch class 10, is marked without any tap.
    EXPECT_EQ(piano->keyboard()->noteKey(), 10) << "a key set elsewhere moves the mark too";

    settings.temperament.setValue(Temperaments(Temperaments::EQUAL).temperament());
    EXPECT_EQ(piano->keyboard()->noteKey(), 0) << "equal temperament marks C";
    // These taps are back to back on the clock, so they fall inside the window, yet with equal
    // temperament no key is set.
    tapKey(69);
    tapKey(69);
    EXPECT_EQ(settings.temperamentKey.value(), MusicalKey::BFLAT) << "and sets no key";
}

TEST_F(PianoTest, TheNavigatorRunsOppositeToTheKeyboard)
{
    VkScrollView* navigator = piano->miniScrollView;
    // The keyboard's scroll range is its content width less its viewport width.
    const int range = piano->scrollViewContentView->width() - piano->scrollView->viewport()->width();
    navigator->setContentOffset(QPoint(0, 0));
    EXPECT_EQ(piano->scrollView->contentOffset().x(), range) << "offset 0 shows the right end";
    // The navigator's own largest offset is its content width less its viewport; at that end the
    // keyboard is scrolled fully left.
    navigator->setContentOffset(QPoint(navigator->contentSize().width() - navigator->viewport()->width(), 0));
    EXPECT_EQ(piano->scrollView->contentOffset().x(), 0);

    // The mover shows the share of the keyboard in view.
    EXPECT_NEAR(
        piano->mover->width(), navigator->viewport()->width() * piano->scrollView->viewport()->width() / 2560.0, 1.0);
}

TEST_F(PianoTest, AResizeKeepsThePlaceOnTheKeyboard)
{
    VkScrollView* navigator = piano->miniScrollView;
    // A window made much wider grows the navigator past its old content before the content
    // follows: the place must survive that too.
    for (const QSize size : { QSize(600, 240), QSize(1000, 240), QSize(414, 220) }) {
        SCOPED_TRACE(testing::Message() << size.width());
        // A quarter of the navigator's content width is set as the offset, and both the navigator
        // ratio and the keyboard share are recorded before the resize.
        navigator->setContentOffset(QPoint(navigator->contentSize().width() / 4, 0));
        const QPointF ratio = navigator->contentOffsetRatio;
        const qreal keyboardShare = qreal(piano->scrollView->contentOffset().x())
            / (piano->scrollViewContentView->width() - piano->scrollView->viewport()->width());
        area->resize(size);
        // The layout and scroll updates run from the event loop, so they are processed before the
        // checks.
        QApplication::processEvents();
        // After the resize the navigator ratio must stay within 0.02 and the keyboard's scrolled
        // share within 0.05.
        EXPECT_NEAR(navigator->contentOffsetRatio.x(), ratio.x(), 0.02);
        EXPECT_NEAR(qreal(piano->scrollView->contentOffset().x())
                / (piano->scrollViewContentView->width() - piano->scrollView->viewport()->width()),
            keyboardShare, 0.05);
    }
}

TEST_F(PianoTest, ShortcutNotesSwitchSustainOnAndLeaveItOn)
{
    // A shortcut request for pitch class 9 sounds A4 (69), turns sustain on and lights 69.
    area->play(9);
    EXPECT_TRUE(piano->isSustaining);
    EXPECT_EQ(takePlayList(), (PlayList { { 69, 1 } }));
    EXPECT_EQ(onKeys(), (std::set<int> { 69 }));

    // A second request in a row replaces the first note and keeps it held.
    area->play(0);
    EXPECT_TRUE(piano->isSustaining);
    // The earlier note is cleared rather than switched off one by one, and the last message sent
    // is 60 on.
    EXPECT_GE(clearBangs(), 1);
    const PlayList sent = takePlayList();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (std::pair<int, int> { 60, 1 }));
    EXPECT_EQ(onKeys(), (std::set<int> { 60 }));
    // Sustain came on from the shortcut, not from the button, so no stop-sustain event may be
    // logged.
    for (const auto& event : analytics->events)
        EXPECT_NE(event.parameters.value("button_name"), QVariant("Stop Sustain Piano Generator"));
}
