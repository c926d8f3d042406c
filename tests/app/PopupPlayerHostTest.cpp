/*
 * Checks PopupPlayerHost against a real PopupBar driven by a virtual clock: an analyze-session
 * notification shows the player in the bar, closed, with content made by a factory that the
 * fixture records. Tests post through analyze(), which also runs the bar's scheduled transitions
 * and flushes deferred deletes, so a replaced player is gone before the checks run. A
 * NotificationCenter observer counts stop-analyze notifications, and the recording Pd sender keeps
 * the receivers in order, so a test can see one player's stop before the next one's set-up.
 * Teardown disposes the observer, drops the host and waits for the file player before the window
 * goes.
 */
#include "app/PopupPlayerHost.h"

#include "audio/AudioService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/PopupBar.h"
#include "sessions/AudioPlayerViewController.h"
#include "sessions/SessionsTestSupport.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"
#include "support/WavFixture.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>

using namespace std::chrono_literals;

namespace {

using State = AudioPlayerViewController::PlaybackState;

// A window with a tab's content, the docked popup bar and a tab bar, the host observing
// analyze requests, and two recorded sessions. Content screens are plain screens that
// keep their close callback.
class PopupPlayerHostTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        sender.install();
        AudioService::sharedInstance().setupPd();
        analytics = RecordingAnalyticsProvider::install();
        // Each name serves as the file on disk and as the session's id and filename; the refs the
        // store returns go into sessions in this order, so sessions[0] is First.wav.
        for (const char* name : { "First.wav", "Second.wav" }) {
            ASSERT_TRUE(writeSilentWav(Paths::sessions() + '/' + name, 8000, 1, 800));
            Session row;
            row.id = name;
            row.setFilename(name);
            row.duration = 10;
            sessions.push_back(store_->add(row));
        }
        window = std::make_unique<QWidget>();
        window->resize(375, 667);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QWidget(window.get()), 1);
        bar = new PopupBar(window.get());
        bar->setTransitionScheduler(clock);
        layout->addWidget(bar);
        // Records each session the host asks content for and keeps only the latest close callback,
        // so a test can close the content as its screen would; each call returns a new plain
        // ViewController.
        host = std::make_unique<PopupPlayerHost>(*bar, [this](const SessionRef& session, std::function<void()> close) {
            contentSessions.push_back(session);
            closeContent = std::move(close);
            return new ViewController();
        });
        host->observe();
        stopped = NotificationCenter::defaultCenter().addObserver(
            NotificationName::didStopAnalyzeSession, [this](const Notification&) { ++stopCount; });
        window->show();
    }
    void TearDown() override
    {
        // Order matters: the observer and host go first so no player or notification reaches the
        // fixture's counters afterwards, and the file player must be idle before the window and
        // the base fixture are torn down.
        stopped.dispose();
        host.reset();
        waitForTheFilePlayer(); // nothing is sent to the recording sender once it is gone
        window.reset();
        SessionsLibraryTest::TearDown();
    }

    // A file decodes and goes to the patch on a worker; the player's messages wait behind it.
    static void waitForTheFilePlayer()
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return !AudioService::sharedInstance().filePlayer().isBusy(); }, 60000));
    }

    // Takes std::any because the host must ignore payloads that are not a session, which the first
    // test checks with an empty value and with a string.
    void analyze(std::any object)
    {
        NotificationCenter::defaultCenter().post(NotificationName::didSelectAnalyzeSession, std::move(object));
        // Runs the bar's scheduled transition on the virtual clock, then flushes deferred deletes
        // so a replaced player is already deleted when the caller checks.
        clock.advance(310ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    RecordingPdSender sender;
    std::shared_ptr<RecordingAnalyticsProvider> analytics;
    std::vector<SessionRef> sessions;
    std::unique_ptr<QWidget> window;
    PopupBar* bar = nullptr;
    VirtualScheduler clock;
    std::unique_ptr<PopupPlayerHost> host;
    std::vector<SessionRef> contentSessions;
    std::function<void()> closeContent;
    Disposable stopped;
    int stopCount = 0;
};

TEST_F(PopupPlayerHostTest, AnalyzeShowsThePlayerClosedWithTheSessionAsContent)
{
    analyze({});
    analyze(QStringLiteral("not a session"));
    EXPECT_EQ(bar->state(), PopupBar::State::hidden);
    EXPECT_EQ(host->player(), nullptr);

    analyze(sessions[0]);
    AudioPlayerViewController* player = host->player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->session(), sessions[0]);
    EXPECT_EQ(bar->state(), PopupBar::State::closed);
    // The closed bar's height; the third test finds the same 52 as the peak of
    // visibleHeightChanged.
    EXPECT_EQ(bar->height(), 52);
    EXPECT_EQ(contentSessions, std::vector<SessionRef>({ sessions[0] }));
    ASSERT_FALSE(analytics->events.empty());
    EXPECT_EQ(analytics->events.back().parameters.value("page_name").toString(), "Mini Player");

    // A click on the bar opens the content; its close closes only the content.
    player->setState(State::play);
    // tapAction opens the content and closeContent closes only that: afterwards the host has the
    // same player, still playing, and no stop has been posted.
    player->tapAction();
    clock.advance(310ms);
    EXPECT_EQ(bar->state(), PopupBar::State::open);
    closeContent();
    clock.advance(310ms);
    EXPECT_EQ(bar->state(), PopupBar::State::closed);
    EXPECT_EQ(host->player(), player);
    EXPECT_EQ(player->state(), State::play);
    EXPECT_EQ(stopCount, 0);
    player->closeAction();
}

TEST_F(PopupPlayerHostTest, ASecondAnalyzeStopsTheFirstPlayerBeforeReplacingIt)
{
    analyze(sessions[0]);
    QPointer<AudioPlayerViewController> first = host->player();
    first->setState(State::play);
    // Waits until the first file's decode and hand-over are done, so clearing the sender leaves
    // only messages sent by the replacement.
    waitForTheFilePlayer();
    sender.clear();

    analyze(sessions[1]);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(host->player(), nullptr);
    EXPECT_EQ(host->player()->session(), sessions[1]);
    const std::vector<std::string> receivers = sender.receivers();
    // The first player's stop sequence, then the second's set-up.
    ASSERT_GE(receivers.size(), 4u);
    // The first three receivers are the first player's stop sequence; the replacement still posts
    // no didStopAnalyzeSession, so stopCount stays 0.
    EXPECT_EQ(std::vector<std::string>(receivers.begin(), receivers.begin() + 3),
        std::vector<std::string>({ "stopAudioFileFromApp", "playheadAudioFileFromApp", "playAudioFileSpeedFromApp" }));
    EXPECT_EQ(stopCount, 0);
}

TEST_F(PopupPlayerHostTest, CloseDismissesTheBarAndThenPostsTheStopEvenWithoutTheBar)
{
    QList<int> heights;
    QObject::connect(bar, &PopupBar::visibleHeightChanged, [&](int height) { heights << height; });
    analyze(sessions[0]);
    host->player()->closeAction();
    // The stop is posted only once the bar's dismiss transition ends, so the count moves from 0 to
    // 1 only after the clock advances.
    EXPECT_EQ(stopCount, 0); // the bar is still going down
    clock.advance(310ms);
    EXPECT_EQ(stopCount, 1);
    EXPECT_EQ(bar->state(), PopupBar::State::hidden);
    // The room the strip of the recorder tab follows: up to 52, back to 0.
    ASSERT_FALSE(heights.isEmpty());
    EXPECT_EQ(*std::max_element(heights.begin(), heights.end()), 52);
    EXPECT_EQ(heights.last(), 0);

    analyze(sessions[1]);
    const std::function<void()> dismiss = host->player()->dismissPopup;
    // Deletes the window and the bar it owns; the dismissPopup copy taken beforehand still posts
    // the stop, bringing stopCount to 2.
    window.reset(); // the tab container is gone
    dismiss();
    EXPECT_EQ(stopCount, 2);
}

} // namespace
