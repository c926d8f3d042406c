// Voice requests and quick actions acted on through the main tab bar, a quarter second
// after they arrive: the tab, the note or the metronome, and the logged text.
#include "app/ShortCutService.h"

#include "app/MainTabBarController.h"
#include "audio/MetronomeManager.h"
#include "audio/PatchMessages.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/VirtualScheduler.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"
#include "tuner/PianoView.h"
#include "tuner/ToneGenerator.h"
#include "tuner/TunerComponentsView.h"
#include "tuner/TunerToneGeneratorViewController.h"

#include <QTest>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {

class RunningRecorder : public MainTabBarController::Recorder {
public:
    bool toggleRecording() override
    {
        ++toggles;
        recording = !recording;
        return true;
    }
    bool isRecording() const override { return recording; }
    void setOnRecordComplete(std::function<void(const QString&)>) override { }
    // Starts true, so any toggle would show up as recording turning false.
    bool recording = true;
    int toggles = 0;
};

// Pairs the tab that was selected when the note player ran with the pitch class it was given. The
// defaulted equality lets whole vectors be compared with EXPECT_EQ, so the order of the notes and
// the tab at each one are both checked.
struct PlayedNote {
    int tabWhenPlayed;
    int pitchClass;
    bool operator==(const PlayedNote&) const = default;
};

// Each case runs against a shared state that prepare resets: the metronome singleton, the stored
// tempo, the Pd message sender, the analytics provider and a freshly shown tab bar.
class ShortCutServiceTest : public ::testing::Test {
protected:
    void SetUp() override { prepare(); }
    // A fresh tab bar on the settings tab, the metronome off at the stored tempo.
    void prepare()
    {
        played.clear();
        // Delayed work runs only when clock.advance is called, so the tests control time exactly
        // instead of waiting in real time.
        ShortCutService::setScheduler(&clock);
        // Instead of sounding a note, the replacement player records the tab selected at that
        // moment. The concert A test clears it again after each prepare so that the real keyboards
        // play.
        ShortCutService::setNotePlayer([this](MainTabBarController& bar, int pitchClass) {
            played.push_back({ bar.selectedIndex(), pitchClass });
        });
        sender.install();
        // The metronome manager is shared across tests, so it is forced off before each case.
        MetronomeManager::shared().setState(MetronomeState::off);
        // The tempo is set both in memory and in the stored defaults, because the cases check both
        // afterwards.
        Settings::shared().tempo = storedTempo;
        Settings::shared().defaults.set(SettingsKey::tempo, storedTempo);
        // Assigning a new pointer destroys the previous case's tab bar.
        tabBar = std::make_unique<MainTabBarController>();
        tabBar->setRecorder(&recorder);
        tabBar->resize(390, 800);
        tabBar->show();
        // Start away from every tab a request selects.
        tabBar->setSelectedIndex(MainTabBarController::settingsTab);
        // Messages sent while the tab bar is built and shown are dropped, so the tests see only
        // what a request sends.
        sender.clear();
        // Installed last, after the setup steps; the tests then expect its event list to hold only
        // what the request logged.
        analytics = RecordingAnalyticsProvider::install();
    }
    void TearDown() override
    {
        // Restores the shared singletons and hooks so that later tests in the same process start
        // from defaults.
        tabBar.reset();
        MetronomeManager::shared().setState(MetronomeState::off);
        ShortCutService::setNotePlayer({});
        ShortCutService::setScheduler(nullptr);
    }

    // Collects the "value" parameter of each launched_app event in the order it was logged; the
    // arrival-order test relies on this order.
    QStringList launchedTexts() const
    {
        QStringList texts;
        for (const auto& event : analytics->events) {
            if (event.name == "launched_app")
                texts << event.parameters.value("value").toString();
        }
        return texts;
    }
    // Counts every event except page_viewed, which showing a screen may log; the cases expect
    // exactly one, which is the launch.
    int eventsBesidesPageViews() const
    {
        return int(std::count_if(analytics->events.begin(), analytics->events.end(),
            [](const auto& event) { return event.name != "page_viewed"; }));
    }
    // Keeps only the first value of each message sent to the receiver; at(0) throws if a message
    // has no values.
    std::vector<float> sentTo(const char* receiver) const
    {
        std::vector<float> values;
        for (const auto& message : sender.to(receiver))
            values.push_back(message.values.at(0));
        return values;
    }

    // Differs from every accepted tempo in the cases (1, 90, 120, 400), so an unchanged tempo can
    // be told apart from a changed one.
    static constexpr int storedTempo = 100;
    VirtualScheduler clock;
    RecordingPdSender sender;
    RunningRecorder recorder;
    std::unique_ptr<MainTabBarController> tabBar;
    std::shared_ptr<RecordingAnalyticsProvider> analytics;
    std::vector<PlayedNote> played;
};

TEST_F(ShortCutServiceTest, EachRequestActsAQuarterSecondLater)
{
    const auto concert = [](const char* intentClass) { return UserActivity { intentClass, std::nullopt }; };
    // Passes the tempo text as the activity's optional parameter; the "no tempo at all" case
    // builds the activity directly, with no parameter.
    const auto metronome = [](const char* tempo) { return UserActivity { "StartMetronomeIntent", QString(tempo) }; };
    const struct Case {
        const char* name;
        SceneRequest request;
        int tab;
        std::optional<int> pitchClass;
        const char* logged;
        // The parsing shown by the cases: the digits are gathered from among other characters
        // ("a1b2 0c" gives 120), and the result is kept only if it lies between 1 and 400. So "0",
        // "401", "1,000" (which gives 1000) and thirty digits all leave the stored tempo at 100.
        int tempoAfter; // the stored tempo afterwards
        bool tempoSent; // the new tempo sent before the start
    } cases[] = {
        { "concert A", concert("PlayConcertAIntent"), 0, 9, "Siri Shortcut - Play Concert A", storedTempo, false },
        { "concert F", concert("PlayConcertFIntent"), 0, 5, "Siri Shortcut - Play Concert F", storedTempo, false },
        { "concert B flat", concert("PlayConcertBFlatIntent"), 0, 10, "Siri Shortcut - Play Concert B♭", storedTempo,
            false },
        { "tempo 120", metronome("120"), 1, {}, "Siri Shortcut - Start Metronome", 120, true },
        { "digits among letters", metronome("a1b2 0c"), 1, {}, "Siri Shortcut - Start Metronome", 120, true },
        { "lowest tempo", metronome("1"), 1, {}, "Siri Shortcut - Start Metronome", 1, true },
        { "highest tempo", metronome("400"), 1, {}, "Siri Shortcut - Start Metronome", 400, true },
        { "empty tempo", metronome(""), 1, {}, "Siri Shortcut - Start Metronome", storedTempo, false },
        { "no digits", metronome("abc"), 1, {}, "Siri Shortcut - Start Metronome", storedTempo, false },
        { "thirty digits", metronome("123456789012345678901234567890"), 1, {}, "Siri Shortcut - Start Metronome",
            storedTempo, false },
        { "zero", metronome("0"), 1, {}, "Siri Shortcut - Start Metronome", storedTempo, false },
        { "above the range", metronome("401"), 1, {}, "Siri Shortcut - Start Metronome", storedTempo, false },
        { "thousands separator", metronome("1,000"), 1, {}, "Siri Shortcut - Start Metronome", storedTempo, false },
        { "no tempo at all", UserActivity { "StartMetronomeIntent", std::nullopt }, 1, {},
            "Siri Shortcut - Start Metronome", storedTempo, false },
        { "tuner action", ShortcutItem { "UIApplicationShortcutTypeTuner" }, 0, {}, "App Icon Shortcut - Tuner",
            storedTempo, false },
        { "metronome action", ShortcutItem { "UIApplicationShortcutTypeMetronome" }, 1, {},
            "App Icon Shortcut - Metronome", storedTempo, false },
        { "recorder action", ShortcutItem { "UIApplicationShortcutTypeRecorder" }, 2, {},
            "App Icon Shortcut - Recorder", storedTempo, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already prepared once, so the first case is prepared twice; every later case
        // gets a fresh tab bar.
        prepare();
        // Only a voice request for the metronome tab starts the metronome; the metronome quick
        // action just selects the tab.
        const bool startsMetronome
            = c.tab == MainTabBarController::metronomeTab && std::holds_alternative<UserActivity>(c.request);
        if (const auto* item = std::get_if<ShortcutItem>(&c.request)) {
            EXPECT_TRUE(ShortCutService::handleShortcutItem(*item, tabBar.get()));
        } else {
            ShortCutService::handleUserActivity(std::get<UserActivity>(c.request), tabBar.get());
        }

        // At 249 ms nothing has happened yet; the extra 1 ms reaches exactly 250 ms, which pins
        // the delay to a quarter second.
        clock.advance(249ms);
        EXPECT_EQ(tabBar->selectedIndex(), MainTabBarController::settingsTab);
        EXPECT_TRUE(played.empty());
        EXPECT_TRUE(sender.messages.empty());
        EXPECT_TRUE(launchedTexts().isEmpty());

        clock.advance(1ms);
        EXPECT_EQ(tabBar->selectedIndex(), c.tab);
        // The note is expected to be recorded with tab 0 selected, which shows that the tab switch
        // comes before the note. The pitch classes count from C = 0: A is 9, F is 5 and B flat is
        // 10.
        const std::vector<PlayedNote> expectedNotes
            = c.pitchClass ? std::vector<PlayedNote> { { 0, *c.pitchClass } } : std::vector<PlayedNote> {};
        EXPECT_EQ(played, expectedNotes);
        EXPECT_EQ(Settings::shared().tempo, c.tempoAfter);
        EXPECT_EQ(Settings::shared().defaults.value<int>(SettingsKey::tempo), c.tempoAfter);
        if (startsMetronome) {
            EXPECT_EQ(MetronomeManager::shared().state(), MetronomeState::on);
            // The start sends the stored tempo first; a new tempo has gone out before it.
            std::vector<float> tempos = { float(c.tempoAfter) };
            // An accepted tempo is sent once when it changes and again when the metronome starts,
            // for example [120, 120]. Without an accepted tempo, only the start's single send of
            // 100 appears.
            if (c.tempoSent)
                tempos.insert(tempos.begin(), float(c.tempoAfter));
            EXPECT_EQ(sentTo(patch::metronome::tempo), tempos);
            EXPECT_EQ(sentTo(patch::metronome::start), std::vector<float> { 1 });
        } else {
            EXPECT_EQ(MetronomeManager::shared().state(), MetronomeState::off);
            EXPECT_TRUE(sender.messages.empty());
        }
        // Only the launch is logged (besides a screen's page view): selecting from code
        // logs no tab selection.
        EXPECT_EQ(launchedTexts(), QStringList { c.logged });
        EXPECT_EQ(eventsBesidesPageViews(), 1);
        // The recorder tab shows without stopping the recording.
        EXPECT_TRUE(recorder.recording);
        EXPECT_EQ(recorder.toggles, 0);
    }
}

// With the metronome already running, "ninety 90" yields 90. That tempo is sent and stored, and no
// second start message goes out.
TEST_F(ShortCutServiceTest, StartMetronomeWhileItRunsSendsTheNewTempoAndNoSecondStart)
{
    MetronomeManager::shared().setState(MetronomeState::on);
    sender.clear();
    ShortCutService::handleUserActivity({ "StartMetronomeIntent", QString("ninety 90") }, tabBar.get());
    clock.advance(250ms);
    EXPECT_EQ(Settings::shared().tempo, 90);
    EXPECT_EQ(Settings::shared().defaults.value<int>(SettingsKey::tempo), 90);
    EXPECT_EQ(sentTo(patch::metronome::tempo), std::vector<float> { 90 });
    EXPECT_TRUE(sender.to(patch::metronome::start).empty());
    EXPECT_EQ(MetronomeManager::shared().state(), MetronomeState::on);
}

// Quick action types are matched case-sensitively. Unknown requests return false and schedule
// nothing (no pending tasks), so even a full second later nothing is logged or sent.
TEST_F(ShortCutServiceTest, UnknownRequestsAreRefusedAtOnceAndDoNothing)
{
    EXPECT_FALSE(ShortCutService::handleShortcutItem({ "UIApplicationShortcutTypePiano" }, tabBar.get()));
    EXPECT_FALSE(ShortCutService::handleShortcutItem({ "uiapplicationshortcuttypetuner" }, tabBar.get()));
    ShortCutService::handleUserActivity({ "PlayConcertGIntent", std::nullopt }, tabBar.get());
    EXPECT_EQ(clock.pendingCount(), 0);
    clock.advance(1s);
    EXPECT_EQ(tabBar->selectedIndex(), MainTabBarController::settingsTab);
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_TRUE(sender.messages.empty());
}

// F arrives at 0 ms, and the metronome action and A arrive at 100 ms. At 250 ms only F has run; by
// 350 ms the other two have run in arrival order. Since A is last, the tuner tab stays selected.
TEST_F(ShortCutServiceTest, TwoRequestsWithinTheDelayRunInArrivalOrder)
{
    ShortCutService::handleUserActivity({ "PlayConcertFIntent", std::nullopt }, tabBar.get());
    clock.advance(100ms);
    ShortCutService::handleShortcutItem({ "UIApplicationShortcutTypeMetronome" }, tabBar.get());
    ShortCutService::handleUserActivity({ "PlayConcertAIntent", std::nullopt }, tabBar.get());

    clock.advance(150ms);
    EXPECT_EQ(launchedTexts(), QStringList { "Siri Shortcut - Play Concert F" });
    clock.advance(100ms);
    EXPECT_EQ(launchedTexts(),
        QStringList(
            { "Siri Shortcut - Play Concert F", "App Icon Shortcut - Metronome", "Siri Shortcut - Play Concert A" }));
    EXPECT_EQ(played, (std::vector<PlayedNote> { { 0, 5 }, { 0, 9 } }));
    EXPECT_EQ(tabBar->selectedIndex(), MainTabBarController::tunerTab);
}

// All three requests are queued, then the tab bar is destroyed before 250 ms. The tempo stays at
// 100 even though "120" is valid, which shows that the tempo is changed in the delayed step, not
// when the request arrives.
TEST_F(ShortCutServiceTest, ATabBarGoneBeforeTheDelayMeansNothingHappens)
{
    ShortCutService::handleUserActivity({ "StartMetronomeIntent", QString("120") }, tabBar.get());
    ShortCutService::handleUserActivity({ "PlayConcertAIntent", std::nullopt }, tabBar.get());
    EXPECT_TRUE(ShortCutService::handleShortcutItem({ "UIApplicationShortcutTypeRecorder" }, tabBar.get()));
    tabBar.reset();
    clock.advance(1s);
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_EQ(Settings::shared().tempo, storedTempo);
    EXPECT_EQ(MetronomeManager::shared().state(), MetronomeState::off);
}

// The request is for concert A, whatever the instrument's transposition: the keys show
// written notes, and what sounds is an A.
TEST_F(ShortCutServiceTest, ConcertARequestsInARowKeepSustainOnAndTheNoteSoundingOnEitherKeyboard)
{
    // Clears the recording player so the request plays through the real keyboards. prepare
    // installs the recording player again, so it is cleared once more after each prepare.
    ShortCutService::setNotePlayer({});
    const Instrument saved = Settings::shared().transposition.value();
    // Each keyboard is paired with the transpositions 0, -3 and +2, and the piano also with -12,
    // so shifting the written notes must not change the sounding pitch.
    const std::pair<bool, int> cases[]
        = { { false, 0 }, { true, 0 }, { false, -3 }, { true, -3 }, { false, 2 }, { true, 2 }, { true, -12 } };
    for (const auto& [piano, semitones] : cases) {
        SCOPED_TRACE(piano ? "piano" : "hexagonal keys");
        SCOPED_TRACE(semitones);
        Settings::shared().transposition.setValue(
            Instrument { QString(), semitones, InstrumentType::Other, ClefType::Treble });
        prepare();
        ShortCutService::setNotePlayer({});
        TunerComponentsView* keyboards = tabBar->tunerToneGeneratorVC()->tunerComponentsView;
        if (piano)
            keyboards->showPiano(false, false);
        else
            keyboards->showToneGenerator(false, false);
        // Reads the sustain flag of whichever keyboard is currently shown.
        const auto sustaining
            = [&] { return piano ? keyboards->pianoView->isSustaining : keyboards->toneGeneratorView->isSustaining; };
        // A second request in a row must leave sustain on rather than toggle it off.
        for (int request = 1; request <= 2; ++request) {
            SCOPED_TRACE(request);
            sender.clear();
            ShortCutService::handleUserActivity({ "PlayConcertAIntent", std::nullopt }, tabBar.get());
            clock.advance(250ms);
            EXPECT_TRUE(sustaining());
            // The last playList message decides the outcome: its first value modulo 12 must be 9
            // (an A) and its second must be 1.0, whatever the transposition.
            const auto notes = sender.to(patch::tones::playList);
            ASSERT_FALSE(notes.empty());
            // The last word on the note is "on", for an A.
            EXPECT_EQ(int(notes.back().values.at(0)) % 12, 9);
            EXPECT_EQ(notes.back().values.at(1), 1.0f);
        }
        // A logged "Stop Sustain" button would mean that one of the requests switched sustain off.
        for (const auto& event : analytics->events) {
            const QString button = event.parameters.value("button_name").toString();
            EXPECT_FALSE(button.startsWith("Stop Sustain")) << button.toStdString();
        }
        EXPECT_EQ(tabBar->selectedIndex(), MainTabBarController::tunerTab);
    }
    // Puts back the shared transposition read at the start, so later tests see it unchanged.
    Settings::shared().transposition.setValue(saved);
}

} // namespace
