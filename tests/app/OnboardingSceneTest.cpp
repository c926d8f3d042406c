// Onboarding through the scene: a first start shows it without the microphone step; leaving
// its last page stores the flag, runs the step once and makes the main tabs the root; the
// next start shows the tabs at once.
#include "OnboardingTestSupport.h"
#include "app/MainTabBarController.h"
#include "app/MainWindow.h"
#include "app/OnboardingCompleteViewController.h"
#include "app/OnboardingWelcomeViewController.h"
#include "app/RaisedButton.h"
#include "app/SceneDelegate.h"
#include "model/SettingsKey.h"
#include "platform/WindowScene.h"

#include <QCoreApplication>
#include <QTest>

namespace {

using Destination = OnboardingNavigator::Destination;

// Fixture that has the scene delegate build onboarding through OnboardingNavigator::start and
// counts how often the handlers it passes in run the microphone step.
class OnboardingSceneTest : public OnboardingTest {
protected:
    void SetUp() override
    {
        OnboardingTest::SetUp();
        // Set after the base SetUp so each SceneDelegate built in a test uses it; TearDown resets
        // the static factory to an empty function before the base teardown, so it does not outlive
        // the fixture.
        SceneDelegate::setOnboardingFactory(
            [](OnboardingViewControllerDelegate& scene) -> QWidget* { return OnboardingNavigator::start(&scene); });
    }
    void TearDown() override
    {
        SceneDelegate::setOnboardingFactory({});
        OnboardingTest::TearDown();
    }

    SceneDelegate::Handlers handlers()
    {
        SceneDelegate::Handlers handlers;
        // Captures this, so every SceneDelegate built from these handlers adds to one counter; the
        // test expects it at 1 after the first start and at 2 after the second.
        handlers.microphoneStep = [this] { ++microphoneSteps; };
        return handlers;
    }

    int tunerPageViews() const
    {
        int views = 0;
        for (const RecordingAnalyticsProvider::Event& event : analytics->events)
            views += event.name == "page_viewed" && event.parameters.value("page_name") == "Tuner";
        return views;
    }

    int microphoneSteps = 0;
};

TEST_F(OnboardingSceneTest, FirstStartOnboardsThenTheTabsTakeOverAndStayForTheNextStart)
{
    Settings& settings = Settings::shared();
    // Both the in-memory flag and the stored default are cleared, so the first start treats the
    // user as not onboarded.
    settings.bHasBeenOnboarded = false;
    settings.defaults.set(SettingsKey::bHasBeenOnboarded, false);
    {
        WindowScene scene;
        SceneDelegate sceneDelegate(settings, handlers());
        sceneDelegate.sceneWillConnect(scene);
        // Held in a QPointer so that the later EXPECT_FALSE(root) can tell whether the onboarding
        // root has been deleted.
        QPointer<NavigationController> root = qobject_cast<NavigationController*>(sceneDelegate.onboardingRoot());
        ASSERT_TRUE(root);
        EXPECT_EQ(sceneDelegate.window()->centralWidget(), root.data());
        EXPECT_TRUE(sceneDelegate.window()->isVisible());
        auto* welcome = qobject_cast<OnboardingWelcomeViewController*>(root->topViewController());
        ASSERT_TRUE(welcome);
        EXPECT_TRUE(welcome->isAppeared()) << "the first page shows with the window";
        EXPECT_EQ(welcome->navigator->delegate(), &sceneDelegate);
        EXPECT_EQ(microphoneSteps, 0) << "no microphone request before onboarding is done";
        EXPECT_FALSE(sceneDelegate.isShowingMainTabs());
        EXPECT_EQ(tunerPageViews(), 0) << "the tuner is not on screen behind onboarding";
        EXPECT_FALSE(sceneDelegate.mainTabBarViewController()->isAppeared());

        // Jumps to the last page without animation, so the click below lands on the complete
        // page's button.
        welcome->navigator->navigate(Destination::complete, false);
        auto* complete = qobject_cast<OnboardingCompleteViewController*>(root->topViewController());
        ASSERT_TRUE(complete);
        QTest::mouseClick(complete->letsGoButton, Qt::LeftButton);

        EXPECT_EQ(microphoneSteps, 1);
        EXPECT_TRUE(settings.bHasBeenOnboarded);
        EXPECT_EQ(settings.defaults.value<bool>(SettingsKey::bHasBeenOnboarded), true);
        EXPECT_TRUE(sceneDelegate.isShowingMainTabs());
        EXPECT_EQ(
            sceneDelegate.window()->centralWidget(), static_cast<QWidget*>(sceneDelegate.mainTabBarViewController()));
        // The change from onboarding to the tabs is animated; the second start below reports 0.0
        // because the tabs are set at once.
        EXPECT_DOUBLE_EQ(sceneDelegate.lastTransitionDuration(), 0.3);
        EXPECT_TRUE(sceneDelegate.mainTabBarViewController()->isAppeared());
        EXPECT_EQ(tunerPageViews(), 1) << "logged when the tuner shows";
        // The onboarding goes once the click has been handled, navigator included.
        std::weak_ptr<OnboardingNavigator> navigator = complete->navigator;
        // The onboarding is only released through deferred deletion, so flushing DeferredDelete
        // events is what nulls the QPointer and expires the weak_ptr; the step count staying at 1
        // shows that this release does not run the step again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(root);
        EXPECT_TRUE(navigator.expired());
        EXPECT_EQ(microphoneSteps, 1);
    }
    {
        WindowScene scene;
        // Same shared Settings, now holding the onboarded flag, so this start skips onboarding and
        // runs the microphone step at once.
        SceneDelegate sceneDelegate(settings, handlers());
        sceneDelegate.sceneWillConnect(scene);
        EXPECT_FALSE(sceneDelegate.onboardingRoot());
        EXPECT_TRUE(sceneDelegate.isShowingMainTabs());
        EXPECT_EQ(
            sceneDelegate.window()->centralWidget(), static_cast<QWidget*>(sceneDelegate.mainTabBarViewController()));
        EXPECT_DOUBLE_EQ(sceneDelegate.lastTransitionDuration(), 0.0);
        EXPECT_EQ(microphoneSteps, 2);
        EXPECT_EQ(tunerPageViews(), 2) << "the next start shows the tuner with the window";
    }
}

} // namespace
