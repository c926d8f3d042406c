/*
 * Tests the mini player controller by recording each message it sends to the patch and each
 * analytics event it logs, feeding play positions through the engine's dispatcher by hand and
 * reading back labels, state and listener counts. Every test builds its player through makePlayer,
 * which counts popup openings and dismissals in the fixture. A file decodes on a worker, so tests
 * wait for the file player to go idle before reading what was sent. TearDown closes the player and
 * waits again, so the next test starts with the patch's player stopped.
 */
#include "sessions/AudioPlayerViewController.h"

#include "audio/AudioService.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "model/DatabaseNotifier.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/WaveformView.h"
#include "sessions/SessionsTestSupport.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"
#include "support/SettledAudio.h"
#include "support/WavFixture.h"
#include "ui/PlayPauseButton.h"
#include "ui/ViewAlpha.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

using State = AudioPlayerViewController::PlaybackState;
using Speed = AudioPlayerViewController::PlaybackSpeed;

// The player over a library of the test's own: a recording sender in place of the
// patch, the engine's dispatcher installed (its queue is fed by the test), analytics
// recorded. The session "Lesson 3" lasts 90 s; its file is a short silent WAV at the
// engine's rate (an earlier test of the process may have run the engine at another),
// so it goes to the patch as read.
class AudioPlayerTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        // The base fixture's library must exist before the WAV is written into its sessions folder
        // and the row is added to store_.
        SessionsLibraryTest::SetUp();
        // Installed before the engine is set up so every later message is captured; what set-up
        // itself sends is dropped by the clear below.
        sender.install();
        AudioService::sharedInstance().setupPd();
        // Stopping, settling, setting the rate and settling again lets each change finish before
        // the next, so none of it lands among the test's own sends.
        AudioService::sharedInstance().stopAudio();
        settleAudio();
        AudioService::sharedInstance().configureSampleRate(8000, 1, 1);
        settleAudio();
        sender.clear();
        analytics = RecordingAnalyticsProvider::install();
        // The tests expect playbackSizeFromApp 8000 when this file is loaded, while the times
        // shown come from the row's 90 s duration, not from the file.
        ASSERT_TRUE(writeSilentWav(Paths::sessions() + "/Lesson 3.wav", 8000, 1, 8000));
        session = addSession("Lesson 3.wav");
    }
    void TearDown() override
    {
        if (player)
            player->closeAction(); // the patch's player is left stopped for the next test
        player.reset();
        waitForTheFilePlayer(); // nothing is sent to the recording sender once it is gone
        // A banner left by this test would otherwise be read by bannerTitle in the next one.
        BannerPresenter::shared().dismissCurrent();
        SessionsLibraryTest::TearDown();
    }

    // The id is the filename plus "-id", so each filename can be added once per test; the error
    // case deletes "Other.wav-id" by that rule.
    SessionRef addSession(const QString& filename)
    {
        Session row;
        row.id = filename + "-id";
        row.name = "Session";
        row.setFilename(filename);
        row.duration = 90;
        return store_->add(row);
    }

    // Assigning to player destroys any earlier one first. The callbacks only count, so tests check
    // opening and dismissal through opened and dismissed. The 375×52 size matches the preferred
    // height checked, and loadViewIfNeeded is what triggers the set-up sends.
    AudioPlayerViewController& makePlayer(const SessionRef& of)
    {
        player = std::make_unique<AudioPlayerViewController>(of);
        player->showFullPopup = [this] { ++opened; };
        player->dismissPopup = [this] { ++dismissed; };
        player->resize(375, 52);
        player->loadViewIfNeeded();
        return *player;
    }
    // Drops the set-up sends and events, so a test sees only what its own actions cause.
    AudioPlayerViewController& makeStoppedPlayer()
    {
        makePlayer(session);
        sender.clear();
        analytics->clear();
        return *player;
    }

    // The messages to the patch, one text each: the receiver, then a float's value. The
    // tone generator's are left out: it is a process-wide service that an earlier test
    // may have made, and it answers the move to the background too.
    std::vector<std::string> sends() const
    {
        // A float whose value is whole prints as an int, 100.0f giving "playAudioFileSpeedFromApp
        // 100"; any other goes through std::to_string, 0.5f giving "0.500000". Other kinds keep
        // only the receiver, as "array99" or "playAudioFromApp".
        std::vector<std::string> texts;
        for (const RecordingPdSender::Message& message : sender.messages) {
            if (message.receiver.starts_with("toneGenerator"))
                continue;
            std::string text = message.receiver;
            if (message.kind == RecordingPdSender::Kind::Float) {
                // A float message is taken to carry at least one value; front() on an empty list
                // would be undefined.
                const float value = message.values.front();
                text += " " + (value == std::floor(value) ? std::to_string(int(value)) : std::to_string(value));
            }
            texts.push_back(text);
        }
        return texts;
    }
    std::vector<std::string> takeSends()
    {
        std::vector<std::string> texts = sends();
        sender.clear();
        return texts;
    }
    // Stop first, then the play-head back to zero; tests compare whole vectors, so this order
    // matters.
    static std::vector<std::string> stopSequence() { return { "stopAudioFileFromApp", "playheadAudioFileFromApp 0" }; }
    // One listener while playing, none when paused, stopped, closed or destroyed.
    static int listeners() { return PdDispatcher::shared().listenerCount(patch::filePlayer::playbackPercent); }

    // A file decodes and goes to the patch on a worker; the player's messages wait behind it.
    static void waitForTheFilePlayer()
    {
        // EXPECT rather than ASSERT, so a 60 s timeout is reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([] { return !AudioService::sharedInstance().filePlayer().isBusy(); }, 60000));
    }

    // Pause is reached by playing and then pausing, so the file is loaded first; stop leaves the
    // player as made. The transition's sends and events are then cleared.
    void bringTo(State state)
    {
        if (state != State::stop) {
            player->setState(State::play);
            // setState(play) starts the worker's decode; the pause or the test's next send must
            // come after it.
            waitForTheFilePlayer();
        }
        if (state == State::pause)
            player->setState(State::pause);
        sender.clear();
        analytics->clear();
    }

    // Reads button_name from every event, so an event without one adds an empty string.
    QStringList loggedButtons() const
    {
        QStringList names;
        for (const RecordingAnalyticsProvider::Event& event : analytics->events)
            names << event.parameters.value("button_name").toString();
        return names;
    }
    // Gives "title / description", or an empty string when no banner is up or it shows another
    // kind of view.
    static QString bannerTitle()
    {
        BannerWindow* banner = BannerPresenter::shared().currentWindow();
        auto* message = banner ? qobject_cast<NotificationMessageView*>(banner->view()) : nullptr;
        return message ? message->titleLabel()->text() + " / " + message->descriptionLabel()->text() : QString();
    }
    // The player handles a value on a later turn of the main loop, so events are processed before
    // the test reads it.
    void progress(float percent)
    {
        PdDispatcher::shared().deliverFloat(patch::filePlayer::playbackPercent, percent);
        QCoreApplication::processEvents();
    }

    RecordingPdSender sender;
    std::shared_ptr<RecordingAnalyticsProvider> analytics;
    SessionRef session;
    std::unique_ptr<AudioPlayerViewController> player;
    // Both counters add up over every player made in a test, as the three closes in the close test
    // show.
    int opened = 0;
    int dismissed = 0;
};

// Checks the ten speeds in order against raw value, float value, reverse lookup and both titles,
// then that values not in the table give no speed.
TEST(AudioPlayerSpeeds, TenCasesWithTheirValuesAndTitles)
{
    struct Row {
        Speed speed;
        int raw;
        const char* button;
        const char* sheet;
    };
    const Row rows[] = {
        { Speed::percent0, 0, "0×", "0× (Hold note by moving slider)" },
        { Speed::percent25, 25, "¼×", "¼×" },
        { Speed::percent50, 50, "½×", "½×" },
        { Speed::percent75, 75, "¾×", "¾×" },
        { Speed::percent100, 100, "1×", "1× (Original)" },
        { Speed::percent125, 125, "1¼×", "1¼×" },
        { Speed::percent150, 150, "1½×", "1½×" },
        { Speed::percent175, 175, "1¾×", "1¾×" },
        { Speed::percent200, 200, "2×", "2×" },
        { Speed::percent300, 300, "3×", "3×" },
    };
    ASSERT_EQ(std::size(AudioPlayerViewController::allSpeeds), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(AudioPlayerViewController::allSpeeds[i], row.speed);
        EXPECT_EQ(AudioPlayerViewController::rawValue(row.speed), row.raw);
        EXPECT_EQ(AudioPlayerViewController::floatValue(row.speed), float(row.raw));
        EXPECT_EQ(AudioPlayerViewController::speed(row.raw), row.speed);
        EXPECT_EQ(AudioPlayerViewController::buttonTitle(row.speed), QString::fromUtf8(row.button));
        EXPECT_EQ(AudioPlayerViewController::sheetTitle(row.speed), QString::fromUtf8(row.sheet));
    }
    // Numbers between entries, such as 250, and numbers outside them are rejected, not rounded.
    for (int other : { -25, 1, 99, 250, 301 })
        EXPECT_FALSE(AudioPlayerViewController::speed(other).has_value()) << other;
    // Single characters, not "1/2".
    EXPECT_EQ(AudioPlayerViewController::buttonTitle(Speed::percent50), QString(QChar(0x00BD)) + QChar(0x00D7));
}

// With a file, without one, and with the row deleted before the player is made.
TEST_F(AudioPlayerTest, SetUpSendsByWhatIsLeftOfTheSession)
{
    // With its file: speed, the tuner state the button shows, speed again, then the stop
    // sequence; the file's name and duration shown.
    makePlayer(session);
    // The speed is sent both before and after the tuner state.
    std::vector<std::string> expected
        = { "playAudioFileSpeedFromApp 100", "playAudioFileThroughTunerFromApp 1", "playAudioFileSpeedFromApp 100" };
    for (const std::string& send : stopSequence())
        expected.push_back(send);
    EXPECT_EQ(takeSends(), expected);
    EXPECT_EQ(player->playbackFilenameLabel()->text(), "Lesson 3");
    EXPECT_EQ(player->playbackEndTimeLabel()->text(), "01:30");
    EXPECT_EQ(player->playbackStartTimeLabel()->text(), "00:00");
    EXPECT_EQ(player->preferredContentSize().height(), 52);
    EXPECT_EQ(player->waveform()->audioURL(), session->filePath());
    EXPECT_EQ(player->waveform()->parentWidget(), player->waveformView());
    EXPECT_EQ(player->speedButton()->text(), "1×");
    EXPECT_EQ(ViewAlpha::get(player->tunerButton()), 1.0);

    // Without a file: the first speed and the tuner state only, and the interface file's texts.
    const SessionRef fileless = addSession("Gone.wav");
    makePlayer(fileless);
    EXPECT_EQ(takeSends(),
        std::vector<std::string>({ "playAudioFileSpeedFromApp 100", "playAudioFileThroughTunerFromApp 1" }));
    EXPECT_EQ(player->playbackFilenameLabel()->text(), "Recording");
    EXPECT_TRUE(player->waveform()->audioURL().isEmpty());

    // Deleted before set-up: nothing, and the tuner look untouched.
    ASSERT_TRUE(store_->remove({ session }));
    makePlayer(session);
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(player->playbackFilenameLabel()->text(), "Recording");
    player->playPauseAction(); // registers and sends the speed, plays nothing
    EXPECT_EQ(takeSends(), std::vector<std::string>({ "playAudioFileSpeedFromApp 100" }));
    // Playing without a file still registers for play positions; close unregisters it.
    EXPECT_EQ(listeners(), 1);
    player->closeAction();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(listeners(), 0);
}

// Walks stop → play → pause → play, checking sends, listener count and the button's look at each
// step.
TEST_F(AudioPlayerTest, PlayPauseFollowsTheStateTable)
{
    makeStoppedPlayer();
    ASSERT_EQ(listeners(), 0);

    player->playPauseAction(); // from stop: the file goes to the patch
    EXPECT_EQ(player->state(), State::play);
    EXPECT_EQ(listeners(), 1);
    waitForTheFilePlayer();
    // Loading sends the speed, the sample count, the array write, the rate and then play, in that
    // order.
    EXPECT_EQ(takeSends(),
        std::vector<std::string>({ "playAudioFileSpeedFromApp 100", "playbackSizeFromApp 8000", "array99",
            "playAudioFileSampleRateFromApp 8000", "playAudioFromApp" }));
    EXPECT_FALSE(player->playPauseButton()->isPaused());

    player->playPauseAction();
    EXPECT_EQ(player->state(), State::pause);
    EXPECT_EQ(listeners(), 0);
    EXPECT_EQ(takeSends(), std::vector<std::string>({ "pauseAudioFileFromApp" }));
    EXPECT_TRUE(player->playPauseButton()->isPaused());

    player->playPauseAction();
    EXPECT_EQ(listeners(), 1);
    // Resuming from pause sends the speed again before unpausing.
    EXPECT_EQ(takeSends(), std::vector<std::string>({ "playAudioFileSpeedFromApp 100", "unpauseAudioFileFromApp" }));

    // Names are logged in press order; the first press, made from stop, logs "Stop Audio File".
    EXPECT_EQ(loggedButtons(), QStringList({ "Stop Audio File", "Pause Audio File", "Play Audio File" }));
    for (const RecordingAnalyticsProvider::Event& event : analytics->events)
        EXPECT_EQ(event.parameters.value("page_name").toString(), "Mini Player");
}

// Each starting state is tried twice, once with close and once with a move to the background, each
// on a fresh player.
TEST_F(AudioPlayerTest, CloseStopsFromEveryStateAndBackgroundOnlyWhenNotStopped)
{
    for (State from : { State::play, State::pause, State::stop }) {
        SCOPED_TRACE(int(from));
        makeStoppedPlayer();
        bringTo(from);
        player->closeAction();
        EXPECT_EQ(takeSends(), stopSequence());
        EXPECT_EQ(player->state(), State::stop);
        EXPECT_EQ(listeners(), 0);
        EXPECT_EQ(loggedButtons(), QStringList({ "Close" }));

        makeStoppedPlayer();
        bringTo(from);
        NotificationCenter::defaultCenter().post(NotificationName::applicationDidEnterBackground);
        // The background from stop sends nothing; from play or pause it sends the stop sequence.
        EXPECT_EQ(takeSends(), from == State::stop ? std::vector<std::string>() : stopSequence());
        EXPECT_EQ(player->state(), State::stop);
        EXPECT_EQ(listeners(), 0);
    }
    // Only closeAction dismisses: three closes, one per loop pass; the background moves add none.
    EXPECT_EQ(dismissed, 3);
}

TEST_F(AudioPlayerTest, ProgressMovesTheSliderAndTimesAndEndsAtOneHundred)
{
    makeStoppedPlayer();
    bringTo(State::play);

    // Zero, negative and non-finite values are dropped: the slider stays at 0 and the times at
    // "00:00".
    const float ignored[] = { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (float value : ignored) {
        progress(value);
        EXPECT_EQ(player->progressValue(), 0.0) << value;
        EXPECT_EQ(player->playbackStartTimeLabel()->text(), "00:00") << value;
        EXPECT_EQ(player->state(), State::play);
    }
    EXPECT_TRUE(sends().empty());

    // Handled on a later turn of the main loop, not while the dispatcher delivers.
    PdDispatcher::shared().deliverFloat(patch::filePlayer::playbackPercent, 50);
    EXPECT_EQ(player->progressValue(), 0.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->progressValue(), 50.0);
    // 50 % of 90 s puts 45 s behind and 45 s ahead, so both labels read "00:45".
    EXPECT_EQ(player->playbackStartTimeLabel()->text(), "00:45");
    EXPECT_EQ(player->playbackEndTimeLabel()->text(), "00:45");
    EXPECT_TRUE(sends().empty()); // a value the code sets sends no play-head

    // 100 ends playback: a stop, then the stop sequence, three messages in all.
    progress(100);
    std::vector<std::string> expected = { "stopAudioFileFromApp" };
    for (const std::string& send : stopSequence())
        expected.push_back(send);
    EXPECT_EQ(takeSends(), expected);
    EXPECT_EQ(player->state(), State::stop);
    EXPECT_EQ(player->progressValue(), 0.0);
    // At the end the start label shows the full "01:30" and the end label "00:00", though the
    // slider is back at 0.
    EXPECT_EQ(player->playbackStartTimeLabel()->text(), "01:30");
    EXPECT_EQ(player->playbackEndTimeLabel()->text(), "00:00");
    EXPECT_EQ(listeners(), 0);

    // The listener was removed at the stop, so this value never reaches the player.
    progress(60); // no longer listening
    EXPECT_EQ(player->progressValue(), 0.0);
}

// While the musician holds the play-head (at 0x it holds the note there), a position the
// patch reported earlier does not pull it back.
TEST_F(AudioPlayerTest, AHeldPlayHeadIsNotMovedByTheReportedPosition)
{
    makeStoppedPlayer();
    bringTo(State::play);
    QSlider* slider = player->progressView();
    slider->setSliderDown(true);
    slider->setSliderPosition(70 * 100);
    // 20 % of 90 s is 18 s, giving "00:18", while the held slider stays at 70.
    progress(20);
    EXPECT_EQ(player->progressValue(), 70.0);
    EXPECT_EQ(player->playbackStartTimeLabel()->text(), "00:18") << "the times still follow the patch";
    slider->setSliderDown(false);
    // After release the slider does not move back to a reported 70; 71 then moves it.
    progress(70);
    EXPECT_EQ(player->progressValue(), 70.0);
    progress(71);
    EXPECT_EQ(player->progressValue(), 71.0);
}

// The player sits in a shown 375×667 window under a host controller so its sheet can be presented.
TEST_F(AudioPlayerTest, SpeedSheetListsTheTenSpeedsAndAppliesTheChoice)
{
    QWidget window;
    window.resize(375, 667);
    makeStoppedPlayer();
    auto* host = new ViewController(&window);
    host->resize(window.size());
    player->setParent(host);
    window.show();

    struct Case {
        State state;
        int entry;
        std::vector<std::string> sends;
    };
    // Entry 2 is ½×, sending 50; while playing it unpauses too. Entry 0 sends 0 while paused;
    // entry 9 sends 300 while stopped.
    const Case cases[] = {
        { State::play, 2, { "playAudioFileSpeedFromApp 50", "unpauseAudioFileFromApp" } },
        { State::pause, 0, { "playAudioFileSpeedFromApp 0" } },
        { State::stop, 9, { "playAudioFileSpeedFromApp 300" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        bringTo(c.state);
        player->speedChangeAction();
        ActionSheet* sheet = player->speedSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), "Playback Speed");
        QStringList titles;
        for (const Alert::Action& action : sheet->actions())
            titles << action.title;
        EXPECT_EQ(titles,
            QStringList({ "0× (Hold note by moving slider)", "¼×", "½×", "¾×", "1× (Original)", "1¼×", "1½×", "1¾×",
                "2×", "3×", "Cancel" }));
        sheet->choose(c.entry);
        // The choice's sends may come after choose returns, so the test waits for as many as it
        // expects.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sends().size() >= c.sends.size(); }, 60000));
        EXPECT_EQ(takeSends(), c.sends);
        EXPECT_EQ(player->speedButton()->text(),
            AudioPlayerViewController::buttonTitle(AudioPlayerViewController::allSpeeds[size_t(c.entry)]));
        // One choice logs two events: the button press, then the speed change with the raw value.
        ASSERT_EQ(analytics->events.size(), 2u);
        EXPECT_EQ(analytics->events[0].parameters.value("button_name").toString(), "Change Speed");
        EXPECT_EQ(analytics->events[1].name, "mini_player_speed_changed");
        EXPECT_EQ(analytics->events[1].parameters.value("value").toInt(),
            AudioPlayerViewController::rawValue(AudioPlayerViewController::allSpeeds[size_t(c.entry)]));
    }

    // Cancel changes nothing; an entry chosen after the player went does nothing.
    player->speedChangeAction();
    const QPointer<ActionSheet> cancelled = player->speedSheet();
    // Entry 10 is Cancel; the wait is for the sheet to be deleted before checking that nothing was
    // sent.
    cancelled->choose(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.isNull(); }, 60000));
    EXPECT_TRUE(sends().empty());
    player->speedChangeAction();
    QPointer<ActionSheet> sheet = player->speedSheet();
    // The player is destroyed before entry 4, 1×, is chosen; the clear drops anything sent on the
    // way out, so only the choice is checked.
    player.reset();
    sender.clear();
    sheet->choose(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 60000));
    EXPECT_TRUE(sends().empty());
}

// A key press moves the slider one percent and sends at once, even while stopped.
TEST_F(AudioPlayerTest, ScrubbingSendsThePlayHeadInAnyStateWithoutPlaying)
{
    makeStoppedPlayer();
    player->show();
    QSlider* slider = player->progressView();
    QTest::keyClick(slider, Qt::Key_Right); // one percent
    EXPECT_EQ(takeSends(), std::vector<std::string>({ "playheadAudioFileFromApp 1" }));
    EXPECT_EQ(player->state(), State::stop);

    bringTo(State::pause);
    slider->setSliderDown(true);
    // 25 % of 90 s is 22.5 s, shown as "00:22"; the 67.5 s left shows as "01:07", both cut down to
    // whole seconds.
    slider->setSliderPosition(25 * 100); // a drag of the play-head
    EXPECT_EQ(player->playbackStartTimeLabel()->text(), "00:22") << "the times follow the drag";
    EXPECT_EQ(player->playbackEndTimeLabel()->text(), "01:07");
    // The play-head is sent only on release, and pause stays pause.
    slider->setSliderDown(false);
    EXPECT_EQ(takeSends(), std::vector<std::string>({ "playheadAudioFileFromApp 25" }));
    EXPECT_EQ(player->state(), State::pause);
}

// Set-up left the tuner on, so the first press turns it off.
TEST_F(AudioPlayerTest, TunerButtonTogglesPlayingThroughTheTuner)
{
    makeStoppedPlayer();
    player->tunerAction();
    EXPECT_EQ(player->tunerState(), AudioPlayerViewController::TunerState::off);
    EXPECT_EQ(takeSends(), std::vector<std::string>({ "playAudioFileThroughTunerFromApp 0" }));
    // Off dims the button to 0.2; on restores 1.0, each with its banner.
    EXPECT_DOUBLE_EQ(ViewAlpha::get(player->tunerButton()), 0.2);
    EXPECT_EQ(bannerTitle(), "Disabled / Play through tuner");

    player->tunerAction();
    EXPECT_EQ(takeSends(), std::vector<std::string>({ "playAudioFileThroughTunerFromApp 1" }));
    EXPECT_DOUBLE_EQ(ViewAlpha::get(player->tunerButton()), 1.0);
    EXPECT_EQ(bannerTitle(), "Enabled / Play through tuner");

    // Each press logs one event whose value is the new state: false, then true.
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].parameters.value("value").toBool(), false);
    EXPECT_EQ(analytics->events[1].parameters.value("value").toBool(), true);
    EXPECT_EQ(analytics->events[0].name, "play_through_tuner_changed");
}

TEST_F(AudioPlayerTest, TheObservedSessionRenamesDeletesAndFailsIntoTheLabelOrAClose)
{
    makeStoppedPlayer();
    // The label drops the extension: "Scales in G.m4a" shows as "Scales in G".
    ASSERT_TRUE(store_->update(session, [](Session& row) { row.setFilename("Scales in G.m4a"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(player->playbackFilenameLabel()->text(), "Scales in G");
    EXPECT_EQ(dismissed, 0);

    // A duration change leaves the label as it was and does not close the player.
    ASSERT_TRUE(store_->update(session, [](Session& row) { row.duration = 12; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(player->playbackFilenameLabel()->text(), "Scales in G");

    bringTo(State::play);
    // Removal while playing closes the player: stopped, dismissed once and "Close" logged.
    ASSERT_TRUE(store_->remove({ session }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(player->state(), State::stop);
    EXPECT_EQ(loggedButtons(), QStringList({ "Close" }));

    // A change whose row cannot be read any more is an error: printed, then closed.
    const SessionRef other = addSession("Other.wav");
    makePlayer(other);
    Database& database = DatabaseService::shared().realm();
    // Deleted with plain SQL, so the change posted below names a row that can no longer be read.
    database.connection().exec("DELETE FROM Session WHERE id = 'Other.wav-id'");
    DatabaseChange change;
    change.type = "Session";
    change.key = other->id;
    change.changedFields = { "filename" };
    QStringList printed;
    // A message handler must be a plain function pointer, so the lambda cannot capture; it reaches
    // the list through this static pointer.
    static QStringList* capture = nullptr;
    capture = &printed;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { capture->append(text); });
    DatabaseNotifier::shared().post(database.filePath(), { change });
    QCoreApplication::processEvents();
    // The earlier handler is put back before the checks, so a failing one still prints normally.
    qInstallMessageHandler(previous);
    EXPECT_EQ(dismissed, 2);
    ASSERT_FALSE(printed.filter("An error occurred: ").isEmpty()) << printed.join('\n').toStdString();
}

// Clicks on the labels, the waveform and the bar's own area open the popup; the buttons and a drag
// do not.
TEST_F(AudioPlayerTest, ClicksOpenTheContentExceptOnButtons)
{
    makeStoppedPlayer();
    player->show();
    QWidget* waveform = player->waveform();
    struct Click {
        QWidget* view;
        QPoint at;
    };
    // The waveform lies under the slider's track: a click there is a tap on the bar.
    const Click opening[]
        = { { player->playbackFilenameLabel(), { 2, 2 } }, { player->playbackEndTimeLabel(), { 2, 2 } },
              { waveform, waveform->rect().center() }, { player.get(), { 1, 1 } } };
    int expected = 0;
    for (const Click& click : opening) {
        QTest::mouseClick(click.view, Qt::LeftButton, {}, click.at);
        EXPECT_EQ(opened, ++expected) << click.view->objectName().toStdString();
    }
    EXPECT_TRUE(sends().empty()); // the track click moved nothing

    // Dragging the play-head scrubs and opens nothing.
    QSlider* slider = player->progressView();
    // The play-head starts at 0, so a press one pixel in grabs it; the 60-pixel drag is a scrub,
    // not a tap.
    const QPoint handle(1, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    QTest::mouseMove(slider, handle + QPoint(60, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(60, 0));
    EXPECT_EQ(opened, expected);

    // The speed button last: its sheet covers the bar.
    QWidget* buttons[]
        = { player->tunerButton(), player->playPauseButton(), player->closeButton(), player->speedButton() };
    for (QWidget* button : buttons) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(opened, expected) << button->objectName().toStdString();
    }
    EXPECT_EQ(dismissed, 1);
}

// A file that cannot be decoded, and one whose samples the patch's array does not take.
TEST_F(AudioPlayerTest, AFileThatCannotBeLoadedAtPlayStopsAgainWithABanner)
{
    struct Case {
        const char* name;
        bool brokenFile;
        const char* banner;
    };
    for (const Case& c : { Case { "unreadable", true, "Oops / " },
             Case { "not taken whole", false, "Oops / The recording could not be loaded into the player whole" } }) {
        SCOPED_TRACE(c.name);
        makeStoppedPlayer();
        BannerPresenter::shared().dismissCurrent();
        if (c.brokenFile) {
            QFile file(session->filePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not audio");
            file.close();
        }
        // The broken case keeps -1; the other sets 0. Each pass ends by putting back -1.
        sender.arrayWritesTaken = c.brokenFile ? -1 : 0;

        player->playPauseAction();
        EXPECT_EQ(player->state(), State::play) << "the file decodes on a worker";
        waitForTheFilePlayer(); // then it fails, on the main thread
        // The broken file fails before the sample count is sent; the refused array write fails
        // after it.
        std::vector<std::string> expected = { "playAudioFileSpeedFromApp 100" };
        if (!c.brokenFile)
            expected.push_back("playbackSizeFromApp 8000");
        for (const std::string& send : stopSequence())
            expected.push_back(send);
        EXPECT_EQ(takeSends(), expected);
        EXPECT_EQ(player->state(), State::stop);
        EXPECT_EQ(listeners(), 0);
        EXPECT_TRUE(bannerTitle().startsWith(c.banner)) << bannerTitle().toStdString();
        EXPECT_TRUE(player->playPauseButton()->isPaused());
        sender.arrayWritesTaken = -1;
        if (c.brokenFile) {
            // A playable WAV is written back, so the next pass and TearDown start from a file that
            // loads.
            ASSERT_TRUE(writeSilentWav(session->filePath(), 8000, 1, 8000));
        }
    }
}

// The file is replaced by a FIFO at the same path.
TEST_F(AudioPlayerTest, ANamedPipeInPlaceOfTheFileIsNeverOpenedAndSaysWhy)
{
    makeStoppedPlayer();
    ASSERT_TRUE(QFile::remove(session->filePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(session->filePath()).constData(), 0600), 0);

    // Opening a pipe with no writer would hold the window here for ever.
    player->playPauseAction();
    // The player stays stopped and registers nothing; only the banner says why.
    EXPECT_EQ(player->state(), State::stop);
    EXPECT_EQ(listeners(), 0);
    EXPECT_TRUE(bannerTitle().contains("is not a regular file")) << bannerTitle().toStdString();
    EXPECT_TRUE(player->playPauseButton()->isPaused());
}

// Destruction while playing must unregister the listener once the file player goes idle.
TEST_F(AudioPlayerTest, ADestroyedPlayerIsNoLongerRegistered)
{
    makeStoppedPlayer();
    player->setState(State::play);
    ASSERT_EQ(listeners(), 1);
    player.reset();
    // The decode started by setState goes on after the player is gone; waiting lets it finish
    // before the count is read.
    waitForTheFilePlayer();
    EXPECT_EQ(listeners(), 0);
    PdDispatcher::shared().deliverFloat(patch::filePlayer::playbackPercent, 40);
    QCoreApplication::processEvents(); // nothing left to update, nothing crashes
}

} // namespace
