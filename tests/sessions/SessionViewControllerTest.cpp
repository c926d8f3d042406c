// The session screen: playback, labels, confetti, the table and its empty state, the
// close item for each way of showing it, the actions and the menu.
#include "sessions/SessionViewController.h"

#include "SessionsTestSupport.h"
#include "model/Formatting.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"
#include "platform/AudioFilePlayer.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/ErrorReporter.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/SplitView.h"
#include "sessions/SessionEmptyViewController.h"
#include "support/Eventually.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/ShownBanner.h"
#include "support/UnplayableOutput.h"
#include "support/WavFixture.h"
#include "ui/PlayPauseButton.h"
#include "ui/ZoConfettiView.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Tests a SessionViewController shown inside a Qt main window, with a virtual clock in place of
// real time and a driven audio device in place of real sound. SessionScreenTest sets process-wide
// hooks in SetUp (device factory, error listener, analytics recorder, locale, a saved setting) and
// puts them back in TearDown. addRecording stores a session with optional statistics and an
// optional silent WAV, and show wraps a new screen in a navigation controller and displays it
// presented, as popup content, or as split detail. Each test then clicks controls, emits player
// signals or advances the clock, and checks state, labels, banners, analytics events and error
// reports. Tests that show several screens dismiss them from host_ and advance the clock before
// the next pass, and HostScreen, an empty ViewController, serves as presenter and as split master.
class HostScreen : public ViewController { };

class SessionScreenTest : public SessionsLibraryTest {
protected:
    // Order matters: the base setup comes first, and the hooks are in place before any screen
    // builds a player, so every player created here plays into a DrivenAudioDevice. The host
    // finishes its appearance transition so that show can present on it at once.
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        // Input is disabled because these screens only play back.
        AudioFilePlayer::setDefaultDeviceFactory([](const AudioStreamDescription& description) {
            AudioDeviceOptions options;
            options.inputEnabled = false;
            return std::make_unique<DrivenAudioDevice>(description, options);
        });
        // Only the description is kept, and tests count these reports or search their text.
        ErrorReporter::setListener([this](const QString&, const QString& description) { reports << description; });
        analytics_ = RecordingAnalyticsProvider::install();
        // Saved because one test changes this shared setting, and TearDown writes it back.
        savedScoreSetting_ = Settings::shared().bCreatePracticeScore;
        // Fixes the formats the label tests compare with, such as "Dec 10, 2020".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        window_ = std::make_unique<QMainWindow>();
        host_ = new HostScreen;
        host_->setTransitionScheduler(clock_);
        window_->setCentralWidget(host_);
        window_->resize(390, 844);
        window_->show();
        host_->beginAppearanceTransition(true, false);
        host_->endAppearanceTransition();
    }
    // Resetting the window first destroys the host and any screen still shown, before the hooks
    // those screens use are cleared. The banner is dismissed so the next test's bannerTitle sees
    // no stale banner.
    void TearDown() override
    {
        window_.reset();
        BannerPresenter::shared().dismissCurrent();
        ErrorReporter::setListener({});
        AudioFilePlayer::setDefaultDeviceFactory({});
        Settings::shared().bCreatePracticeScore = savedScoreSetting_;
        QLocale::setDefault(QLocale::system());
        SessionsLibraryTest::TearDown();
    }

    // Describes one session for addRecording. The defaults give a one-second silent file (8000
    // frames at 8000 per second) with a stored size of 2048 and no statistics. A score creates
    // SessionData, and each value in notes becomes one NoteHistory.
    struct Recording {
        std::optional<double> score {};
        QList<double> notes {}; // percent in tune of each note
        bool hasAnimated = false;
        bool withFile = true;
        // Stored on the session whatever the real file's size, and nullopt means the size is
        // unknown.
        std::optional<qint64> fileSize = 2048;
        // At 8000 frames per second, 80000 frames make 10 s and 0 makes a file with no audio.
        int frames = 8000;
    };
    // Ids and names come from count_, so the first recording in a test is S1, "Lesson 1.wav", the
    // second S2, "Lesson 2.wav". The file is written at the session's filePath before the session
    // goes into store_, and the store's reference is returned.
    SessionRef addRecording(const Recording& recording)
    {
        Session session;
        session.id = QStringLiteral("S%1").arg(++count_);
        session.setFilename(QStringLiteral("Lesson %1.wav").arg(count_));
        session.date = QDateTime(QDate(2020, 12, 10), QTime(9, 30));
        // The end-time label is expected to show formatDuration(65), taken from this stored value
        // and not from the file.
        session.duration = 65;
        session.fileSize = recording.fileSize;
        if (recording.score) {
            SessionData data;
            data.id = session.id + "-data";
            data.percentInTune = *recording.score;
            data.hasAnimated = recording.hasAnimated;
            // The pitch is 60 plus the index, so notes {70, 20, 95} become pitches 60, 61 and 62.
            for (qsizetype i = 0; i < recording.notes.size(); ++i) {
                NoteHistory note;
                note.note = 60 + qint64(i);
                note.percentInTune = recording.notes[i];
                note.playCount = 1;
                data.noteHistory.push_back(note);
            }
            session.data = data;
        }
        if (recording.withFile)
            writeSilentWav(session.filePath(), 8000, 1, recording.frames);
        return store_->add(session);
    }

    enum class Shown { presented, popup, splitDetail };
    // The screen in a navigation screen of its own, shown one of the three ways.
    SessionViewController* show(const SessionRef& session, Shown how = Shown::presented, bool recordAgain = false)
    {
        // The third argument is true only for the popup.
        auto* screen = new SessionViewController(session, recordAgain, how == Shown::popup);
        // Screen and navigation share clock_, so their timed steps run only when a test advances
        // it.
        screen->setClock(clock_);
        auto* navigation = new NavigationController(screen);
        navigation->setTransitionScheduler(clock_);
        if (how == Shown::splitDetail) {
            // An expanded split at 1024 wide, with a host as master and an empty detail, whose
            // detail is then replaced by the navigation. Replacing the central widget deletes the
            // old host in Qt, so host_ is cleared to keep it from dangling.
            auto* split = new SplitView(new NavigationController(new HostScreen), new SessionEmptyViewController);
            split->resize(1024, 800);
            window_->resize(1024, 800);
            window_->setCentralWidget(split);
            host_ = nullptr;
            split->beginAppearanceTransition(true, false);
            split->endAppearanceTransition();
            split->showDetail(navigation);
        } else if (how == Shown::popup) {
            // The popup's content is shown by the bar, not presented.
            window_->setCentralWidget(navigation);
            host_ = nullptr;
            navigation->beginAppearanceTransition(true, false);
            navigation->endAppearanceTransition();
        } else {
            // Presented over the whole window without animation.
            host_->present(navigation, PresentationStyle::fullWindow(), false);
        }
        // One millisecond lets any transition steps on the clock run before the test looks.
        clock_.advance(1ms);
        return screen;
    }

    // Each matching event adds the bool result as 0 or 1, counting button_clicked events with this
    // button_name on the Session page.
    int buttonEvents(const QString& name) const
    {
        int events = 0;
        for (const auto& event : analytics_->events)
            events += event.name == "button_clicked" && event.parameters.value("button_name") == name
                && event.parameters.value("page_name") == "Session";
        return events;
    }
    static QString bannerTitle() { return ShownBanner::now().title; }

    // Time moves only when a test advances it.
    VirtualScheduler clock_;
    std::unique_ptr<QMainWindow> window_;
    // Owned by window_ as its central widget, and null once show replaces that widget.
    HostScreen* host_ = nullptr;
    std::shared_ptr<RecordingAnalyticsProvider> analytics_;
    QStringList reports;
    bool savedScoreSetting_ = true;
    int count_ = 0;
};

using SessionState = SessionViewController::PlaybackState;

// Walks stop → play → pause → play → end of file → stop → play → interruption → pause. The display
// refresh runs only while in play.
TEST_F(SessionScreenTest, ThePlayButtonTheEndOfTheFileAndInterruptionsFollowTheStateTable)
{
    SessionViewController* screen = show(addRecording({ .score = 50 }));
    ASSERT_NE(screen->audioPlayer(), nullptr);
    PlayPauseButton* button = screen->playPauseButton();
    EXPECT_EQ(screen->state(), SessionState::stop);
    EXPECT_TRUE(button->isPaused());
    EXPECT_FALSE(screen->isDisplayRefreshRunning());

    button->click();
    EXPECT_EQ(screen->state(), SessionState::play);
    EXPECT_FALSE(button->isPaused());
    EXPECT_TRUE(screen->isDisplayRefreshRunning());
    EXPECT_EQ(buttonEvents("Play Playback"), 1);

    button->click();
    EXPECT_EQ(screen->state(), SessionState::pause);
    EXPECT_TRUE(button->isPaused());
    EXPECT_FALSE(screen->isDisplayRefreshRunning());
    EXPECT_EQ(buttonEvents("Pause Playback"), 1);

    button->click(); // from pause
    EXPECT_EQ(screen->state(), SessionState::play);
    // The player's finished signal is emitted directly, so no audio has to run to the end.
    emit screen->audioPlayer()->finished(true);
    EXPECT_EQ(screen->state(), SessionState::stop);
    EXPECT_TRUE(button->isPaused());
    EXPECT_FALSE(screen->isDisplayRefreshRunning());

    button->click(); // from stop
    EXPECT_EQ(screen->state(), SessionState::play);
    // An interruption leads to pause, not stop.
    emit screen->audioPlayer()->interruptionBegan();
    EXPECT_EQ(screen->state(), SessionState::pause);
    EXPECT_FALSE(screen->isDisplayRefreshRunning());
}

// A recording with nothing to play on: ▶ stays ▶ and the screen says why, at once or once the
// output it waited for could not start after all.
TEST_F(SessionScreenTest, APlayThatCannotSoundShowsPlayAgainAndSaysWhy)
{
    // Two passes: an output that refuses at once, and one that waits until the test calls answer.
    for (const bool waits : { false, true }) {
        SCOPED_TRACE(waits ? "waited for its output" : "refused at once");
        RecordingAlertPresenter alerts;
        UnplayableOutput* output = nullptr;
        // The installed output is handed back through the pointer so the waiting pass can answer
        // it.
        UnplayableOutput::installFor(QStringLiteral("no audio output device"), waits, &output);
        SessionViewController* screen = show(addRecording({}));
        PlayPauseButton* button = screen->playPauseButton();
        button->click();
        if (waits) {
            // While the output has not answered, the screen stays in play.
            EXPECT_EQ(screen->state(), SessionState::play) << "waiting for the output";
            ASSERT_NE(output, nullptr);
            output->answer();
            // The refusal may arrive later than answer() returns, so the state is polled with a
            // limit of 5000.
            ASSERT_EVENTUALLY(screen->state() != SessionState::play, 5000);
        }
        EXPECT_NE(screen->state(), SessionState::play);
        EXPECT_TRUE(button->isPaused());
        EXPECT_FALSE(screen->isDisplayRefreshRunning());
        ASSERT_EQ(alerts.alerts.size(), 1u) << "the screen says why";
        EXPECT_EQ(alerts.alerts[0].title, "Unable to Play Recording");
        EXPECT_TRUE(alerts.alerts[0].message.contains("no audio output device"))
            << alerts.alerts[0].message.toStdString();
        // The reason also reaches the ErrorReporter listener.
        EXPECT_TRUE(reports.last().contains("no audio output device"));
        // Dismissed and the clock advanced so the next pass starts with the host free to present.
        host_->dismiss(false);
        clock_.advance(1s);
    }
}

TEST_F(SessionScreenTest, LeavingWhilePlayingStopsAndLeavingWhilePausedStaysPaused)
{
    // One click leaves it playing and two leave it paused. Leaving from play must stop, and
    // leaving from pause must keep pause.
    for (const auto& [clicks, after] : { std::pair { 1, SessionState::stop }, std::pair { 2, SessionState::pause } }) {
        SessionViewController* screen = show(addRecording({}));
        for (int i = 0; i < clicks; ++i)
            screen->playPauseButton()->click();
        // The state is checked between begin and end, so it must change as soon as the screen
        // starts to disappear.
        screen->beginAppearanceTransition(false, false);
        EXPECT_EQ(screen->state(), after);
        EXPECT_FALSE(screen->isDisplayRefreshRunning());
        screen->endAppearanceTransition();
        host_->dismiss(false);
        clock_.advance(1s);
    }
}

// The end time comes from the stored duration of 65, the name drops its ".wav", and the info line
// joins the date and the formatted size with " • ".
TEST_F(SessionScreenTest, TheLabelsStartFromTheStoredValuesAndTheInfoLineShowsTheSizeWhenKnown)
{
    SessionViewController* withSize = show(addRecording({ .fileSize = 2048 }));
    EXPECT_EQ(withSize->playbackStartTimeLabel()->text(), "00:00");
    EXPECT_EQ(withSize->playbackEndTimeLabel()->text(), formatDuration(65));
    EXPECT_EQ(withSize->playbackFilenameLabel()->text(), "Lesson 1");
    EXPECT_EQ(withSize->playbackInfoLabel()->text(), "Dec 10, 2020 • " + formatFileSize(2048));
    host_->dismiss(false);
    clock_.advance(1s);

    // With no known size, the separator is dropped along with the size.
    SessionViewController* withoutSize = show(addRecording({ .fileSize = std::nullopt }));
    EXPECT_EQ(withoutSize->playbackInfoLabel()->text(), "Dec 10, 2020");
}

TEST_F(SessionScreenTest, TheSliderSeeksWhilePausedAndTheLabelsFollowOnlyWhenPlaybackResumes)
{
    // Played and paused at once, so the test seeks from pause.
    SessionViewController* screen = show(addRecording({ .frames = 80000 })); // 10 s
    AudioFilePlayer* player = screen->audioPlayer();
    ASSERT_NE(player, nullptr);
    screen->playPauseButton()->click();
    screen->playPauseButton()->click();
    ASSERT_EQ(screen->state(), SessionState::pause);

    QSlider* slider = screen->progressView();
    // A drag is simulated: press, move to 50, release. The release seeks to about 5.0 s, half of
    // the 10 s file.
    slider->setSliderDown(true);
    slider->setSliderPosition(50);
    slider->setSliderDown(false);
    EXPECT_NEAR(player->currentTime(), 5.0, 0.05);
    // While paused, the start label keeps "00:00" even after the seek and 100 ms.
    clock_.advance(100ms);
    EXPECT_EQ(screen->playbackStartTimeLabel()->text(), "00:00");

    // Once resumed, the display refresh within 20 ms sets the label from the player's time and the
    // slider to 50.
    screen->playPauseButton()->click();
    clock_.advance(20ms);
    EXPECT_EQ(screen->playbackStartTimeLabel()->text(), formatDuration(player->currentTime()));
    EXPECT_EQ(screen->progressView()->value(), 50);
    // The read-out's own values seek nothing.
    EXPECT_NEAR(player->currentTime(), 5.0, 0.05);
}

TEST_F(SessionScreenTest, AMissingFileHidesTheBarAndShowsOops)
{
    // Missing file: bar hidden, no player, an "Oops" banner and exactly one report.
    SessionViewController* screen = show(addRecording({ .withFile = false }));
    EXPECT_TRUE(screen->playbackView()->isHidden());
    EXPECT_EQ(screen->audioPlayer(), nullptr);
    EXPECT_EQ(bannerTitle(), "Oops");
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(SessionScreenTest, ANamedPipeInPlaceOfTheFileIsNeverOpenedAndSaysWhy)
{
    SessionRef session = addRecording({ .withFile = false });
    // A named pipe with mode 0600 takes the file's place. The assert makes sure it was created.
    ASSERT_EQ(::mkfifo(QFile::encodeName(session->filePath()).constData(), 0600), 0);
    // Opening a pipe with no writer would wait here for ever.
    SessionViewController* screen = show(session);
    EXPECT_TRUE(screen->playbackView()->isHidden());
    EXPECT_EQ(screen->audioPlayer(), nullptr);
    EXPECT_EQ(bannerTitle(), "Oops");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains("is not a regular file")) << reports[0].toStdString();
}

TEST_F(SessionScreenTest, AFileOfZeroLengthLeavesTheSliderAtZero)
{
    // The file has a header but no frames, and playing it for 100 ms must leave the slider at 0.
    SessionViewController* screen = show(addRecording({ .frames = 0 }));
    screen->playPauseButton()->click();
    clock_.advance(100ms);
    EXPECT_EQ(screen->progressView()->value(), 0);
}

TEST_F(SessionScreenTest, ConfettiOnlyForAFirstShowingOfAScoreAboveEighty)
{
    struct Case {
        const char* name;
        Recording recording;
        bool confetti;
    };
    const Case cases[] = {
        { "exactly 80", { .score = 80, .notes = { 80 } }, false },
        { "80.1", { .score = 80.1, .notes = { 80 } }, true },
        { "already animated", { .score = 95, .notes = { 80 }, .hasAnimated = true }, false },
        { "no statistics", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held by the app's own store, as the list holds it: the score card writes through
        // that store when it shows, and the screen's object follows at once.
        SessionViewController* screen = show(SessionStore::shared().session(addRecording(c.recording)->id));
        EXPECT_EQ(screen->confettiView()->isActive(), c.confetti);
        if (c.confetti) {
            // -1 when there is no opacity effect, so a missing effect fails both checks below.
            auto opacity = [&] {
                auto* effect = qobject_cast<QGraphicsOpacityEffect*>(screen->confettiView()->graphicsEffect());
                return effect ? effect->opacity() : -1.0;
            };
            EXPECT_EQ(opacity(), 0.0);
            clock_.advance(2s); // 1 s wait, 1 s fade in
            EXPECT_NEAR(opacity(), 1.0, 0.01);
            // Another 2.1 s, 4.1 s in all, by which the confetti has faded out and stopped.
            clock_.advance(1500ms + 500ms + 100ms);
            EXPECT_NEAR(opacity(), 0.0, 0.01);
            EXPECT_FALSE(screen->confettiView()->isActive());
        }
        // The extra time lets every confetti step finish before the next case.
        host_->dismiss(false);
        clock_.advance(5s);
    }
}

// The confetti's fade steps are cancelled with the screen, not left on the clock for an
// application that may end before they are due.
TEST_F(SessionScreenTest, TheConfettiStepsGoWithTheScreen)
{
    // Closed while it waits to fade in (1 s), then while it waits to fade out (from 2 s on).
    for (const auto closedAt : { 500ms, 2500ms }) {
        SCOPED_TRACE(closedAt.count());
        // A QPointer becomes null when the screen is deleted, so the test can wait for that
        // without dangling.
        QPointer<SessionViewController> screen
            = show(SessionStore::shared().session(addRecording({ .score = 95, .notes = { 80 } })->id));
        ASSERT_TRUE(screen->confettiView()->isActive());
        // 500 ms falls in the wait before the fade-in. 2500 ms falls after the fade-in ended at 2
        // s.
        clock_.advance(closedAt);
        host_->dismiss(false);
        // Deletion may happen later than dismiss returns, so it is polled with a limit of 60000.
        ASSERT_EVENTUALLY(screen.isNull(), 60000);
        // No confetti step may remain on the clock once the screen is gone.
        EXPECT_EQ(clock_.pendingCount(), 0);
    }
}

TEST_F(SessionScreenTest, TheTableListsNotesLeastInTuneFirstAndShowsTheEmptyStateOnlyWithTheSetting)
{
    // Notes {70, 20, 95} must come out as 20, 70, 95 in one section of three rows, the second of
    // two sections.
    SessionViewController* screen = show(addRecording({ .score = 60, .notes = { 70, 20, 95 } }));
    EXPECT_EQ(screen->tableView()->numberOfSections(), 2);
    EXPECT_EQ(screen->tableView()->numberOfRows(1), 3);
    std::vector<double> order;
    for (const NoteHistory& note : screen->sessionData())
        order.push_back(note.percentInTune);
    EXPECT_EQ(order, (std::vector<double> { 20, 70, 95 }));
    host_->dismiss(false);
    clock_.advance(1s);

    struct Case {
        const char* name;
        Recording recording;
        bool setting;
        bool emptyState;
    };
    const Case cases[] = {
        { "no statistics, setting on", {}, true, true },
        { "statistics without notes", { .score = 60 }, true, true },
        { "no statistics, setting off", {}, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed here and restored by TearDown.
        Settings::shared().bCreatePracticeScore = c.setting;
        SessionViewController* empty = show(addRecording(c.recording));
        // Every case has no sections and an empty-state view, but the view shows only when the
        // setting is on.
        EXPECT_EQ(empty->tableView()->numberOfSections(), 0);
        ASSERT_NE(empty->emptyStateView(), nullptr);
        EXPECT_EQ(empty->emptyStateView()->isVisible(), c.emptyState);
        host_->dismiss(false);
        clock_.advance(1s);
    }
}

// The close item shows when the screen is presented or in the popup, not as split detail. A
// deleted session hides the more button and raises "Oops" in every way of showing it.
TEST_F(SessionScreenTest, TheCloseItemFollowsHowTheScreenIsShownAlsoForADeletedSession)
{
    struct Case {
        const char* name;
        Shown how;
        bool closeItem;
    };
    const Case cases[] = {
        { "presented", Shown::presented, true },
        { "popup", Shown::popup, true },
        { "detail of an expanded split view", Shown::splitDetail, false },
    };
    for (const Case& c : cases) {
        for (const bool deleted : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (deleted ? ", deleted before load" : ""));
            // Cleared so the "Oops" check sees only this pass's banner.
            BannerPresenter::shared().dismissCurrent();
            SessionRef session = addRecording({ .score = 60, .notes = { 50 } });
            if (deleted) {
                // Removed before the screen is created, so the screen loads a session the store no
                // longer has.
                ASSERT_TRUE(store_->remove({ session }));
            }
            SessionViewController* screen = show(session, c.how);
            EXPECT_EQ(screen->closeButton() != nullptr, c.closeItem);
            EXPECT_EQ(screen->moreButton() != nullptr, !deleted);
            EXPECT_EQ(bannerTitle() == "Oops", deleted);
            if (deleted) {
                EXPECT_EQ(screen->tableView()->numberOfSections(), 0);
                EXPECT_EQ(screen->audioPlayer(), nullptr);
            }
            // The popup and split passes replace the central widget and clear host_, so every pass
            // rebuilds window and host as SetUp does. Assigning window_ destroys the previous
            // window along with the screen it showed.
            window_ = std::make_unique<QMainWindow>();
            host_ = new HostScreen;
            host_->setTransitionScheduler(clock_);
            window_->setCentralWidget(host_);
            window_->resize(390, 844);
            window_->show();
            host_->beginAppearanceTransition(true, false);
            host_->endAppearanceTransition();
        }
    }
}

// didSelectAnalyze is called on the click, but the notification is posted only after the dismissal
// has run on the clock. In the popup, Analyze only calls didSelectClose and posts nothing, so
// calls stays at two.
TEST_F(SessionScreenTest, AnalyzeHandsTheSessionOnOnlyOnceTheScreenHasGone)
{
    SessionRef session = addRecording({ .score = 60 });
    QList<QString> calls;
    // Disposed at the end so the handler, which captures locals, cannot run after the test
    // returns.
    Disposable observer = NotificationCenter::defaultCenter().addObserver(
        NotificationName::didSelectAnalyzeSession, [&](const Notification& notification) {
            calls << "posted";
            // The notification carries the session's SessionRef as its object.
            EXPECT_EQ(std::any_cast<SessionRef>(notification.object), session);
        });
    SessionViewController* screen = show(session);
    screen->didSelectAnalyze = [&] { calls << "didSelectAnalyze"; };
    screen->analyzeButton()->click();
    EXPECT_EQ(calls, QList<QString> { "didSelectAnalyze" });
    clock_.advance(1s);
    EXPECT_EQ(calls, (QList<QString> { "didSelectAnalyze", "posted" }));
    EXPECT_EQ(host_->presentedViewController(), nullptr);
    EXPECT_EQ(buttonEvents("Analyze Session"), 1);

    // In the popup it only closes the popup.
    SessionViewController* popup = show(session, Shown::popup);
    int closes = 0;
    popup->didSelectClose = [&] { ++closes; };
    popup->analyzeButton()->click();
    clock_.advance(1s);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(calls.size(), 2);
    observer.dispose();
}

TEST_F(SessionScreenTest, APointerReachesTheBarsControlsThroughTheRestingConfetti)
{
    // A score below the confetti's: the confetti view rests, still lying over the screen.
    SessionViewController* screen = show(addRecording({ .score = 60 }));
    int analyzed = 0;
    screen->didSelectAnalyze = [&] { ++analyzed; };
    QWidget* window = screen->window();
    const QPoint centre = screen->analyzeButton()->mapTo(window, screen->analyzeButton()->rect().center());
    ASSERT_EQ(window->childAt(centre), screen->analyzeButton());
    QTest::mouseClick(window->childAt(centre), Qt::LeftButton);
    EXPECT_EQ(analyzed, 1);
}

TEST_F(SessionScreenTest, RecordAgainAsksForTheNextRecordingAfterTheDismissal)
{
    // Passing true for recordAgain shows the button, and its callback runs only after the
    // dismissal, once the clock moves.
    SessionViewController* screen = show(addRecording({}), Shown::presented, true);
    EXPECT_TRUE(screen->recordAgainButton()->isVisibleTo(screen));
    int again = 0;
    screen->didSelectRecordAgain = [&] { ++again; };
    screen->recordAgainButton()->click();
    EXPECT_EQ(again, 0);
    clock_.advance(1s);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(buttonEvents("Record Again"), 1);
}

// "Share Practice Clip" needs statistics and "Share Recording File" needs the file. Rename, Move,
// Delete and Cancel always follow, in that order.
TEST_F(SessionScreenTest, TheMenuOffersSharingOnlyForWhatTheSessionHas)
{
    struct Case {
        const char* name;
        Recording recording;
        QStringList titles;
    };
    const Case cases[] = {
        { "statistics and file", { .score = 60 },
            { "Share Practice Clip", "Share Recording File", "Rename", "Move", "Delete", "Cancel" } },
        { "statistics only", { .score = 60, .withFile = false },
            { "Share Practice Clip", "Rename", "Move", "Delete", "Cancel" } },
        { "file only", {}, { "Share Recording File", "Rename", "Move", "Delete", "Cancel" } },
        { "neither", { .withFile = false }, { "Rename", "Move", "Delete", "Cancel" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionViewController* screen = show(addRecording(c.recording));
        screen->moreButton()->click();
        ActionSheet* sheet = screen->presentedSheet();
        ASSERT_NE(sheet, nullptr);
        // The sheet's title repeats the file name shown in the bar.
        EXPECT_EQ(sheet->title(), screen->playbackFilenameLabel()->text());
        QStringList titles;
        for (const Alert::Action& action : sheet->actions())
            titles << action.title;
        EXPECT_EQ(titles, c.titles);
        // The sheet is dismissed before the screen so the host is left presenting nothing.
        sheet->dismiss(false);
        host_->dismiss(false);
        clock_.advance(1s);
    }
}

// Deleting the session while it plays makes the next click stop playback and close the screen on
// the clock, recorded as one "Close" event.
TEST_F(SessionScreenTest, ASessionDeletedWhileTheScreenIsOpenClosesItAtTheNextAction)
{
    SessionRef session = addRecording({ .score = 60 });
    SessionViewController* screen = show(session);
    screen->playPauseButton()->click();
    ASSERT_TRUE(store_->remove({ session }));
    screen->playPauseButton()->click();
    EXPECT_EQ(screen->state(), SessionState::stop);
    clock_.advance(1s);
    EXPECT_EQ(host_->presentedViewController(), nullptr);
    EXPECT_EQ(buttonEvents("Close"), 1);
}

// PNG files under the build folder's test output ("sessions/"), for a person to look at.
TEST_F(SessionScreenTest, ScreenshotsInBothThemes)
{
    // The folder comes from a build-time macro and is created if missing.
    const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/sessions";
    QDir().mkpath(folder);
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        // Each theme is loaded in turn, and the light theme is loaded again at the end so later
        // tests see it.
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        struct Shot {
            const char* name;
            Recording recording;
            bool deleted;
        };
        // The score shot is marked as animated so no confetti covers it. "invalid" shows a session
        // deleted before the screen loads.
        const Shot shots[] = {
            { "score", { .score = 86.5, .notes = { 92, 41, 77 }, .hasAnimated = true }, false },
            { "empty", {}, false },
            { "invalid", { .score = 60 }, true },
        };
        for (const Shot& shot : shots) {
            BannerPresenter::shared().dismissCurrent();
            SessionRef session = addRecording(shot.recording);
            if (shot.deleted) {
                ASSERT_TRUE(store_->remove({ session }));
            }
            SessionViewController* screen = show(session);
            // The table is laid out, the clock moves 3 s for timed steps, and events are processed
            // so the grab shows the painted screen.
            screen->tableView()->layoutIfNeeded();
            clock_.advance(3s);
            QCoreApplication::processEvents();
            const QString path = folder + QStringLiteral("/session_screen_%1_%2.png").arg(shot.name, theme);
            // The grab renders the whole window, and save returns false if the PNG cannot be
            // written.
            EXPECT_TRUE(window_->grab().save(path));
            host_->dismiss(false);
            clock_.advance(1s);
        }
    }
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
}

} // namespace
