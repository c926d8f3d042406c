// The tuner screen: read-outs, colours, dimming, the beat flash, the metronome mirror and
// the settings forms.
#include "tuner/TunerToneGeneratorViewController.h"

#include "TunerFixture.h"
#include "audio/MetronomeManager.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "model/Scale.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/ColorUtilities.h"
#include "platform/gui/FormCardScreen.h"
#include "support/RecordingAnalyticsProvider.h"
#include "tuner/TunerComponentsControlView.h"
#include "tuner/TunerComponentsView.h"
#include "tuner/TunerView.h"
#include "tuner/TuningIndicator.h"
#include "ui/PlayPauseButton.h"
#include "ui/ViewAlpha.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <chrono>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Adds a tuner screen sized like a phone whose timers run on a virtual clock, so throttling and
// flash timing advance only when a test moves the clock.
class TunerScreenTest : public TunerTest {
protected:
    void SetUp() override
    {
        TunerTest::SetUp();
        MetronomeManager::shared().setState(MetronomeState::off);
        screen = std::make_unique<TunerToneGeneratorViewController>();
        // From here on the screen's throttle and flash timers follow clock.advance, not wall time;
        // without this the 20 ms and 99 ms steps below would not hold.
        screen->setScheduler(clock);
        screen->resize(390, 780);
        // Past the first throttle period, so the next value passes at once.
        clock.advance(1s);
    }
    // The screen is destroyed first, then both static form factories are emptied, so the next test
    // again starts with its settings buttons disabled.
    void TearDown() override
    {
        screen.reset();
        TunerToneGeneratorViewController::setTunerSettingsForm({});
        TunerToneGeneratorViewController::setToneGeneratorSettingsForm({});
    }

    static QColor textColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }
    static QColor themeColour(const char* keyPath) { return ThemeManager::shared().color(keyPath).value(); }
    static QColor background(const QWidget* view) { return view->palette().color(QPalette::Window); }

    VirtualScheduler clock;
    std::unique_ptr<TunerToneGeneratorViewController> screen;
    // Installed as a member initialiser, which runs before SetUp, so events logged while the
    // screen is being built are recorded too.
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
};

TEST_F(TunerScreenTest, CentsReadOutShowsTheValueRoundedToATenth)
{
    struct Case {
        float cents;
        QString text;
    };
    // A positive value gets a plus sign and a negative one a minus sign, and a value that rounds
    // to zero gets no sign: 0.04 shows "0.0" but 0.05 shows "+0.1".
    const Case cases[] = {
        { 0.05f, "+0.1" },
        { 0.04f, "0.0" },
        { -0.05f, "-0.1" },
        { -3.24f, "-3.2" },
        { 12.96f, "+13.0" },
        { 0.0f, "0.0" },
        { -49.95f, "-50.0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        hear(c.cents, 69, 440.0);
        EXPECT_EQ(screen->centsLabel->text(), c.text);
        // 100 ms is longer than the read-out throttle period, so the next case's reading shows at
        // once instead of being held back.
        clock.advance(100ms);
    }
}

TEST_F(TunerScreenTest, FrequencyAndNoteReadOuts)
{
    // A note of 0 updates only the frequency, and 440.04 is shown to one decimal as "440.0".
    hear(0.0f, 0, 440.04);
    EXPECT_EQ(screen->hertzLabel->text(), "440.0");

    struct Case {
        Notation notation;
        int note;
        QString name;
        QString accidental;
        QString octave;
    };
    const Case cases[] = {
        { Notation::English, 69, "A", "", "4" },
        { Notation::English, 61, "C", "♯", "4" },
        { Notation::English, 70, "B", "♭", "4" },
        { Notation::French_Flat, 49, "Re", "♭", "3" },
        { Notation::Numbers, 66, "4", "♯", "4" },
        // Letter spellings of accidentals stay whole.
        { Notation::Northern_Eurpoean_IS, 85, Notation(Notation::Northern_Eurpoean_IS).scale().note(1).name, "", "6" },
        { Notation::English, 11, "B", "", "0" },
        { Notation::English, 131, "B", "", "9" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Advancing before each reading keeps every case clear of the throttle left over from the
        // one before.
        clock.advance(100ms);
        Settings::shared().tuningNotation.setValue(c.notation);
        hear(0.0f, c.note, 440.04);
        EXPECT_EQ(screen->currentNoteNumber, c.note);
        EXPECT_EQ(screen->noteNameLabel->text(), c.name);
        EXPECT_EQ(screen->noteAccidentalLabel->text(), c.accidental);
        EXPECT_EQ(screen->noteOctaveLabel->text(), c.octave);
    }
    // A change of notation alone renames the note shown.
    Settings::shared().tuningNotation.setValue(Notation::French_Sharp);
    clock.advance(100ms);
    hear(0.0f, 61, 440.04);
    EXPECT_EQ(screen->noteNameLabel->text(), "Ut");
    // No new reading and no clock step come first: the label follows the notation setting at once,
    // and note 61 is now spelled D♭.
    Settings::shared().tuningNotation.setValue(Notation::English_Flat);
    EXPECT_EQ(screen->noteNameLabel->text(), "D");
    EXPECT_EQ(screen->noteAccidentalLabel->text(), "♭");
}

TEST_F(TunerScreenTest, ReadOutsChangeAtMostFifteenTimesASecond)
{
    // SetUp already moved the clock past the first period, so this first reading shows at once.
    hear(1, 69, 440.0);
    EXPECT_EQ(screen->centsLabel->text(), "+1.0");
    clock.advance(20ms);
    hear(2, 69, 440.0);
    hear(3, 69, 440.0);
    EXPECT_EQ(screen->centsLabel->text(), "+1.0");
    // 20 + 47 = 67 ms after the first reading, which passes one fifteenth of a second (about 66.7
    // ms). The held value that then shows is the latest, +3, so +2 was replaced and never shown.
    clock.advance(47ms);
    EXPECT_EQ(screen->centsLabel->text(), "+3.0");
}

// A reading that comes between others (a note read in the wrong octave for a moment) shows its
// note, cents and frequency together, or not at all: the read-outs throttled apart once showed the
// octave of such a reading beside the frequency of the next ("C1 +1.9 261.9 Hz").
TEST_F(TunerScreenTest, ReadOutsShowOneReadingAtATime)
{
    struct Shown {
        QString octave;
        QString cents;
        QString hertz;
    };
    const auto shown = [this] {
        return Shown { screen->noteOctaveLabel->text(), screen->centsLabel->text(), screen->hertzLabel->text() };
    };
    // Middle C's cents and frequency are matched by prefix only, because its readings wander; the
    // single C1 reading has to match exactly.
    const auto expectOneReading = [&](double at) {
        const Shown now = shown();
        const bool middleC = now.octave == "4" && now.cents.startsWith("+1.") && now.hertz.startsWith("261.");
        const bool lowC = now.octave == "1" && now.cents == "0.0" && now.hertz == "32.7";
        EXPECT_TRUE(middleC || lowC) << "at " << at << " ms: octave " << now.octave.toStdString() << ", cents "
                                     << now.cents.toStdString() << ", " << now.hertz.toStdString() << " Hz";
    };
    // Middle C every 20 ms, its cents and frequency wandering a little as a player's do; one reading of
    // C1 after 200 ms.
    for (int ms = 0; ms < 500; ms += 5) {
        // Readings arrive on every fourth 5 ms step, and all three labels are checked on every
        // step. At step s, cents run 1.5 to 1.8 and hertz 261.5 to 261.7; at 200 ms (step 10) the
        // C1 reading replaces middle C.
        if (ms % 20 == 0) {
            const int step = ms / 20;
            if (ms == 200)
                hear(0.0f, 24, 32.7);
            else
                hear(1.5f + 0.1f * static_cast<float>(step % 4), 60, 261.5 + 0.1 * (step % 3));
        }
        expectOneReading(ms);
        clock.advance(5ms);
    }
}

TEST_F(TunerScreenTest, InTuneColourAppliesBelowTheToleranceAndNotAtIt)
{
    struct Case {
        int tuningWidth;
        float vibratoWidth;
        float cents;
        bool inTune;
    };
    // A cents value equal to the width is out of tune on both sides (6.0 and -6.0 against 6), and
    // a vibrato width of 5 moves the bound for a tuning width of 2 to 7.
    const Case cases[] = {
        { 6, 0, 5.9f, true },
        { 6, 0, 6.0f, false },
        { 6, 0, -5.9f, true },
        { 6, 0, -6.0f, false },
        { 2, 5, 6.9f, true },
        { 2, 5, 7.0f, false },
        { 10, 5, 10.5f, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        Settings::shared().tuningWidth.setValue(c.tuningWidth);
        Settings::shared().vibratoWidth.setValue(c.vibratoWidth);
        clock.advance(100ms);
        hear(c.cents, 69, 440.0);
        const QColor expected = themeColour(c.inTune ? "Tuner.targetTuneColor" : "Global.textColor");
        // Every one of the five main read-out labels takes the same colour, while the secondary
        // cents label keeps the secondary text colour whatever the reading.
        for (const QLabel* label : { screen->centsLabel, screen->hertzLabel, screen->noteNameLabel,
                 screen->noteAccidentalLabel, screen->noteOctaveLabel })
            EXPECT_EQ(textColour(label), expected) << label->objectName().toStdString();
        EXPECT_EQ(textColour(screen->centsSecondaryLabel), themeColour("Global.secondaryTextColor"));
    }
    // The colour follows a theme change.
    hear(0.0f, 69, 440.0);
    clock.advance(100ms);
    // Loading the dark theme with no new reading checks that the in-tune colour is looked up again
    // from the new theme.
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalDark"));
    EXPECT_EQ(textColour(screen->centsLabel), themeColour("Tuner.targetTuneColor"));
}

TEST_F(TunerScreenTest, ReadingsAreDimmedWhileInputIsOff)
{
    const auto alphas = [this] {
        return std::vector<double> { ViewAlpha::get(screen->tunerView), ViewAlpha::get(screen->pitchView),
            ViewAlpha::get(screen->hertzView), ViewAlpha::get(screen->centsView) };
    };
    // All four reading views are fully opaque while input is on, drop to 0.2 while it is off, and
    // come back to 1.0 when it is turned on again.
    EXPECT_EQ(alphas(), std::vector<double>(4, 1.0));
    Settings::shared().bAudioIn.setValue(false);
    EXPECT_EQ(alphas(), std::vector<double>(4, 0.2));
    Settings::shared().bAudioIn.setValue(true);
    EXPECT_EQ(alphas(), std::vector<double>(4, 1.0));
}

TEST_F(TunerScreenTest, BeatFlashAppearsOnlyWhereTheFlashLocationAllows)
{
    Settings& settings = Settings::shared();
    const QColor normal = themeColour("Global.backgroundColor");
    // The strip paints its rounded card itself; a flash must not make the card fill square.
    QWidget* card = screen->tunerComponentsControlView->backgroundView;
    ASSERT_FALSE(card->autoFillBackground());
    struct Case {
        bool flash;
        int location;
        int beat;
        bool accent;
        const char* keyPath; // nullptr: no flash
    };
    // Only flash location 0 flashes. Beat 1 with the accent on uses the in-tune colour, and any
    // other beat, or beat 1 without the accent, uses the tint colour. Locations 1 and 2, or the
    // flash switched off, leave the background alone.
    const Case cases[] = {
        { true, 0, 1, true, "Tuner.targetTuneColor" },
        { true, 0, 1, false, "Global.tintColor" },
        { true, 0, 3, true, "Global.tintColor" },
        { true, 1, 1, true, nullptr },
        { true, 2, 2, true, nullptr },
        { false, 0, 1, true, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flash << " " << c.location << " " << c.beat << " " << c.accent);
        settings.bMetronomeFlash.setValue(c.flash);
        settings.metronomeFlashLocation = c.location;
        settings.bAccentBeatOne = c.accent;
        PdDispatcher::shared().deliverFloat(patch::metronome::downbeat, float(c.beat));
        // Acted on in a later turn of the main loop.
        EXPECT_EQ(background(screen.get()), normal);
        // Lets the queued downbeat handling run, after which the screen, the keyboard area and the
        // strip's card must all show the lightened colour together.
        QCoreApplication::processEvents();
        for (const QWidget* view : std::initializer_list<const QWidget*> {
                 screen.get(), screen->tunerComponentsView, screen->tunerComponentsControlView->backgroundView }) {
            if (c.keyPath)
                EXPECT_EQ(background(view), lightenedColor(themeColour(c.keyPath), 0.15).value());
            else
                EXPECT_EQ(background(view), normal);
        }
        // The flash lasts 100 ms: it is still showing at 99 ms and gone at 100 ms. In the cases
        // without a flash, the checks that follow confirm the background never changed.
        clock.advance(99ms);
        if (c.keyPath) {
            EXPECT_NE(background(screen.get()), normal);
        }
        clock.advance(1ms);
        EXPECT_EQ(background(screen.get()), normal);
        EXPECT_EQ(background(screen->tunerComponentsView), normal);
        // After the flash ends, the card still does not fill its own background.
        EXPECT_FALSE(card->autoFillBackground());
    }
}

TEST_F(TunerScreenTest, BeatsThatAreNoWholeNumberFlashNothing)
{
    Settings& settings = Settings::shared();
    settings.bMetronomeFlash.setValue(true);
    settings.metronomeFlashLocation = 0;
    const QColor normal = themeColour("Global.backgroundColor");
    // NaN, infinity and ±3e9 (beyond the 32-bit int range of about ±2.1e9) all produce no flash.
    for (float beat :
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3e9f, 3e9f }) {
        SCOPED_TRACE(beat);
        PdDispatcher::shared().deliverFloat(patch::metronome::downbeat, beat);
        QCoreApplication::processEvents();
        EXPECT_EQ(background(screen.get()), normal);
    }
}

TEST_F(TunerScreenTest, MetronomeStateFromThePatchIsMirrored)
{
    struct Case {
        float value;
        bool on;
    };
    // Only 1 and 1.7 switch the metronome on, and 2, -1, NaN, 3e9 and infinity all read as off.
    // Tracing the cases gives on, off, on, then the second 1 changes nothing, then 2 turns it off,
    // and the last four leave it off.
    const Case cases[] = { { 1, true }, { 0, false }, { 1.7f, true }, { 1, true }, { 2, false }, { -1, false },
        { std::numeric_limits<float>::quiet_NaN(), false }, { 3e9f, false },
        { std::numeric_limits<float>::infinity(), false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        PdDispatcher::shared().deliverFloat(patch::metronome::metronomeState, c.value);
        QCoreApplication::processEvents();
        EXPECT_EQ(MetronomeManager::shared().state() == MetronomeState::on, c.on);
        // The play button mirrors the state the patch reported, paused whenever the metronome is
        // off.
        EXPECT_EQ(screen->metronomeButton->isPaused(), !c.on);
    }
    // The patch hears only the real changes: on, off, on, off.
    EXPECT_EQ(sender.to(patch::metronome::start).size(), 4u);
}

TEST_F(TunerScreenTest, MetronomeButtonStartsAndStopsTheMetronome)
{
    screen->metronomeButton->click();
    EXPECT_EQ(MetronomeManager::shared().state(), MetronomeState::on);
    EXPECT_FALSE(screen->metronomeButton->isPaused());
    screen->metronomeButton->click();
    EXPECT_EQ(MetronomeManager::shared().state(), MetronomeState::off);
    // Each click sends one start message, 1 to start and 0 to stop, and logs one button event that
    // also names the page.
    const std::vector<RecordingPdSender::Message> starts = sender.to(patch::metronome::start);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].values, std::vector<float> { 1 });
    EXPECT_EQ(starts[1].values, std::vector<float> { 0 });
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].parameters.value("button_name"), "Metronome On");
    EXPECT_EQ(analytics->events[1].parameters.value("button_name"), "Metronome Off");
    EXPECT_EQ(analytics->events[1].parameters.value("page_name"), "Tuner");
}

TEST_F(TunerScreenTest, AppearingShowsTheMetronomeStateAndLogsThePage)
{
    MetronomeManager::shared().setState(MetronomeState::on);
    screen->show();
    // Being shown is not appearing (a restored window shows its screens again).
    EXPECT_TRUE(analytics->events.empty());
    // The appearance transition, not show(), is what reads the metronome state into the button and
    // logs the page view.
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    EXPECT_FALSE(screen->metronomeButton->isPaused());
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events.back().name, "page_viewed");
    // Hidden and shown again, as un-minimising does: no second page view.
    screen->hide();
    screen->show();
    EXPECT_EQ(analytics->events.size(), 1u);
}

TEST_F(TunerScreenTest, SettingsButtonsAreDisabledUntilThereIsAFormAndThenOpenIt)
{
    TunerView* strip = screen->tunerView;
    const QList<QToolButton*> formButtons { strip->referenceAButton, strip->temperamentButton,
        strip->transpositionButton, strip->notationButton, strip->settingsButton };
    for (QToolButton* button : formButtons)
        EXPECT_FALSE(button->isEnabled());
    // The strip's own two buttons act without a form.
    EXPECT_TRUE(strip->drawVolumeButton->isEnabled());
    EXPECT_TRUE(strip->equalTemperamentToggleButton->isEnabled());

    // The factory is set first, and the buttons checked next belong to a controller built after
    // that.
    TunerToneGeneratorViewController::setTunerSettingsForm([] { return new QLabel("Tuner settings form"); });
    TunerToneGeneratorViewController other;
    other.resize(390, 780);
    other.show();
    for (QToolButton* button : { other.tunerView->referenceAButton, other.tunerView->settingsButton }) {
        ASSERT_TRUE(button->isEnabled());
        // Cleared on each pass, so every button is checked against exactly its own show and close
        // events.
        analytics->clear();
        button->click();
        auto* form = qobject_cast<FormCardScreen*>(other.presentedSettings());
        ASSERT_NE(form, nullptr);
        // Presenting the form must not widen the window beyond 390; the form itself is 374 by 546.
        EXPECT_EQ(other.width(), 390) << other.minimumSizeHint().width();
        EXPECT_EQ(form->width(), 374);
        EXPECT_EQ(form->height(), 546);
        EXPECT_NE(form->findChild<QLabel*>(), nullptr);
        // The close action is taken as the first action on the form's toolbar.
        QAction* close = form->findChild<QToolBar*>()->actions().value(0);
        ASSERT_NE(close, nullptr);
        close->trigger();
        // The form is gone only after the event loop runs, which is why processEvents comes before
        // the check.
        QCoreApplication::processEvents();
        EXPECT_EQ(other.presentedSettings(), nullptr);
        ASSERT_EQ(analytics->events.size(), 2u);
        // Both the reference-pitch button and the settings button log the same pair of names.
        EXPECT_EQ(analytics->events[0].parameters.value("button_name"), "Show Tuner Settings");
        EXPECT_EQ(analytics->events[1].parameters.value("button_name"), "Close Tuner Settings");
    }
}

TEST_F(TunerScreenTest, ToneGeneratorSettingsButtonOpensItsFormOnceThereIsOne)
{
    // Checked on the fixture's screen, which was built before any tone-generator factory was set.
    EXPECT_FALSE(screen->tunerComponentsControlView->toneGeneratorSettingsButton->isEnabled());
    TunerToneGeneratorViewController::setToneGeneratorSettingsForm([] { return new QLabel("Tone settings form"); });
    TunerToneGeneratorViewController other;
    other.resize(390, 780);
    other.show();
    QToolButton* button = other.tunerComponentsControlView->toneGeneratorSettingsButton;
    ASSERT_TRUE(button->isEnabled());
    // The tuner's own form is still missing.
    EXPECT_FALSE(other.tunerView->settingsButton->isEnabled());
    analytics->clear();
    button->click();
    ASSERT_NE(other.presentedSettings(), nullptr);
    // Closing through the controller's method, not a toolbar action, logs the close event just the
    // same.
    other.closeToneGeneratorSettingsViewController();
    QCoreApplication::processEvents();
    EXPECT_EQ(other.presentedSettings(), nullptr);
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].parameters.value("button_name"), "Show Tone Generator Settings");
    EXPECT_EQ(analytics->events[1].parameters.value("button_name"), "Close Tone Generator Settings");
}

TEST_F(TunerScreenTest, PlayNoteUnfoldsTheKeyboardAreaThenSoundsTheNote)
{
    Settings& settings = Settings::shared();
    // Set before the controller is built, so it starts with the keyboard area compacted and
    // hidden.
    settings.bShowToneGenerator = false;
    TunerToneGeneratorViewController folded;
    folded.resize(390, 780);
    folded.show();
    EXPECT_EQ(folded.tunerComponentsControlView->state, TunerComponentsControlViewState::compacted);
    EXPECT_TRUE(folded.tunerComponentsView->isHidden());
    // Cleared so the messages checked afterwards come from playNote alone.
    sender.clear();

    // Playing step 9 unfolds the area, stores the unfolded state, and sends playList with two
    // values: a note that is 9 modulo 12, then 1.
    folded.playNote(9);
    EXPECT_EQ(folded.tunerComponentsControlView->state, TunerComponentsControlViewState::expanded);
    EXPECT_FALSE(folded.tunerComponentsView->isHidden());
    EXPECT_EQ(settings.defaults.value<bool>(SettingsKey::bShowToneGenerator), true);
    const std::vector<RecordingPdSender::Message> played = sender.to(patch::tones::playList);
    ASSERT_FALSE(played.empty());
    ASSERT_EQ(played.back().values.size(), 2u);
    EXPECT_EQ(int(played.back().values[0]) % 12, 9);
    EXPECT_EQ(played.back().values[1], 1);

    // Folding hides the keyboard area again.
    folded.tunerComponentsControlView->state = TunerComponentsControlViewState::compacted;
    // Setting the state alone is not enough; applyState is what hides the area and stores the
    // folded state.
    folded.tunerComponentsControlView->applyState();
    EXPECT_TRUE(folded.tunerComponentsView->isHidden());
    EXPECT_EQ(settings.defaults.value<bool>(SettingsKey::bShowToneGenerator), false);
}

TEST_F(TunerScreenTest, ScreenshotsInBothThemesAndBothIndicatorLayouts)
{
    // A few seconds of a slightly flat A that settles, then a B flat.
    std::vector<Reading> readings;
    for (int i = 0; i < 200; ++i) {
        const bool aFlat = i < 150;
        // The first 150 readings are an A that starts 14 cents flat, decays towards 0 and wobbles
        // by up to ±2. The last 50 are a B♭ near +8 ± 1, with a volume between 0.5 and 1.
        const float cents = aFlat ? -14.0f * std::exp(-i / 30.0f) + 2.0f * std::sin(i / 5.0f) : 8 + std::sin(i / 3.0f);
        readings.push_back({ cents, aFlat ? 69 : 70, 0.5f + 0.5f * std::abs(std::sin(i / 17.0f)) });
    }
    setHistory(readings);
    Settings& settings = Settings::shared();
    settings.bDrawTunerVolume = true;
    settings.tuningIndicatorLine.setValue(TuningIndicatorLine::disconnected);
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        for (bool verticalLayout : { true, false }) {
            ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
            // The file name's layout word follows verticalLayout, which is the value written to
            // bIndicatorHorizontal.
            settings.bIndicatorHorizontal.setValue(verticalLayout);
            // The keyboard area folded in one layout, unfolded in the other.
            settings.bShowToneGenerator = !verticalLayout;
            // A fresh controller on each pass is built under the theme and settings just set.
            TunerToneGeneratorViewController view;
            view.setScheduler(clock);
            view.resize(390, 780);
            view.show();
            view.tunerView->tuningIndicatorView->showVolume();
            TuningManager& tuning = TuningManager::shared();
            tuning.timeInTune = 1200;
            // Moves past the throttle period, so the reading set below shows at once.
            clock.advance(1s);
            tuning.targetMidiNote.setValue(70);
            tuning.currentFreq.setValue(468.3);
            tuning.lastOffset.setValue(readings.back().cents);
            tuning.reading.setValue({ 70, readings.back().cents, 468.3 });
            // Lets pending updates and repaints run before the screen is grabbed.
            QCoreApplication::processEvents();
            const QImage image = view.grab().toImage();
            const QString name = QStringLiteral("tuner-screen-%1-%2")
                                     .arg(QString(theme).toLower(), verticalLayout ? "vertical" : "horizontal");
            EXPECT_TRUE(image.save(outputPath(name)));
            // The screen is drawn in its theme's background.
            EXPECT_EQ(image.pixelColor(5, 5), themeColour("Global.backgroundColor"));
        }
    }
}

} // namespace
