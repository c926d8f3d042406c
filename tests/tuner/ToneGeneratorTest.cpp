// The hexagonal tone keys: octave choice, the playable range, sustain, the double tap
// and the shortcut note, driven by touch events where the touch path matters.
#include "KeyboardAreaFixture.h"
#include "model/Temperaments.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "ui/FittingLabel.h"

#include <QLabel>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Builds an instrument with an empty name whose only setting is the given transposition in
// semitones.
Instrument transposedBy(int semitones)
{
    Instrument instrument;
    instrument.name = QString();
    instrument.transposition = semitones;
    return instrument;
}

} // namespace

TEST_F(KeyboardAreaTest, ATouchOnAKeySoundsItsTransposedNoteUntilItLifts)
{
    Settings::shared().transposition.setValue(transposedBy(-2));
    sender.clear();
    // Pitch class 9 first sounds A4 (69); with a transposition of -2 the sent note is 67.
    touch().press(0, centreOf(key(9)));
    EXPECT_TRUE(key(9)->isDown);
    EXPECT_EQ(takePlayList(), (PlayList { { 67, 1 } })) << "A4 (69) less two semitones";
    touch().release(0, centreOf(key(9)));
    EXPECT_FALSE(key(9)->isDown);
    EXPECT_EQ(takePlayList(), (PlayList { { 67, 0 } }));
    EXPECT_EQ(ToneGeneratorService::shared().state, ToneGeneratorState::off);
}

TEST_F(KeyboardAreaTest, ASlideFromKeyToKeyReleasesOneAndSoundsTheOther)
{
    touch().press(0, centreOf(key(0)));
    touch().move(0, centreOf(key(2)));
    touch().release(0, centreOf(key(2)));
    // Sliding onto another key first turns the old note off, then turns the new one on; the
    // release then ends the new note.
    EXPECT_EQ(takePlayList(), (PlayList { { 60, 1 }, { 60, 0 }, { 62, 1 }, { 62, 0 } }));
    EXPECT_FALSE(key(0)->isDown);
    EXPECT_FALSE(key(2)->isDown);
}

TEST_F(KeyboardAreaTest, TheFirstPressSoundsTheOctaveFromMiddleCWithoutRounding)
{
    // Before any note has sounded, a key plays in the octave from middle C, so F sharp gives 60 +
    // 6 = 66.
    keys->pressKey(key(6));
    EXPECT_EQ(takePlayList(), (PlayList { { 66, 1 } })) << "not 54, though F sharp lies six above C";
    EXPECT_EQ(key(6)->noteNumber(), 66);
    // The octave label shows 4 for the octave that starts at 60.
    EXPECT_EQ(keys->octaveNumberButton->noteLabel->text(), QString("4"));
}

TEST_F(KeyboardAreaTest, OctaveRoundingPicksTheNearestOccurrence)
{
    struct Case {
        int last;
        int pitchClass;
        int sounded;
    };
    // Each case is the previous note, a pitch class and the note expected to sound. From 60, G
    // could be 67 (seven up) or 55 (five down), and the nearer 55 wins. With six semitones either
    // way the tie breaks differently in the two tie cases: from 60 F sharp goes down to 54, from
    // 66 C goes up to 72.
    const Case cases[] {
        { 60, 7, 55 }, // G below C4
        { 60, 5, 65 }, // F above
        { 60, 6, 54 }, // F sharp: six semitones up goes down
        { 66, 0, 72 }, // and six down goes up
        { 71, 0, 72 }, // B4 to C5
        { 72, 11, 71 },
    };
    for (const Case& c : cases) {
        // after() is given each case's previous note before its pitch class is pressed.
        after(c.last);
        keys->pressKey(key(c.pitchClass));
        EXPECT_EQ(takePlayList(), (PlayList { { c.sounded, 1 } })) << c.last << " then " << c.pitchClass;
        keys->releaseKey(key(c.pitchClass));
        // The off from the release is dropped so the next case sees only its own on.
        takePlayList();
    }
}

TEST_F(KeyboardAreaTest, WithoutRoundingEveryKeySoundsInTheOctaveOfTheLastNote)
{
    // The rounding setting is assigned directly here, not through setValue.
    Settings::shared().bOctaveRounding = false;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
        after(60);
        keys->pressKey(key(pitchClass));
        // With rounding off, every pitch class p sounds 60 + p above a last note of 60; none wraps
        // downward.
        EXPECT_EQ(takePlayList(), (PlayList { { 60 + pitchClass, 1 } }));
        keys->releaseKey(key(pitchClass));
        takePlayList();
    }
}

TEST_F(KeyboardAreaTest, AtTheLowestOctaveOnlyFSharpToBSound)
{
    // Four octave-down taps take the last note from 60 to 12, octave 0.
    for (int i = 0; i < 4; ++i)
        tap(keys->octaveMinurButton);
    EXPECT_EQ(keys->lastNote, 12);
    EXPECT_EQ(keys->octaveNumberButton->noteLabel->text(), QString("0"));
    // The minus button does not stay highlighted once the finger lifts.
    EXPECT_FALSE(keys->octaveMinurButton->isSelected) << "the highlight goes with the finger";

    // In octave 0, C to F would be notes 12 to 17; each is refused and its key shows released
    // during the touch.
    for (int pitchClass = 0; pitchClass <= 5; ++pitchClass) {
        touch().press(0, centreOf(key(pitchClass)));
        EXPECT_FALSE(key(pitchClass)->isDown) << "refused keys show released: " << pitchClass;
        touch().release(0, centreOf(key(pitchClass)));
        takePlayList(); // the release of a refused key may send an off
    }
    keys->pressKey(key(6));
    // F sharp in octave 0 is note 18, the lowest that sounds.
    EXPECT_EQ(takePlayList(), (PlayList { { 18, 1 } }));
}

TEST_F(KeyboardAreaTest, NotesAboveTheRangeFoldDownByOctaves)
{
    struct Case {
        int plusTaps;
        int pitchClass;
        int sounded;
    };
    // Four up taps put the last note at 108, and C there folds down one octave to 96; five taps
    // give 120, and D would be 122, which folds down two octaves to 98.
    const Case cases[] { { 4, 0, 96 }, { 5, 2, 98 } }; // 108 sounds 96; 122 sounds 98
    for (const Case& c : cases) {
        // SetUp and TearDown are called by hand around each case, so every case starts from a
        // fresh panel.
        SetUp();
        for (int i = 0; i < c.plusTaps; ++i)
            tap(keys->octavePlusButton);
        // The label and currentOctave stay at 7 although the last note keeps climbing by 12 each
        // tap.
        EXPECT_EQ(keys->octaveNumberButton->noteLabel->text(), QString("7")) << "the label stops at 7";
        EXPECT_EQ(keys->lastNote, 60 + 12 * c.plusTaps);
        keys->pressKey(key(c.pitchClass));
        EXPECT_EQ(takePlayList(), (PlayList { { c.sounded, 1 } }));
        EXPECT_EQ(keys->currentOctave.value(), 7);
        TearDown();
    }
}

TEST_F(KeyboardAreaTest, SustainHoldsSixNotesAndTogglesAKeyOnItsSecondTap)
{
    tap(keys->sustainButton);
    ASSERT_TRUE(keys->isSustaining);
    EXPECT_TRUE(keys->sustainButton->isSelected);
    for (int pitchClass = 0; pitchClass < 7; ++pitchClass)
        tap(key(pitchClass));
    // The first six taps sound 60 to 65. The seventh key's press is refused, and its release sends
    // an off carrying the bare pitch class 6.
    EXPECT_EQ(takePlayList(), (PlayList { { 60, 1 }, { 61, 1 }, { 62, 1 }, { 63, 1 }, { 64, 1 }, { 65, 1 }, { 6, 0 } }))
        << "the seventh note is refused: its key keeps its number and its release only sends an off";
    EXPECT_EQ(keys->notesOn, 6);
    EXPECT_FALSE(key(6)->isSelected);
    EXPECT_EQ(ToneGeneratorService::shared().state, ToneGeneratorState::on);

    // A second tap of a held note: its press takes it back, its release silences it.
    touch().press(0, centreOf(key(5)));
    // A press on a note that is already held sends nothing; only its release switches it off.
    EXPECT_EQ(takePlayList(), PlayList {});
    touch().release(0, centreOf(key(5)));
    EXPECT_EQ(takePlayList(), (PlayList { { 65, 0 } }));
    EXPECT_EQ(keys->notesOn, 5);

    tap(keys->sustainButton);
    EXPECT_FALSE(keys->isSustaining);
    // Stopping sustain sends one clear, empties the held count, deselects every key and logs a
    // start and a stop event, and only those two.
    EXPECT_EQ(clearBangs(), 1);
    EXPECT_EQ(keys->notesOn, 0);
    for (HexNoteButton* each : keys->notes)
        EXPECT_FALSE(each->isSelected);
    EXPECT_EQ(ToneGeneratorService::shared().state, ToneGeneratorState::off);
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].parameters.value("button_name"), QVariant("Start Sustain Hex Generator"));
    EXPECT_EQ(analytics->events[1].parameters.value("button_name"), QVariant("Stop Sustain Hex Generator"));
}

TEST_F(KeyboardAreaTest, AQuickDoubleTapSetsTheTemperamentKeyWithABanner)
{
    Settings& settings = Settings::shared();
    settings.temperament.setValue(Temperaments(Temperaments::VALLOTTI).temperament());
    settings.temperamentKey.setValue(MusicalKey::A);

    // Back-to-back taps on the clock make a double tap, setting D and showing a banner with a
    // title and the key name.
    tap(key(2));
    tap(key(2));
    EXPECT_EQ(settings.temperamentKey.value(), MusicalKey::D);
    ASSERT_TRUE(BannerPresenter::shared().isShowing());
    QStringList texts;
    for (QLabel* label : BannerPresenter::shared().currentWindow()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Temperament Key Changed")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("D")) << texts.join('|').toStdString();

    // A slower second tap starts a new pair instead.
    settings.temperamentKey.setValue(MusicalKey::A);
    tap(key(4));
    // 300 ms between taps on E is too slow, so the key stays A.
    clock.advance(300ms);
    tap(key(4));
    EXPECT_EQ(settings.temperamentKey.value(), MusicalKey::A);

    // Neither has "Perfect 5ths" nor equal temperament, chosen or forced.
    settings.temperament.setValue(Temperaments(Temperaments::PERFECT).temperament());
    tap(key(7));
    tap(key(7));
    EXPECT_EQ(settings.temperamentKey.value(), MusicalKey::A);
    settings.temperament.setValue(Temperaments(Temperaments::VALLOTTI).temperament());
    settings.bUseEqualTemperament.setValue(true);
    tap(key(11));
    tap(key(11));
    EXPECT_EQ(settings.temperamentKey.value(), MusicalKey::A);
}

// What counts is the time between the two touch ends on the panel's clock: less than
// 0.275 s is a double tap, however long the finger rested; a third quick tap starts a new pair.
TEST_F(KeyboardAreaTest, TwoTouchEndsLessThan275MillisecondsApartAreADoubleTap)
{
    Settings& settings = Settings::shared();
    settings.temperament.setValue(Temperaments(Temperaments::VALLOTTI).temperament());
    struct Case {
        std::chrono::milliseconds apart;
        std::chrono::milliseconds held;
        bool doubleTap;
    };
    const Case cases[] {
        { 0ms, 0ms, true },
        { 150ms, 100ms, true },
        { 274ms, 100ms, true },
        { 274ms, 270ms, true },
        { 275ms, 100ms, false },
        { 275ms, 0ms, false },
        { 400ms, 100ms, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.apart.count() << " ms apart, the second held " << c.held.count());
        settings.temperamentKey.setValue(MusicalKey::A);
        // Ten seconds pass so the previous case's taps cannot pair with this one.
        clock.advance(10s); // long after the last case's taps
        tap(key(2));
        // The clock moves on by apart less held, then by held while the finger rests, so the two
        // touch ends are exactly apart milliseconds apart. With 274 and 270, the second press
        // comes only 4 ms after the first release.
        clock.advance(c.apart - c.held);
        touch().press(0, centreOf(key(2)));
        clock.advance(c.held);
        touch().release(0, centreOf(key(2)));
        EXPECT_EQ(settings.temperamentKey.value(), c.doubleTap ? MusicalKey::D : MusicalKey::A);
    }

    clock.advance(10s);
    tap(key(4));
    tap(key(4));
    // A fresh pair on E sets E; the key is then reset to A to see what a third quick tap does.
    ASSERT_EQ(settings.temperamentKey.value(), MusicalKey::E);
    settings.temperamentKey.setValue(MusicalKey::A);
    tap(key(4));
    EXPECT_EQ(settings.temperamentKey.value(), MusicalKey::A) << "the third tap is the first of a new pair";
    tap(key(4));
    EXPECT_EQ(settings.temperamentKey.value(), MusicalKey::E);
}

TEST_F(KeyboardAreaTest, TheShortcutNoteSoundsTheConcertPitchFromMiddleCAndHoldsIt)
{
    struct Case {
        int transposition;
        int pressedKey;
        int lastNote;
    };
    // Each case is a transposition, the key expected to light and the last note expected. Concert
    // A always sounds 69, and the written key is 9 less the transposition: with -3 it is 12, shown
    // as key 0. The last note is 69 less the transposition: 72, 69 and 67.
    const Case cases[] { { -3, 0, 72 }, { 0, 9, 69 }, { 2, 7, 67 } };
    for (const Case& c : cases) {
        Settings::shared().transposition.setValue(transposedBy(c.transposition));
        sender.clear();
        keys->playNote(9);
        EXPECT_EQ(takePlayList(), (PlayList { { 69, 1 } })) << "concert A at transposition " << c.transposition;
        EXPECT_TRUE(key(c.pressedKey)->isSelected) << c.transposition;
        EXPECT_EQ(keys->lastNote, c.lastNote);
        EXPECT_TRUE(keys->isSustaining);
        // Rounding stays on after the call.
        EXPECT_TRUE(Settings::shared().bOctaveRounding) << "rounding is back on after the press";
        EXPECT_EQ(ToneGeneratorService::shared().state, ToneGeneratorState::on);
    }
}

TEST_F(KeyboardAreaTest, ChangingTheTranspositionSilencesTheKeys)
{
    // Sustain keeps key 0 held so that there is a note for the transposition change to clear.
    keys->sustainAction();
    keys->pressKey(key(0));
    sender.clear();
    Settings::shared().transposition.setValue(transposedBy(5));
    EXPECT_GE(clearBangs(), 1);
    EXPECT_FALSE(key(0)->isSelected);
    EXPECT_EQ(keys->notesOn, 0);
}

TEST_F(KeyboardAreaTest, KeysFollowTheNotation)
{
    keys->pressKey(key(10));
    // By default B flat is written with A sharp beneath it; English_Sharp turns this around and
    // names D sharp too.
    EXPECT_EQ(key(10)->noteLabel->text(), QString("B♭"));
    EXPECT_EQ(key(10)->noteEquivalentLabel->text(), QString("A♯"));
    Settings::shared().tuningNotation.setValue(Notation::English_Sharp);
    EXPECT_EQ(key(10)->noteLabel->text(), QString("A♯"));
    EXPECT_EQ(key(3)->noteLabel->text(), QString("D♯"));
    EXPECT_EQ(keys->octaveMinurButton->noteLabel->text(), QString("-"));
    EXPECT_EQ(keys->sustainButton->noteLabel->text(), QString("∞"));
    EXPECT_EQ(keys->sustainButton->noteEquivalentLabel->text(), QString("sustain"));
}

// At any width the whole honeycomb shows, the outer keys clear of the window's edges.
TEST_F(KeyboardAreaTest, EveryKeyShowsWholeWithRoomAtBothEdges)
{
    // The sizes run from narrow to wide plus one very short height, each laid out before its keys
    // are measured.
    for (const QSize size : { QSize(320, 220), QSize(390, 220), QSize(1024, 220), QSize(390, 90) }) {
        SCOPED_TRACE(size.width());
        area->resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(keys->width(), size.width());
        // Only the panel view's direct children are counted; the 16 buttons are its keys and
        // controls.
        const QList<BaseButton*> all = keys->view->findChildren<BaseButton*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(all.size(), 16);
        // A few points of room at either side, whatever the exact margin.
        for (const BaseButton* key : all) {
            // At least 4 pixels must be left at the left edge and 5 at the right, and no key may
            // reach above the top or below the bottom.
            EXPECT_GE(key->geometry().left(), 4);
            EXPECT_LE(key->geometry().right(), keys->width() - 5);
            EXPECT_GE(key->geometry().top(), 0);
            EXPECT_LE(key->geometry().bottom(), keys->height());
        }
    }
}
