// The recording hand-off of the main tab container: starting from the recorder tab,
// stopping with a click on it, and the new session's screen that opens afterwards.
#include "app/MainTabBarController.h"

#include "app/MainWindow.h"
#include "audio/PatchMessages.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/TopMostScreen.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsTestSupport.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Records like RecordService: a stop stores the session and calls the completion.
class FakeRecorder : public MainTabBarController::Recorder {
public:
    bool toggleRecording() override
    {
        ++toggles;
        if (recording) {
            recording = false;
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
    void setOnRecordComplete(std::function<void(const QString&)> handler) override { completion = std::move(handler); }

    bool startSucceeds = true;
    bool recording = false;
    int toggles = 0;
    QString storedId;
    std::function<void(const QString&)> completion;
};

} // namespace

class MainTabBarControllerTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        analytics_ = RecordingAnalyticsProvider::install();
        sender_.install();
        window_ = std::make_unique<MainWindow>();
        tabBar()->setRecorder(&recorder_);
        tabBar()->setSessionStore(store_.get());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override
    {
        window_.reset();
        SessionsLibraryTest::TearDown();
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

    SessionViewController* presentedSession() const
    {
        // Presented in a navigation screen of its own on the selected tab's screen.
        auto* screen = qobject_cast<SessionViewController*>(topMostScreen(window_.get()));
        if (!screen || NavigationController::of(screen) != screen->parentWidget()
            || !NavigationController::of(screen)->presentingViewController())
            return nullptr;
        return screen;
    }

    std::shared_ptr<RecordingAnalyticsProvider> analytics_;
    RecordingPdSender sender_;
    FakeRecorder recorder_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainTabBarControllerTest, StartingARecordingReturnsToTheToolUsedLast)
{
    struct Case {
        const char* name;
        std::vector<int> selections;
        int expectedTab;
    };
    const Case cases[] = {
        { "fresh start", {}, MainTabBarController::tunerTab },
        { "metronome last", { 1 }, MainTabBarController::metronomeTab },
        { "settings after the metronome", { 1, 3 }, MainTabBarController::metronomeTab },
        { "tuner after the metronome", { 1, 0, 3 }, MainTabBarController::tunerTab },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_ = std::make_unique<MainWindow>();
        tabBar()->setRecorder(&recorder_);
        tabBar()->setSessionStore(store_.get());
        window_->show();
        recorder_ = FakeRecorder {};
        sender_.clear();
        analytics_->clear();
        for (int tab : c.selections)
            tabBar()->setSelectedIndex(tab);
        tabBar()->setSelectedIndex(MainTabBarController::recorderTab);

        tabBar()->startRecording();

        EXPECT_EQ(tabBar()->selectedIndex(), c.expectedTab);
        EXPECT_EQ(buttonEvents("Start Session"), 1);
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

    clickTab(MainTabBarController::recorderTab);

    EXPECT_FALSE(recorder_.recording);
    EXPECT_EQ(buttonEvents("Stop Session"), 1);
    EXPECT_EQ(tabBar()->selectedIndex(), MainTabBarController::metronomeTab);
    SessionViewController* opened = presentedSession();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->session()->id, "RECORDED");
    EXPECT_TRUE(opened->recordAgain());
    EXPECT_FALSE(opened->isPopup());
    EXPECT_EQ(NavigationController::of(opened)->presentingViewController(), tabBar()->selectedScreen());
}

TEST_F(MainTabBarControllerTest, ASessionThatWasNotStoredOpensNothing)
{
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->isAppeared(); }, 2000));

    opened->recordAgainAction();
    EXPECT_EQ(recorder_.toggles, 2); // not before the dismissal ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder_.toggles == 3; }, 2000));
    EXPECT_TRUE(recorder_.recording);
    EXPECT_EQ(buttonEvents("Start Session"), 2);
}
