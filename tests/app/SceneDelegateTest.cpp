// The scene's start: onboarding or the main tabs by the stored flag, the microphone step
// exactly once, and requests acted on only once the main tabs show (a quick action met
// while onboarding shows is dropped).
#include "app/SceneDelegate.h"

#include "app/AppLifecycleService.h"
#include "app/MainTabBarController.h"
#include "app/MainWindow.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/RecordPermission.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SceneDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        Settings::shared().bHasBeenOnboarded = false;
        Settings::shared().defaults.remove(SettingsKey::bHasBeenOnboarded);
    }
    void TearDown() override { SceneDelegate::setOnboardingFactory({}); }

    SceneDelegate::Handlers recordingHandlers()
    {
        SceneDelegate::Handlers handlers;
        handlers.microphoneStep = [this] { log << "microphone"; };
        handlers.handleShortcutItem = [this](const ShortcutItem& item) {
            log << "shortcut " + item.type;
            return item.type.startsWith("UIApplicationShortcutType");
        };
        handlers.handleUserActivity
            = [this](const UserActivity& activity) { log << "activity " + activity.intentClassName; };
        handlers.importFile = [this](const QUrl& url) { log << "import " + QFileInfo(url.toLocalFile()).fileName(); };
        handlers.resumeAudio = [this] { log << "audio"; };
        return handlers;
    }
    // Onboarding screens that hand their delegate to the test.
    void useOnboardingScreens()
    {
        SceneDelegate::setOnboardingFactory([this](OnboardingViewControllerDelegate& delegate) {
            onboardingDelegate = &delegate;
            return new QWidget;
        });
    }
    QStringList take() { return std::exchange(log, {}); }

    QTemporaryDir folder;
    QString file = folder.filePath("take.wav");
    QStringList log;
    OnboardingViewControllerDelegate* onboardingDelegate = nullptr;
    // What `veltoro --action metronome --intent concert-a take.wav` connects with.
    WindowScene scene { { ShortcutItem { "UIApplicationShortcutTypeMetronome" },
        UserActivity { "PlayConcertAIntent", std::nullopt }, OpenURLContext { QUrl::fromLocalFile(file) } } };
};

TEST_F(SceneDelegateTest, AnOnboardedUserGetsTheMainTabsThenTheStartsRequests)
{
    Settings::shared().bHasBeenOnboarded = true;
    useOnboardingScreens();
    SceneDelegate delegate(Settings::shared(), recordingHandlers());
    delegate.sceneWillConnect(scene);

    EXPECT_EQ(onboardingDelegate, nullptr) << "onboarding shown to an onboarded user";
    ASSERT_NE(delegate.window(), nullptr);
    EXPECT_TRUE(delegate.window()->isVisible());
    EXPECT_TRUE(delegate.isShowingMainTabs());
    EXPECT_EQ(delegate.window()->centralWidget(), delegate.mainTabBarViewController());
    EXPECT_EQ(delegate.lastTransitionDuration(), 0.0);
    EXPECT_EQ(take(),
        QStringList({ "microphone", "shortcut UIApplicationShortcutTypeMetronome", "activity PlayConcertAIntent",
            "import take.wav" }));

    // Later starts' requests go through at once; an unknown quick action reports false.
    EXPECT_TRUE(scene.deliver(OpenURLContext { QUrl::fromLocalFile(file) }));
    EXPECT_FALSE(scene.deliver(ShortcutItem { "Piano" }));
    EXPECT_EQ(take(), QStringList({ "import take.wav", "shortcut Piano" }));
}

TEST_F(SceneDelegateTest, OnboardingHoldsTheRequestsAndTheMicrophoneUntilItCompletes)
{
    useOnboardingScreens();
    SceneDelegate delegate(Settings::shared(), recordingHandlers());
    delegate.sceneWillConnect(scene);

    ASSERT_NE(onboardingDelegate, nullptr);
    EXPECT_EQ(delegate.window()->centralWidget(), delegate.onboardingRoot());
    EXPECT_TRUE(delegate.window()->isVisible());
    EXPECT_FALSE(delegate.isShowingMainTabs());
    // Requests of later starts wait as well; a quick action is dropped and reports false.
    EXPECT_FALSE(scene.deliver(ShortcutItem { "UIApplicationShortcutTypeTuner" }));
    scene.deliver(UserActivity { "PlayConcertFIntent", std::nullopt });
    EXPECT_TRUE(take().isEmpty()) << "acted on before onboarding completed";

    onboardingDelegate->onboardingDidComplete();
    EXPECT_TRUE(Settings::shared().bHasBeenOnboarded);
    EXPECT_EQ(Settings::shared().defaults.boolean(SettingsKey::bHasBeenOnboarded), true);
    EXPECT_TRUE(delegate.isShowingMainTabs());
    EXPECT_EQ(delegate.window()->centralWidget(), delegate.mainTabBarViewController());
    EXPECT_EQ(delegate.lastTransitionDuration(), 0.3);
    EXPECT_EQ(take(),
        QStringList({ "microphone", "activity PlayConcertAIntent", "import take.wav", "activity PlayConcertFIntent" }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(delegate.onboardingRoot(), nullptr) << "the onboarding screens outlived onboarding";
}

TEST_F(SceneDelegateTest, WithoutOnboardingScreensAFirstStartGoesStraightToTheTabs)
{
    SceneDelegate delegate(Settings::shared(), recordingHandlers());
    delegate.sceneWillConnect(scene);
    EXPECT_TRUE(delegate.isShowingMainTabs());
    EXPECT_TRUE(Settings::shared().bHasBeenOnboarded);
    EXPECT_EQ(take(), QStringList({ "microphone", "activity PlayConcertAIntent", "import take.wav" }));
}

class FakeRecordPermission : public RecordPermission {
public:
    FakeRecordPermission() { RecordPermission::setCurrent(this); }
    ~FakeRecordPermission() override { RecordPermission::setCurrent(nullptr); }
    State recordPermission() const override { return state; }
    void requestRecordPermission(std::function<void(bool)> answer) override
    {
        ++requests;
        pending = std::move(answer);
    }
    State state = State::granted;
    int requests = 0;
    std::function<void(bool)> pending;
};

// A later start's request finds the window minimised (audio stopped with it): the
// window comes back as it was before, maximised included, and audio starts again.
TEST_F(SceneDelegateTest, ARequestFromAnotherStartBringsTheWindowForwardWithItsSound)
{
    Settings::shared().bHasBeenOnboarded = true;
    SceneDelegate delegate(Settings::shared(), recordingHandlers());
    delegate.sceneWillConnect(scene);
    take();
    MainWindow* window = delegate.window();
    window->setWindowState(Qt::WindowMaximized);
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());

    delegate.setActivationToken("token-of-the-later-start");
    delegate.bringWindowForward();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(take(), QStringList({ "audio" }));
    // The token was for that one request (and only a Wayland desktop reads it).
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
}

TEST(MicrophoneStep, ThePermissionAndTheSettingDecideInput)
{
    using State = RecordPermission::State;
    // The cases turn the shared input setting on and off: later tests find it as it was.
    const bool audioInBefore = Settings::shared().bAudioIn.value();
    const auto restore = qScopeGuard([audioInBefore] { Settings::shared().bAudioIn.setValue(audioInBefore); });
    const struct {
        const char* name;
        State permission;
        bool audioIn;
        std::optional<bool> answer; // for a permission not yet determined
        bool input;
    } cases[] = {
        { "denied", State::denied, true, std::nullopt, false },
        { "granted, input on", State::granted, true, std::nullopt, true },
        { "granted, input off", State::granted, false, std::nullopt, false },
        { "asked and refused", State::undetermined, true, false, false },
        { "asked and granted", State::undetermined, true, true, true },
        { "asked and granted, input off", State::undetermined, false, true, false },
    };
    const bool audioIn = Settings::shared().bAudioIn.value();
    for (const auto& c : cases) {
        FakeRecordPermission permission;
        permission.state = c.permission;
        std::vector<bool> setUps;
        AppLifecycleService::Services services;
        services.setupAudioController = [&setUps](bool enableInput) { setUps.push_back(enableInput); };
        AppLifecycleService::setServicesForTesting(services);
        Settings::shared().bAudioIn.setValue(c.audioIn);

        AppLifecycleService::requestMicrophonePermission();
        QCoreApplication::processEvents();
        if (c.answer) {
            EXPECT_EQ(permission.requests, 1) << c.name;
            EXPECT_TRUE(setUps.empty()) << c.name << ": set up before the answer";
            ASSERT_TRUE(permission.pending) << c.name;
            permission.pending(*c.answer);
            QCoreApplication::processEvents();
        } else {
            EXPECT_EQ(permission.requests, 0) << c.name;
        }
        EXPECT_EQ(setUps, std::vector<bool> { c.input }) << c.name;
        // The decision is written back, so a refusal turns the setting off.
        EXPECT_EQ(Settings::shared().bAudioIn.value(), c.input) << c.name;
        AppLifecycleService::setServicesForTesting({});
    }
    // The musician's input choice of the process is as it was.
    Settings::shared().bAudioIn.setValue(audioIn);
}

} // namespace
