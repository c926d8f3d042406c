// The share-video screen: the movie playing at once, the embedded share sheet and its
// event, the story button and its hand-off; and screenshots of the share screens and sheets
// in both themes.
#include "sessions/ShareVideoControllers.h"

#include "SessionsTestSupport.h"
#include "model/VeltoroAnalytics.h"
#include "platform/AudioFilePlayer.h"
#include "platform/StoryShareTarget.h"
#include "platform/UserDefaults.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/ShareSheet.h"
#include "platform/gui/VideoPlayerView.h"
#include "sessions/SessionSharing.h"
#include "sessions/SessionViewController.h"
#include "support/LogCapture.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/WavFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Records the hand-off instead of making it.
class FakeStoryTarget : public StoryShareTarget {
public:
    // Registering in the constructor and clearing in the destructor ties the current target to
    // this object's scope, so only a test that declares one has a target.
    FakeStoryTarget() { StoryShareTarget::setCurrent(this); }
    ~FakeStoryTarget() override { StoryShareTarget::setCurrent(nullptr); }
    // Always answers true, so whether a target is registered is the only thing that varies between
    // tests.
    bool canOpen() const override { return true; }
    // Each hand-off is appended, so a test can count them and read the fields of each story.
    void share(const Story& story) override { stories.push_back(story); }
    std::vector<Story> stories;
};

// Makes one short movie for the whole suite; each test gets a window hosting a ViewController
// whose transitions, and the presented player, run on a VirtualScheduler that only moves when the
// test advances it.
class ShareVideoScreenTest : public SessionsLibraryTest {
protected:
    static void SetUpTestSuite()
    {
        // The folder lives on the heap for the whole suite and is deleted in TearDownTestSuite,
        // which removes the movie and any copy saved into the folder.
        folder = new QTemporaryDir;
        movie = folder->path() + "/8C1F2A44-clip.mov";
        // ffmpeg makes a 2-second, 240x240, 30 fps test pattern with a 440 Hz sine tone, as H.264
        // video with AAC audio; -shortest ends the file with the shorter stream.
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
            { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=240x240:rate=30:duration=2", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                movie });
        // After a 60-second timeout or a nonzero exit the path is emptied instead of failing here,
        // so each test's SetUp fails with a readable message.
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            movie.clear();
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        // An assertion failing in SetUp keeps the test body from running on a missing movie.
        ASSERT_FALSE(movie.isEmpty()) << "ffmpeg could not make the movie";
        // No output device: the picture keeps time by the clock.
        AudioFilePlayer::setDefaultDeviceFactory(
            [](const AudioStreamDescription&) { return std::unique_ptr<AudioDevice>(); });
        // Installed per test, so events holds only what this test logged; the tests that expect no
        // events rely on it.
        analytics = RecordingAnalyticsProvider::install();
        window = std::make_unique<QMainWindow>();
        window->resize(390, 844);
        // The main window takes ownership of its central widget, so resetting the window in
        // TearDown deletes host and what it presents.
        host = new ViewController;
        host->setTransitionScheduler(clock);
        window->setCentralWidget(host);
        window->show();
        // The host's appearance transition is completed by hand before any test presents a screen
        // on it.
        host->beginAppearanceTransition(true, false);
        host->endAppearanceTransition();
    }
    void TearDown() override
    {
        // The window goes first, so the screens and the player are destroyed before the fakes and
        // settings they use are reset.
        window.reset();
        ShareSheet::setSaveLocationChooserForTesting({});
        AudioFilePlayer::setDefaultDeviceFactory({});
        // Clears the content URL the story test stores, so it does not carry into later tests.
        UserDefaults::standard().setString(StoryShareTarget::contentURLKey, QString());
        // The screenshot test switches themes; every test ends on the light one.
        ThemeManager::shared().loadTheme("OriginalLight");
        SessionsLibraryTest::TearDown();
    }

    // The player gets the test clock before the screen is presented, so playback, which starts at
    // once, keeps time by that clock; presentation is not animated.
    ShareVideoControllers* present(const QString& path)
    {
        auto* screen = new ShareVideoControllers(path);
        screen->playerViewController()->setScheduler(clock);
        screen->setTransitionScheduler(clock);
        host->present(screen, PresentationStyle::fullWindow(), false);
        return screen;
    }
    // Lets the clock and the decoding thread run until the picture belongs to `time`.
    bool playUntil(VideoPlayerView* player, double time)
    {
        // The decoding thread runs in real time, so the loop is bounded by 60 s of wall time: each
        // pass delivers queued events, checks the frame, then moves the clock one refresh
        // interval.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QApplication::processEvents();
            // Frames at 30 fps are about 0.033 s apart, so a 0.02 s tolerance accepts the frame
            // nearest below the target: for 0.4, frames at 0.38 or later pass.
            if (player->currentFrameTime() >= time - 0.02)
                return true;
            clock.advance(std::chrono::milliseconds(VideoPlayerView::refreshMilliseconds));
        }
        // Callers assert on this, so a picture that never arrives fails the test instead of
        // hanging it.
        return false;
    }
    static QString screenshotPath(const QString& name)
    {
        // The output folder comes from the build; mkpath makes its sessions subfolder on first
        // use.
        const QString path = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/sessions";
        QDir().mkpath(path);
        return path + '/' + name + ".png";
    }

    // Shared by every test in the suite; folder stays null until SetUpTestSuite runs.
    static inline QTemporaryDir* folder = nullptr;
    static inline QString movie;
    // Declared before window, so in member destruction the clock outlives anything scheduled on
    // it.
    VirtualScheduler clock;
    std::unique_ptr<QMainWindow> window;
    ViewController* host = nullptr;
    std::shared_ptr<RecordingAnalyticsProvider> analytics;
};

TEST_F(ShareVideoScreenTest, TheMoviePlaysAtOnceBesideTheEmbeddedSheet)
{
    // The sheet must hold exactly one item, the movie's path, and sit embedded in its container
    // beside the player.
    ShareVideoControllers* screen = present(movie);
    VideoPlayerView* player = screen->playerViewController();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(screen->videoContainerView()->isAncestorOf(player));
    ASSERT_NE(screen->activityViewController(), nullptr);
    EXPECT_TRUE(screen->activityVCContainerView()->isAncestorOf(screen->activityViewController()));
    EXPECT_TRUE(screen->activityViewController()->isEmbedded());
    ASSERT_EQ(screen->activityViewController()->items().size(), 1u);
    EXPECT_EQ(screen->activityViewController()->items()[0].value, movie);

    // The frame at 0 is kept so a later frame can be compared with it: both the time and the
    // picture must move.
    ASSERT_TRUE(playUntil(player, 0.0));
    const QImage first = player->currentFrame();
    ASSERT_TRUE(playUntil(player, 0.4));
    EXPECT_GT(player->currentTime(), 0.3) << "the position moves on the clock";
    EXPECT_NE(player->currentFrame(), first) << "and the painted frame with it";
    // Presenting this screen must log no page view.
    for (const auto& event : analytics->events)
        EXPECT_NE(event.name, "page_viewed") << "no page view";

    // "Done" closes it.
    screen->closeButton()->click();
    // The dismissal runs as a transition on the clock, so a second is advanced before checking.
    clock.advance(1s);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(ShareVideoScreenTest, CompletingTheEmbeddedSheetLogsTheMoviesName)
{
    ShareVideoControllers* screen = present(movie);
    ShareSheet::setSaveLocationChooserForTesting([](QWidget*, const QString&) { return QString(); });
    screen->activityViewController()->performActivity(ShareSheet::saveCopyActivityType);
    EXPECT_TRUE(analytics->events.empty()) << "a cancelled save completes nothing";

    // The copy goes into the suite's folder, so it is removed with it.
    const QString saved = folder->path() + "/saved.mov";
    ShareSheet::setSaveLocationChooserForTesting([&](QWidget*, const QString&) { return saved; });
    screen->activityViewController()->performActivity(ShareSheet::saveCopyActivityType);
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, "shared_session");
    // The logged name is the file's name only, not its full path.
    EXPECT_EQ(analytics->events[0].parameters.value("name").toString(), "8C1F2A44-clip.mov");
    EXPECT_EQ(analytics->events[0].parameters.value("channel").toString(), ShareSheet::saveCopyActivityType);
    EXPECT_TRUE(QFileInfo::exists(saved));
}

TEST_F(ShareVideoScreenTest, WithoutAStoryTargetTheButtonIsHiddenAndATapOnlyPrints)
{
    ShareVideoControllers* screen = present(movie);
    // No FakeStoryTarget exists in this test, so the button stays hidden.
    EXPECT_FALSE(screen->instagramStoryButton()->isVisible());
    LogCapture log;
    // Called directly, since the hidden button cannot be clicked.
    screen->shareInstagramStoryAction();
    EXPECT_TRUE(log.containsText("User doesn't have instagram on their device."));
    EXPECT_TRUE(analytics->events.empty());
}

TEST_F(ShareVideoScreenTest, TheStoryButtonHandsTheMovieToTheTarget)
{
    FakeStoryTarget target;
    // Stored before presenting; the story must carry it as its content URL.
    UserDefaults::standard().setString(StoryShareTarget::contentURLKey, "https://example.org/veltoro");
    ShareVideoControllers* screen = present(movie);
    ASSERT_TRUE(screen->instagramStoryButton()->isVisible());
    // Text put on the clipboard first shows whether the hand-off writes to it.
    QGuiApplication::clipboard()->setText("before");
    // Taken just before the click; the expiry must lie about 300 s later, the 2 s slack covering
    // time spent in between.
    const QDateTime tapped = QDateTime::currentDateTimeUtc();
    screen->instagramStoryButton()->click();
    ASSERT_EQ(target.stories.size(), 1u);
    const StoryShareTarget::Story& story = target.stories[0];
    EXPECT_EQ(story.moviePath, movie);
    EXPECT_EQ(story.backgroundTopColor, "#000000");
    EXPECT_EQ(story.backgroundBottomColor, "#000000");
    EXPECT_EQ(story.contentURL, "https://example.org/veltoro");
    EXPECT_NEAR(double(tapped.secsTo(story.expiry)), 300.0, 2.0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "never through the clipboard";
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasUrls());
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].parameters.value("button_name").toString(), "Share Instagram Story");
    EXPECT_EQ(analytics->events[0].parameters.value("page_name").toString(), "Share Session");

    // A movie that cannot be read: printed, nothing handed over, nothing logged.
    ShareVideoControllers unreadable(folder->path() + "/gone.mov");
    LogCapture log;
    unreadable.shareInstagramStoryAction();
    EXPECT_TRUE(log.containsText("video data unable to share"));
    EXPECT_EQ(target.stories.size(), 1u);
    EXPECT_EQ(analytics->events.size(), 1u);
}

TEST_F(ShareVideoScreenTest, ScreenshotsOfTheShareScreensInBothThemes)
{
    // Each theme's name gives the suffix of the picture files and of the session's id and name, so
    // the two passes do not collide in the store.
    for (const QString theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        const QString suffix = theme == "OriginalLight" ? "light" : "dark";

        // The share-video screen with its sheet, the movie a little way in.
        ShareVideoControllers* screen = present(movie);
        ASSERT_TRUE(playUntil(screen->playerViewController(), 0.5));
        QApplication::processEvents();
        ASSERT_TRUE(window->grab().save(screenshotPath("share-video-" + suffix)));
        host->dismiss(false);

        // The share sheet, and the original-or-compressed choice, over the session screen.
        Session stored;
        stored.id = "partita-" + suffix;
        stored.setFilename("Bach Partita " + suffix + ".wav");
        stored.type = "wav";
        SessionData data;
        data.id = stored.id + "-data";
        data.percentInTune = 84;
        stored.data = data;
        // The session needs a real file at its path before it can be shared.
        writeSilentWav(stored.filePath(), 8000, 1, 8000);
        const SessionRef session = store_->add(stored);
        auto* sessionScreen = new SessionViewController(session, false, false);
        sessionScreen->setTransitionScheduler(clock);
        sessionScreen->sharing().setScheduler(clock);
        host->present(sessionScreen, PresentationStyle::fullWindow(), false);
        clock.advance(1ms);
        sessionScreen->shareFile(session->filePath(), false);
        // A second on the clock lets the sheet's presentation finish before it is checked and
        // grabbed.
        clock.advance(1s);
        ASSERT_NE(qobject_cast<ShareSheet*>(sessionScreen->presentedViewController()), nullptr);
        ASSERT_TRUE(window->grab().save(screenshotPath("share-sheet-" + suffix)));
        sessionScreen->dismiss(false);
        // After the sheet is dismissed, this shows the action sheet offering the original or a
        // compressed file.
        sessionScreen->shareRecordingFile(session);
        clock.advance(1s);
        ASSERT_NE(qobject_cast<ActionSheet*>(sessionScreen->presentedViewController()), nullptr);
        ASSERT_TRUE(window->grab().save(screenshotPath("share-original-or-compressed-" + suffix)));
        host->dismiss(false);
        // Objects queued with deleteLater are destroyed here, before the next theme's pass builds
        // new screens.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
