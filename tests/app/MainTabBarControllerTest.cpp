// The main tab container: the recording hand-off (starting from the recorder tab,
// stopping with a click on it, the new session's screen that opens afterwards, the
// recorder tab's icon and pulse), the tabs' look and did-select events, the beat flash on
// the bar, the theme following the desktop's appearance, and the recorder's "Start
// Recording" strip over the popup bar and over a session the split view left in its stack.
#include "app/MainTabBarController.h"

#include "app/MainWindow.h"
#include "app/PopupPlayerHost.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/DesktopAppearance.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/ColorUtilities.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PopupBar.h"
#include "platform/gui/SplitView.h"
#include "platform/gui/TableView.h"
#include "platform/gui/TopMostScreen.h"
#include "sessions/AudioPlayerViewController.h"
#include "sessions/SessionNoteHistoryCell.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsNavigationController.h"
#include "sessions/SessionsTestSupport.h"
#include "sessions/SessionsViewController.h"
#include "support/DrawnFill.h"
#include "support/Eventually.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"
#include "support/ScreenshotPath.h"
#include "support/WavFixture.h"
#include "ui/PlayPauseButton.h"
#include "ui/VeltoroThemeManager.h"
#include "ui/ZoConfettiView.h"

#include <QAbstractAnimation>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QSequentialAnimationGroup>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// The desktop's appearance as a test sets it.
class FakeDesktopAppearance : public DesktopAppearance {
public:
    // Built detached and without a parent. interfaceStyle returns only the style field, so each
    // test sets the desktop's look directly.
    FakeDesktopAppearance()
        : DesktopAppearance(Detached {}, nullptr)
    {
    }
    InterfaceStyle interfaceStyle() const override
    {
        // reads counts every query; it is mutable because interfaceStyle is const.
        ++reads;
        return style;
    }
    InterfaceStyle style = InterfaceStyle::unspecified;
    mutable int reads = 0;
};

// Records like RecordService: a stop stores the session and calls the completion.
class FakeRecorder : public MainTabBarController::Recorder {
public:
    // Every call counts as a toggle, a refused one included. While recording, a stop either marks
    // the take finishing and calls only changed (with finishesLater), or calls completion with
    // storedId at once, without changed. When not recording, a start fails and changes nothing
    // unless startSucceeds is set.
    bool toggleRecording() override
    {
        ++toggles;
        if (recording) {
            recording = false;
            if (finishesLater) {
                finishing = true;
                if (changed)
                    changed();
                return true;
            }
            if (completion)
                completion(storedId);
            return true;
        }
        if (!startSucceeds)
            return false;
        recording = true;
        return true;
    }
    bool isRecording() const override { return recording; }
    bool isFinishing() const override { return finishing; }
    void setOnRecordComplete(std::function<void(const QString&)> handler) override { completion = std::move(handler); }
    void setOnStateChange(std::function<void()> handler) override { changed = std::move(handler); }
    // The take ends on its own (the device stopped, the disk filled): stored, then told.
    void endOnItsOwn()
    {
        // Stops without going through toggleRecording, so toggles stays as it was.
        recording = false;
        storeAndTell();
    }
    // A stopped take's file is whole: stored, then told.
    void finish()
    {
        // Clears finishing before telling, so listeners already see the take as saved.
        finishing = false;
        storeAndTell();
    }
    void storeAndTell()
    {
        // completion runs before changed; either may be empty.
        if (completion)
            completion(storedId);
        if (changed)
            changed();
    }

    // Set to false to have every start refused.
    bool startSucceeds = true;
    // A stop leaves the take finishing until finish().
    bool finishesLater = false;
    bool finishing = false;
    bool recording = false;
    int toggles = 0;
    // The id handed to completion; tests point it at a session that is, or is deliberately not, in
    // the store.
    QString storedId;
    std::function<void(const QString&)> completion;
    std::function<void()> changed;
};

} // namespace

class MainTabBarControllerTest : public SessionsLibraryTest {
protected:
    // The recorder, store, scheduler and appearance are attached before the window shows. The beat
    // flash and the automatic theme are turned off, so beats and the desktop change nothing unless
    // a test turns them on.
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        analytics_ = RecordingAnalyticsProvider::install();
        sender_.install();
        window_ = std::make_unique<MainWindow>();
        tabBar()->setRecorder(&recorder_);
        tabBar()->setSessionStore(store_.get());
        tabBar()->setScheduler(clock_);
        tabBar()->setDesktopAppearance(&appearance_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        Settings& settings = Settings::shared();
        settings.bMetronomeFlash.setValue(false);
        settings.metronomeFlashLocation = 0;
        settings.bAccentBeatOne = true;
        settings.bThemeAuto = false;
    }
    void TearDown() override
    {
        window_.reset();
        // Reloads the light theme after the window is gone, so later tests start from it whatever
        // this one switched to.
        ThemeManager::shared().loadTheme("OriginalLight");
        SessionsLibraryTest::TearDown();
    }

    static void reportBeat(float value)
    {
        // Delivers the value to the metronome's downbeat receiver, then runs pending events so the
        // bar has reacted before the caller checks.
        PdDispatcher::shared().deliverFloat(patch::metronome::downbeat, value);
        QCoreApplication::processEvents();
    }
    // The colour the bar is drawn in, beside the icons.
    QColor barColour() const
    {
        QTabBar* bar = window_->tabs()->tabBar();
        // A pixel near the bar's top-left corner, away from every tab icon.
        return bar->grab().toImage().pixelColor(2, 2);
    }
    // Counts button_clicked events logged on the Main page with this button name; buttonEvents
    // does the same for the Sessions page.
    int mainEvents(const QString& button) const
    {
        int count = 0;
        for (const auto& event : analytics_->events)
            count += event.name == "button_clicked" && event.parameters.value("button_name") == button
                && event.parameters.value("page_name") == "Main";
        return count;
    }

    MainTabBarController* tabBar() const { return window_->tabBarController(); }

    int buttonEvents(const QString& button) const
    {
        int count = 0;
        for (const auto& event : analytics_->events)
            count += event.name == "button_clicked" && event.parameters.value("button_name") == button
                && event.parameters.value("page_name") == "Sessions";
        return count;
    }

    void clickTab(int index)
    {
        QTabBar* bar = window_->tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // Stored with the id RECORDED; tests hand this id to the recorder, so its completion finds a
    // real session.
    QString storeRecording()
    {
        Session session;
        session.name = QStringLiteral("Session");
        session.setFilename(QStringLiteral("Session.m4a"));
        session.id = QStringLiteral("RECORDED");
        session.duration = 12;
        EXPECT_TRUE(store_->add(session));
        return session.id;
    }

    // A recording of ten seconds on disk and in the store, to analyze.
    SessionRef storeEtude()
    {
        EXPECT_TRUE(writeSilentWav(Paths::sessions() + "/Etude.wav", 8000, 1, 800));
        Session row;
        row.id = QStringLiteral("ETUDE");
        row.setFilename(QStringLiteral("Etude.wav"));
        row.duration = 10;
        return store_->add(row);
    }

    SessionViewController* presentedSession() const
    {
        // Presented in a navigation screen of its own on the selected tab's screen.
        auto* screen = qobject_cast<SessionViewController*>(topMostScreen(window_.get()));
        // Null unless the top screen's direct parent is its navigation controller and that
        // controller was presented by another screen.
        if (!screen || NavigationController::of(screen) != screen->parentWidget()
            || !NavigationController::of(screen)->presentingViewController())
            return nullptr;
        return screen;
    }

    std::shared_ptr<RecordingAnalyticsProvider> analytics_;
    RecordingPdSender sender_;
    FakeRecorder recorder_;
    std::unique_ptr<MainWindow> window_;
    VirtualScheduler clock_;
    FakeDesktopAppearance appearance_;
};

TEST_F(MainTabBarControllerTest, StartingARecordingReturnsToTheToolUsedLast)
{
    struct Case {
        const char* name;
        std::vector<int> selections;
        int expectedTab;
    };
    // The tab expected is the last tool used, and the settings tab is no tool. { 1, 3 } ends on
    // settings, so the metronome is still the last tool. { 1, 0, 3 } makes the tuner the last
    // tool. With no earlier selection, the tuner is chosen.
    const Case cases[] = {
        { "fresh start", {}, MainTabBarController::tunerTab },
        { "metronome last", { 1 }, MainTabBarController::metronomeTab },
        { "settings after the metronome", { 1, 3 }, MainTabBarController::metronomeTab },
        { "tuner after the metronome", { 1, 0, 3 }, MainTabBarController::tunerTab },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so the last tool used doesn't carry over from the case
        // before.
        window_ = std::make_unique<MainWindow>();
        tabBar()->setRecorder(&recorder_);
        tabBar()->setSessionStore(store_.get());
        window_->show();
        // Reset so toggles and the completion left by the last case don't count.
        recorder_ = FakeRecorder {};
        sender_.clear();
        analytics_->clear();
        for (int tab : c.selections)
            tabBar()->setSelectedIndex(tab);
        tabBar()->setSelectedIndex(MainTabBarController::recorderTab);

        tabBar()->startRecording();

        EXPECT_EQ(tabBar()->selectedIndex(), c.expectedTab);
        EXPECT_EQ(buttonEvents("Start Session"), 1);
        // Each start sends the tuner's reset-history message exactly once.
        EXPECT_EQ(sender_.to(patch::tuner::resetHistory).size(), 1u);
        EXPECT_TRUE(recorder_.recording);
        EXPECT_TRUE(recorder_.completion);
    }
}

TEST_F(MainTabBarControllerTest, AStartThatFailsChangesNothing)
{
    recorder_.startSucceeds = false;
    tabBar()->setSelectedIndex(MainTabBarController::recorderTab);
    tabBar()->startRecording();
    // The one refused toggle: the tab stays on the recorder and no completion is installed.
    EXPECT_EQ(recorder_.toggles, 1);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::recorderTab);
    EXPECT_FALSE(recorder_.completion);
}

TEST_F(MainTabBarControllerTest, AClickOnTheRecorderTabWhileRecordingStopsItAndOpensTheSession)
{
    recorder_.storedId = storeRecording();
    tabBar()->setSelectedIndex(MainTabBarController::metronomeTab);
    tabBar()->startRecording();
    ASSERT_TRUE(recorder_.recording);

    // A real click, not setSelectedIndex: the click is what stops the take.
    clickTab(MainTabBarController::recorderTab);

    EXPECT_FALSE(recorder_.recording);
    EXPECT_EQ(buttonEvents("Stop Session"), 1);
    // The click stops the take instead of switching, so the metronome tab stays selected.
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::metronomeTab);
    SessionViewController* opened = presentedSession();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->session()->id, "RECORDED");
    EXPECT_TRUE(opened->recordAgain());
    EXPECT_FALSE(opened->isPopup());
    EXPECT_EQ(NavigationController::of(opened)->presentingViewController(), tabBar()->selectedScreen());
}

TEST_F(MainTabBarControllerTest, AGoodTakeOpensWithConfettiOnceAndStoresThatItWasShown)
{
    // The app's own store: the one the score card writes through when it shows the score.
    SessionStore& store = SessionStore::shared();
    tabBar()->setSessionStore(&store);
    Session take;
    take.id = QStringLiteral("GOOD-TAKE");
    take.name = QStringLiteral("Session");
    take.setFilename(QStringLiteral("Session.m4a"));
    take.duration = 12;
    SessionData data;
    data.id = QStringLiteral("GOOD-TAKE-DATA");
    // A score of 100 in the session data makes this a good take.
    data.percentInTune = 100;
    NoteHistory note;
    note.note = 69;
    note.percentInTune = 100;
    note.playCount = 1;
    data.noteHistory.push_back(note);
    take.data = data;
    ASSERT_TRUE(store.add(take));
    recorder_.storedId = take.id;

    tabBar()->startRecording();
    clickTab(MainTabBarController::recorderTab);
    SessionViewController* opened = presentedSession();
    ASSERT_NE(opened, nullptr);
    ZoConfettiView* confetti = opened->confettiView();
    EXPECT_TRUE(confetti->isActive());
    const SessionRef stored = store.session(take.id);
    ASSERT_TRUE(stored && stored->data);
    // The store's own copy now records that the confetti ran.
    EXPECT_TRUE(stored->data->hasAnimated);
    auto opacity = [&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(confetti->graphicsEffect());
        return effect ? effect->opacity() : -1.0;
    };
    clock_.advance(std::chrono::seconds(2)); // 1 s wait, 1 s fade in
    EXPECT_NEAR(opacity(), 1.0, 0.01);
    // 2100 ms after full opacity the confetti has finished.
    clock_.advance(std::chrono::milliseconds(2100));
    EXPECT_FALSE(confetti->isActive());
}

TEST_F(MainTabBarControllerTest, ASessionThatWasNotStoredOpensNothing)
{
    // No session has this id, so the completion finds nothing and nothing is presented.
    recorder_.storedId = QStringLiteral("UNKNOWN");
    tabBar()->startRecording();
    clickTab(MainTabBarController::recorderTab);
    EXPECT_FALSE(recorder_.recording);
    EXPECT_EQ(presentedSession(), nullptr);
    EXPECT_EQ(tabBar()->selectedScreen()->presentedViewController(), nullptr);
}

TEST_F(MainTabBarControllerTest, SelectingTheRecorderTabFromCodeNeverStopsARecording)
{
    tabBar()->startRecording();
    tabBar()->setSelectedIndex(MainTabBarController::recorderTab);
    EXPECT_TRUE(recorder_.recording);
    EXPECT_EQ(recorder_.toggles, 1);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::recorderTab);
    // Once stopped, a click shows the recorder tab like any other.
    recorder_.recording = false;
    tabBar()->setSelectedIndex(MainTabBarController::tunerTab);
    clickTab(MainTabBarController::recorderTab);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::recorderTab);
}

TEST_F(MainTabBarControllerTest, RecordAgainStartsTheNextRecordingOnceTheSessionScreenHasGone)
{
    recorder_.storedId = storeRecording();
    tabBar()->startRecording();
    clickTab(MainTabBarController::recorderTab);
    SessionViewController* opened = presentedSession();
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->isAppeared(); }, 60000));

    opened->recordAgainAction();
    // Two toggles, the start and the stop; the third, which starts the next take, comes only after
    // the dismissal ends. qWaitFor waits for it in real time.
    EXPECT_EQ(recorder_.toggles, 2); // not before the dismissal ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder_.toggles == 3; }, 60000));
    EXPECT_TRUE(recorder_.recording);
    EXPECT_EQ(buttonEvents("Start Session"), 2);
}

TEST_F(MainTabBarControllerTest, AnalyzeDocksThePlayerJustAboveTheTabBarAndEveryTabKeepsClearOfIt)
{
    const SessionRef session = storeEtude();
    ASSERT_TRUE(session);

    // Posting the analyze notification with a stored session docks the popup player.
    NotificationCenter::defaultCenter().post(NotificationName::didSelectAnalyzeSession, session);
    // Once the bar has grown to its height and the screen above it has been laid out anew.
    QTabBar* bar = window_->tabs()->tabBar();
    QWidget* screen = tabBar()->screen(tabBar()->selectedIndex());
    const auto screenBottom = [&] { return screen->mapTo(tabBar(), QPoint(0, screen->height())).y(); };
    // Waits for three things: the bar's full height of 52, its bottom row touching the tab bar,
    // and the screen ending at the bar. The +1 is there because QRect::bottom is the last row
    // inside the rectangle.
    ASSERT_EVENTUALLY(tabBar()->popupBar()->height() == 52
            && tabBar()->popupBar()->geometry().bottom() + 1 == bar->mapTo(tabBar(), QPoint(0, 0)).y()
            && screenBottom() == tabBar()->popupBar()->y(),
        60000);

    EXPECT_EQ(tabBar()->popupBar()->height(), 52);
    EXPECT_EQ(tabBar()->popupBar()->state(), PopupBar::State::closed);
    EXPECT_NE(tabBar()->popupPlayerHost().player(), nullptr);
    EXPECT_EQ(tabBar()->popupBar()->geometry().bottom() + 1, bar->mapTo(tabBar(), QPoint(0, 0)).y());
    EXPECT_EQ(tabBar()->popupBar()->width(), tabBar()->width());
    // The selected tab's screen ends where the bar begins.
    EXPECT_EQ(screenBottom(), tabBar()->popupBar()->y());
}

TEST_F(MainTabBarControllerTest, TheRecordingStripRisesOverThePopupBarByTheBarsHeightOnce)
{
    const SessionRef session = storeEtude();
    ASSERT_TRUE(session);
    tabBar()->setSelectedIndex(MainTabBarController::recorderTab);
    QWidget* strip = tabBar()->sessionsNav()->startRecordingView();
    QTabBar* bar = window_->tabs()->tabBar();
    auto stripBottom = [&] { return strip->mapTo(tabBar(), QPoint(0, strip->height())).y(); };
    auto barTop = [&] { return bar->mapTo(tabBar(), QPoint(0, 0)).y(); };
    // The gap the strip keeps above whatever lies below it; the comparisons at rest and with the
    // popup bar use the same value.
    const int resting = -SessionsNavigationController::restingOffsetPhone;
    EXPECT_EQ(barTop() - stripBottom(), resting);
    const int before = stripBottom();

    NotificationCenter::defaultCenter().post(NotificationName::didSelectAnalyzeSession, session);
    ASSERT_EVENTUALLY_EQ(tabBar()->popupBar()->height(), 52, 60000);
    // Once the bar has slid in and the strip has risen with it.
    auto popupBarTop = [&] { return tabBar()->popupBar()->mapTo(tabBar(), QPoint(0, 0)).y(); };
    ASSERT_EVENTUALLY(popupBarTop() == barTop() - 52 && popupBarTop() - stripBottom() == resting, 60000);
    const int popupTop = popupBarTop();
    EXPECT_EQ(popupTop, barTop() - 52);
    EXPECT_EQ(popupTop - stripBottom(), resting) << "the strip keeps its distance above the popup bar";
    // Compared with the position before docking, the strip rose by exactly the bar's 52 pixels,
    // not twice that.
    EXPECT_EQ(before - stripBottom(), 52) << "it rose by the bar's height, once";

    tabBar()->popupPlayerHost().player()->dismissPopup();
    // Once the player is dismissed and the bar hidden, the strip returns to its resting gap above
    // the tab bar.
    ASSERT_EVENTUALLY_EQ(tabBar()->popupBar()->state(), PopupBar::State::hidden, 60000);
    ASSERT_EVENTUALLY_EQ(barTop() - stripBottom(), resting, 60000);
}

TEST_F(MainTabBarControllerTest, ASessionTheSplitViewLeavesInTheRecorderStackKeepsItsBarAndBadgesClearOfTheStrip)
{
    Session row;
    row.id = QStringLiteral("SPLIT");
    row.setFilename(QStringLiteral("Split.wav"));
    row.duration = 10;
    SessionData data;
    data.id = QStringLiteral("SPLIT-data");
    data.percentInTune = 60;
    data.hasAnimated = true;
    // Two notes, with deviations of 2 and 30. With the width at 10, the test expects one badge of
    // each colour.
    for (const auto& [note, deviation] : { std::pair { 60, 2.0f }, std::pair { 62, 30.0f } }) {
        NoteHistory history;
        history.note = note;
        history.percentInTune = 60;
        history.averageDeviation = deviation;
        history.playCount = 1;
        data.noteHistory.push_back(history);
    }
    row.data = data;
    ASSERT_TRUE(writeSilentWav(Paths::sessions() + "/Split.wav", 8000, 1, 800));
    const SessionRef session = store_->add(row);
    // In tune within 10 cents, whatever an earlier test left.
    ObservableValue<int>& tuningWidth = Settings::shared().tuningWidth;
    const int savedTuningWidth = tuningWidth.value();
    tuningWidth.setValue(10);
    // The scope guard restores the width even when an ASSERT ends the test early.
    const auto restore = qScopeGuard([&] { tuningWidth.setValue(savedTuningWidth); });

    // The application's own look (its style sheet) over the light theme.
    VeltoroThemeManager().setup(true, 844);
    // At 1200 wide the split view stays expanded. Narrowing to 390 afterwards collapses it and
    // leaves the session in the recorder's navigation stack.
    window_->resize(1200, 844);
    tabBar()->setSelectedIndex(MainTabBarController::recorderTab);
    QCoreApplication::processEvents();
    SplitView* split = tabBar()->recorderSplitView();
    ASSERT_FALSE(split->isCollapsed());
    SessionsNavigationController* navigation = tabBar()->sessionsNav();
    auto* list = qobject_cast<SessionsViewController*>(navigation->viewControllers().first());
    ASSERT_NE(list, nullptr);
    list->openSession(session);
    QCoreApplication::processEvents();
    window_->resize(390, 844);
    QCoreApplication::processEvents();
    ASSERT_TRUE(split->isCollapsed());
    auto* shown = qobject_cast<SessionViewController*>(navigation->topViewController());
    ASSERT_NE(shown, nullptr);

    QWidget* strip = navigation->startRecordingView();
    const QList<QWidget*> parts { shown->playbackView(), static_cast<QWidget*>(shown->analyzeButton()),
        static_cast<QWidget*>(shown->playPauseButton()) };
    // Once the narrow window's layout has settled.
    ASSERT_EVENTUALLY(std::all_of(parts.begin(), parts.end(),
                          [&](QWidget* part) {
                              return part->isVisibleTo(tabBar())
                                  && part->mapTo(tabBar(), QPoint(0, part->height())).y()
                                  <= strip->mapTo(tabBar(), QPoint(0, 0)).y();
                          })
            && window_->childAt(shown->analyzeButton()->mapTo(window_.get(), shown->analyzeButton()->rect().center()))
                == shown->analyzeButton(),
        60000);
    const int stripTop = strip->mapTo(tabBar(), QPoint(0, 0)).y();
    for (QWidget* part : parts) {
        SCOPED_TRACE(part->objectName().toStdString());
        ASSERT_TRUE(part->isVisibleTo(tabBar()));
        EXPECT_LE(part->mapTo(tabBar(), QPoint(0, part->height())).y(), stripTop);
    }
    // A click on the analyze button reaches it, not the strip.
    QWidget* analyze = shown->analyzeButton();
    const QPoint centre = analyze->mapTo(window_.get(), analyze->rect().center());
    EXPECT_EQ(window_->childAt(centre), analyze);

    // The note badges keep their fills: green in tune, red out of tune.
    TableView* table = shown->tableView();
    table->layoutIfNeeded();
    QList<SessionNoteHistoryCell*> cells = table->findChildren<SessionNoteHistoryCell*>();
    ASSERT_EQ(cells.size(), 2);
    QStringList fills;
    for (SessionNoteHistoryCell* cell : cells) {
        const QColor fill = drawnFill(cell->percentLabel);
        // Any fill other than the two theme colours is recorded by its name, so a failure shows
        // the colour that was drawn.
        fills << (fill == themeColor("Tuner.targetTuneColor") ? "in tune"
                : fill == themeColor("Tuner.outTuneColor")    ? "out of tune"
                                                              : fill.name());
        // Each deviation label has the same fill as the percent label in its row.
        EXPECT_EQ(drawnFill(cell->deviationLabel), fill);
    }
    // Sorted, since the order findChildren returns the cells in is not relied on.
    fills.sort();
    EXPECT_EQ(fills, QStringList({ "in tune", "out of tune" }));
    EXPECT_TRUE(window_->grab().save(screenshotPath("app", "recorder_session_after_split")));
}

// Every beat tints the bar for 0.1 s where the flash shows on the bar (locations 0 and 2):
// the first beat in the target colour when the downbeat is accented, others in the tint.
TEST_F(MainTabBarControllerTest, BeatsTintTheBarForATenthOfASecond)
{
    Settings& settings = Settings::shared();
    const QColor accent = *lightenedColor(themeColor("Tuner.targetTuneColor"), 0.15);
    const QColor tint = *lightenedColor(themeColor("Global.tintColor"), 0.15);
    const QColor black(Qt::black);
    for (bool flash : { false, true }) {
        for (int location : { 0, 1, 2 }) {
            for (bool accented : { false, true }) {
                for (int beat : { 1, 2 }) {
                    SCOPED_TRACE(testing::Message()
                        << "flash " << flash << " location " << location << " accent " << accented << " beat " << beat);
                    settings.bMetronomeFlash.setValue(flash);
                    settings.metronomeFlashLocation = location;
                    settings.bAccentBeatOne = accented;
                    QColor expected = black;
                    // Location 1 and a flash that is off both leave the bar black. Otherwise beat
                    // 1 with the accent on gets the accent colour, and every other beat gets the
                    // tint.
                    if (flash && location != 1)
                        expected = beat == 1 && accented ? accent : tint;

                    // Sends 1.7 or 2.7: the fraction doesn't stop the flash, and 1.7 counts as
                    // beat one.
                    reportBeat(float(beat) + 0.7f);
                    EXPECT_EQ(tabBar()->barTintColor(), std::optional<QColor>(expected));
                    EXPECT_EQ(barColour().rgb(), expected.rgb());
                    // At 99 ms the tint still shows; the next millisecond, 100 ms in all, turns
                    // the bar black again.
                    clock_.advance(99ms);
                    EXPECT_EQ(tabBar()->barTintColor(), std::optional<QColor>(expected));
                    clock_.advance(1ms);
                    EXPECT_EQ(tabBar()->barTintColor(), std::optional<QColor>(black));
                    EXPECT_EQ(barColour().rgb(), black.rgb());
                }
            }
        }
    }
}

TEST_F(MainTabBarControllerTest, AThemeWithoutTheFlashColourLeavesTheBarUntintedForATenthOfASecond)
{
    Settings::shared().bMetronomeFlash.setValue(true);
    // A theme with nothing but Global.textColor, which has no colour for the flash.
    ThemeManager::shared().setTheme(QVariantMap { { "Global", QVariantMap { { "textColor", "#ffffff" } } } }, "Bare");
    reportBeat(2);
    EXPECT_EQ(tabBar()->barTintColor(), std::nullopt);
    clock_.advance(100ms);
    EXPECT_EQ(tabBar()->barTintColor(), std::optional<QColor>(QColor(Qt::black)));
}

TEST_F(MainTabBarControllerTest, BeatValuesThatAreNoWholeNumberChangeNothing)
{
    Settings::shared().bMetronomeFlash.setValue(true);
    // NaN, infinity and values far beyond any beat number.
    for (float value :
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e12f, -1e12f }) {
        SCOPED_TRACE(value);
        reportBeat(value);
        EXPECT_EQ(tabBar()->barTintColor(), std::optional<QColor>(QColor(Qt::black)));
    }
    // The same path still flashes for a beat.
    reportBeat(3);
    EXPECT_NE(tabBar()->barTintColor(), std::optional<QColor>(QColor(Qt::black)));
}

TEST_F(MainTabBarControllerTest, ARecordingShowsThePulsingRecordingIconUntilTheRecorderTabStopsIt)
{
    EXPECT_EQ(tabBar()->recorderTabImage(), "tab_recorder");
    EXPECT_EQ(tabBar()->recorderPulse(), nullptr);

    tabBar()->startRecording();
    EXPECT_EQ(tabBar()->recorderTabImage(), "tab_recording");
    auto* pulse = qobject_cast<QSequentialAnimationGroup*>(tabBar()->recorderPulse());
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->objectName(), "animateOpacity");
    EXPECT_EQ(pulse->loopCount(), -1);
    ASSERT_EQ(pulse->animationCount(), 2);
    // Up from 0.1 to 1.0, then back down, 500 ms each.
    const std::pair<double, double> halves[] = { { 0.1, 1.0 }, { 1.0, 0.1 } };
    for (int i = 0; i < 2; ++i) {
        auto* half = qobject_cast<QPropertyAnimation*>(pulse->animationAt(i));
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->propertyName(), "opacity");
        EXPECT_EQ(half->duration(), 500);
        EXPECT_DOUBLE_EQ(half->startValue().toDouble(), halves[i].first);
        EXPECT_DOUBLE_EQ(half->endValue().toDouble(), halves[i].second);
        EXPECT_EQ(half->easingCurve().type(), QEasingCurve::InOutSine);
    }
    // The icon sits on the recorder tab, in its own red, and the tab's own icon is gone.
    QTabBar* bar = window_->tabs()->tabBar();
    auto* icon = bar->findChild<QLabel*>("recordingTabIcon");
    ASSERT_NE(icon, nullptr);
    // It pulses on the tab bar's clock, up and down, and goes on doing so.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(icon->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_NEAR(fade->opacity(), 0.1, 0.02);
    clock_.advance(250ms);
    // At half of the rising half, InOutSine gives 0.5 of the way: 0.1 + 0.9 × 0.5 = 0.55.
    EXPECT_NEAR(fade->opacity(), 0.55, 0.05);
    clock_.advance(250ms);
    EXPECT_NEAR(fade->opacity(), 1.0, 0.02);
    clock_.advance(500ms);
    EXPECT_NEAR(fade->opacity(), 0.1, 0.02);
    // At 1000 ms the pulse is back at 0.1. 60.5 s later, 61.5 s in all, is 61 whole one-second
    // loops plus 500 ms, which lands at the top, 1.0: the loop never stops.
    clock_.advance(60s + 500ms);
    EXPECT_NEAR(fade->opacity(), 1.0, 0.02);
    EXPECT_TRUE(icon->isVisible());
    // The icon's centre is within one pixel of the recorder tab's centre.
    EXPECT_LE(
        (icon->geometry().center() - bar->tabRect(MainTabBarController::recorderTab).center()).manhattanLength(), 1);
    EXPECT_TRUE(bar->tabIcon(MainTabBarController::recorderTab).isNull());
    const QImage drawn = icon->pixmap().toImage();
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    // The middle pixel is strongly red and weakly green.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 100);

    clickTab(MainTabBarController::recorderTab);
    EXPECT_EQ(tabBar()->recorderTabImage(), "tab_recorder");
    EXPECT_EQ(tabBar()->recorderPulse(), nullptr);
    EXPECT_EQ(bar->findChild<QLabel*>("recordingTabIcon"), nullptr);
    EXPECT_FALSE(bar->tabIcon(MainTabBarController::recorderTab).isNull());
}

// Every way the musician chooses a tab goes through the should-select rule and the
// did-select events: a click, the wheel over the bar and Ctrl+Tab on the tabs.
TEST_F(MainTabBarControllerTest, TheWheelAndCtrlTabChooseTabsByTheRules)
{
    QTabBar* bar = window_->tabs()->tabBar();
    // An angle of -120 is one notch toward the next tab, +120 one notch back. Two -60 halves add
    // up to one step.
    auto wheel = [bar](int angle) {
        const QPointF at = bar->tabRect(0).center();
        QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &event);
    };
    auto ctrlTab = [this](Qt::KeyboardModifiers extra = {}) {
        QTest::keyClick(window_->tabs(), Qt::Key_Tab, Qt::ControlModifier | extra);
    };
    ASSERT_EQ(tabBar()->selectedIndex(), MainTabBarController::tunerTab);
    wheel(-120);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::metronomeTab);
    EXPECT_EQ(mainEvents("Show Metronome"), 1);
    wheel(-60); // half a step of a fine wheel: not yet
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::metronomeTab);
    wheel(-60);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::recorderTab);
    wheel(120);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::metronomeTab);
    EXPECT_EQ(mainEvents("Show Metronome"), 2);

    // A recording runs: reaching the recorder tab stops it, as a click would, and the
    // tab shown stays.
    tabBar()->startRecording();
    ASSERT_TRUE(recorder_.recording);
    ASSERT_EQ(tabBar()->selectedIndex(), MainTabBarController::metronomeTab);
    // While recording, the wheel reaching the recorder tab stops the take, just as a click does.
    wheel(-120);
    EXPECT_FALSE(recorder_.recording);
    EXPECT_EQ(buttonEvents("Stop Session"), 1);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::metronomeTab);
    EXPECT_EQ(tabBar()->recorderTabImage(), "tab_recorder");

    tabBar()->startRecording();
    ASSERT_TRUE(recorder_.recording);
    // From the metronome tab, Ctrl+Tab would reach the recorder tab, so it stops the take instead
    // of moving on.
    ctrlTab();
    EXPECT_FALSE(recorder_.recording);
    EXPECT_EQ(buttonEvents("Stop Session"), 2);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::metronomeTab);
    // Not recording, Ctrl+Tab moves on, and back round from the first tab to the last.
    ctrlTab();
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::recorderTab);
    tabBar()->setSelectedIndex(MainTabBarController::tunerTab);
    // Shift moves backwards, and from the first tab it wraps round to the last, settings.
    ctrlTab(Qt::ShiftModifier);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::settingsTab);
    EXPECT_EQ(mainEvents("Show Settings"), 1);
}

// The recorder tab's icon shows the recorder's real state: also when a take ends on its
// own, and when "Start Recording" is pressed during a take (the recorder tab can be
// shown then, through a quick action).
TEST_F(MainTabBarControllerTest, TheRecordingIconFollowsTheRecordersRealState)
{
    recorder_.storedId = storeRecording();
    tabBar()->startRecording();
    EXPECT_EQ(tabBar()->recorderTabImage(), "tab_recording");

    // Ends without a toggle; the icon still resets because storeAndTell calls changed.
    recorder_.endOnItsOwn();
    EXPECT_EQ(tabBar()->recorderTabImage(), "tab_recorder");
    EXPECT_EQ(tabBar()->recorderPulse(), nullptr);
    ASSERT_NE(presentedSession(), nullptr) << "the kept take opens as a stopped one does";
    // Closes the opened session so the next take's screen can be presented.
    presentedSession()->dismiss(false);

    tabBar()->startRecording();
    ASSERT_TRUE(recorder_.recording);
    tabBar()->setSelectedIndex(MainTabBarController::recorderTab); // the quick action
    // Pressing the strip during a take stops it. That makes two starts, both from startRecording,
    // and one stop, from the strip.
    QTest::mouseClick(tabBar()->sessionsNav()->startRecordingView(), Qt::LeftButton);
    EXPECT_FALSE(recorder_.recording);
    EXPECT_EQ(buttonEvents("Start Session"), 2);
    EXPECT_EQ(buttonEvents("Stop Session"), 1);
    EXPECT_EQ(tabBar()->recorderTabImage(), "tab_recorder");
    EXPECT_EQ(tabBar()->recorderPulse(), nullptr);
}

// A stopped take still being saved: the recorder tab shows no recording at once, the strip
// says the take is being saved and starts nothing, and the session opens once it is saved.
TEST_F(MainTabBarControllerTest, WhileATakeIsSavedTheStripSaysSoAndStartsNothing)
{
    recorder_.storedId = storeRecording();
    // A stop now leaves the take finishing until finish() is called.
    recorder_.finishesLater = true;
    tabBar()->startRecording();
    clickTab(MainTabBarController::recorderTab);
    ASSERT_TRUE(recorder_.finishing);
    EXPECT_EQ(tabBar()->recorderTabImage(), "tab_recorder");
    EXPECT_EQ(tabBar()->recorderPulse(), nullptr);
    EXPECT_EQ(presentedSession(), nullptr);

    tabBar()->setSelectedIndex(MainTabBarController::recorderTab);
    SessionsNavigationController* navigation = tabBar()->sessionsNav();
    EXPECT_TRUE(navigation->isSavingRecording());
    EXPECT_EQ(navigation->startRecordingButton()->text(), "Saving Recording…");
    QTest::mouseClick(navigation->startRecordingView(), Qt::LeftButton);
    // Two toggles, the start and the stop; the press while saving adds none.
    EXPECT_EQ(recorder_.toggles, 2) << "no start while the take is saved";
    EXPECT_FALSE(recorder_.recording);

    // Completion opens the session, and changed resets the strip's text.
    recorder_.finish();
    EXPECT_FALSE(navigation->isSavingRecording());
    EXPECT_EQ(navigation->startRecordingButton()->text(), "Start Recording");
    ASSERT_NE(presentedSession(), nullptr);
    presentedSession()->dismiss(false);
    QTest::mouseClick(navigation->startRecordingView(), Qt::LeftButton);
    EXPECT_TRUE(recorder_.recording);
}

TEST_F(MainTabBarControllerTest, ARefusedStartLeavesTheRecorderIconAlone)
{
    recorder_.startSucceeds = false;
    tabBar()->startRecording();
    EXPECT_EQ(tabBar()->recorderTabImage(), "tab_recorder");
    EXPECT_EQ(tabBar()->recorderPulse(), nullptr);
    EXPECT_FALSE(window_->tabs()->tabBar()->tabIcon(MainTabBarController::recorderTab).isNull());
}

TEST_F(MainTabBarControllerTest, ClickedTabsLogWhatTheyShowAndNoTabHasATitle)
{
    QTabBar* bar = window_->tabs()->tabBar();
    for (int tab = 0; tab < bar->count(); ++tab) {
        EXPECT_TRUE(bar->tabText(tab).isEmpty()) << tab;
        EXPECT_FALSE(bar->tabIcon(tab).isNull()) << tab;
    }
    // Icons only, sharing the bar's width.
    EXPECT_GE(bar->tabRect(3).right(), bar->width() - bar->count());

    analytics_->clear();
    tabBar()->setSelectedIndex(MainTabBarController::settingsTab);
    // The settings form logs its page view as it appears, but no tab was clicked.
    for (const auto& event : analytics_->events)
        EXPECT_NE(event.name, "button_clicked") << "selecting from code is no click";
    // Metronome, recorder, settings, then the tuner twice. The recorder logs nothing, so four Main
    // events: the tuner twice, metronome once and settings once.
    for (int tab : { 1, 2, 3, 0, 0 })
        clickTab(tab);
    EXPECT_EQ(mainEvents("Show Metronome"), 1);
    EXPECT_EQ(mainEvents("Show Settings"), 1);
    EXPECT_EQ(mainEvents("Show Tuner"), 2);
    int onMain = 0;
    for (const auto& event : analytics_->events)
        onMain += event.parameters.value("page_name") == "Main";
    EXPECT_EQ(onMain, 4) << "the recorder tab logs nothing";
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::tunerTab);
    // Selected or not, the titles stay empty.
    for (int tab = 0; tab < bar->count(); ++tab)
        EXPECT_TRUE(bar->tabText(tab).isEmpty()) << tab;
}

TEST_F(MainTabBarControllerTest, TheThemeFollowsTheDesktopWhileThemeAutoIsOn)
{
    Settings& settings = Settings::shared();
    struct Case {
        bool automatic;
        InterfaceStyle style;
        const char* startTheme;
        const char* expectedTheme;
    };
    const Case cases[] = {
        { true, InterfaceStyle::dark, "OriginalLight", "OriginalDark" },
        { true, InterfaceStyle::light, "OriginalDark", "OriginalLight" },
        { true, InterfaceStyle::unspecified, "OriginalLight", "OriginalLight" },
        { true, InterfaceStyle::unspecified, "OriginalDark", "OriginalDark" },
        { false, InterfaceStyle::dark, "OriginalLight", "OriginalLight" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "auto " << c.automatic << " style " << int(c.style) << " from " << c.startTheme);
        ASSERT_TRUE(ThemeManager::shared().loadTheme(c.startTheme));
        settings.bThemeAuto = c.automatic;
        // Starts as true for the light theme and false for the dark one, matching the loaded
        // theme.
        settings.bInvertColors = QString(c.startTheme) == "OriginalLight";
        // The stored key is removed, so the later check sees only what the update wrote.
        settings.defaults.remove(SettingsKey::bInvertColors);
        appearance_.style = c.style;

        tabBar()->updateThemeForTraitCollection();

        EXPECT_EQ(ThemeManager::shared().themeName(), c.expectedTheme);
        // A new value is stored only with the automatic theme on and a specified desktop style.
        const bool changed = c.automatic && c.style != InterfaceStyle::unspecified;
        EXPECT_EQ(settings.defaults.value<bool>(SettingsKey::bInvertColors).has_value(), changed);
        if (changed) {
            EXPECT_EQ(settings.bInvertColors, c.style == InterfaceStyle::light);
        }
    }

    // A change of the desktop's appearance is applied at once.
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
    settings.bThemeAuto = true;
    appearance_.style = InterfaceStyle::dark;
    // Emitting the signal directly, with no call to updateThemeForTraitCollection, still switches
    // the theme.
    emit appearance_.interfaceStyleChanged(InterfaceStyle::dark);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalDark");
}
