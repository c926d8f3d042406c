#pragma once

#include "app/OnboardingViewControllerDelegate.h"
#include "platform/WindowScene.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class MainTabBarController;
class MainWindow;
class QWidget;
class Settings;

// The window scene's delegate: owns the main window, sets its root (onboarding, or the
// main tabs once onboarding is done), runs the microphone step, and routes quick actions,
// voice requests and opened files to ShortCutService.
//
// Voice requests and files of this start's own command line, and every request arriving
// while onboarding shows, wait until the main tabs are shown; a quick action met while
// onboarding shows is ignored.
//
// Main thread only.
class SceneDelegate : public QObject, public WindowSceneDelegate, public OnboardingViewControllerDelegate {
    Q_OBJECT
public:
    // Makes the onboarding screen, which calls the delegate's onboardingDidComplete() when
    // its last page is left. Without one, onboarding completes as soon as it starts.
    using OnboardingFactory = std::function<QWidget*(OnboardingViewControllerDelegate& delegate)>;
    static void setOnboardingFactory(OnboardingFactory factory);

    // The cross-dissolves that bring the main tabs in, in seconds.
    static constexpr double connectTransitionDuration = 0.0;
    static constexpr double onboardingTransitionDuration = 0.3;

    // Where the scene's work goes; an empty member takes the real one
    // (AppLifecycleService::requestMicrophonePermission, ShortCutService).
    struct Handlers {
        std::function<void()> microphoneStep;
        // Audio on again, as a return to the window (AppLifecycleService::resumeAudio).
        std::function<void()> resumeAudio;
        std::function<bool(const ShortcutItem&)> handleShortcutItem;
        std::function<void(const UserActivity&)> handleUserActivity;
        std::function<void(const QUrl&)> importFile;
    };

    explicit SceneDelegate(Settings& settings, Handlers handlers = {});
    ~SceneDelegate() override;

    // scene:willConnectToSession:options:: the window, its root, the microphone step for
    // an onboarded user, and a quick action among the connection options.
    void sceneWillConnect(WindowScene& scene);
    // Applies the device-appearance rule through the main tabs.
    void sceneDidBecomeActive();

    void performActionForShortcutItem(const ShortcutItem& item, const std::function<void(bool)>& completion) override;
    void continueUserActivity(const UserActivity& activity) override;
    void openURLContexts(const std::vector<OpenURLContext>& contexts) override;

    void onboardingDidComplete() override;

    // A request from another start (a quick action, a voice request, an opened file, or
    // just a start): the window comes out of the minimised state, is raised and asks to
    // be activated (with the desktop's activation token of that start, when it passed
    // one), and audio starts again as when the musician returns to it.
    void bringWindowForward();
    // The activation token a later start passed; used by the next bringWindowForward.
    void setActivationToken(const QString& token) { activationToken_ = token; }

    MainWindow* window() const;
    WindowScene* windowScene() const { return windowScene_; }
    // The root while onboarding shows (nullptr otherwise).
    QWidget* onboardingRoot() const;
    bool isShowingMainTabs() const { return mainTabsShown_; }
    // The main tab bar (the window's tab container), the target of every request; none
    // before the scene connects.
    MainTabBarController* mainTabBarViewController() const;
    // The duration of the last cross-dissolve to the main tabs, or -1 before any.
    double lastTransitionDuration() const { return lastTransitionDuration_; }

    // Toggles the preferred display of the scene's own split view between primary-hidden
    // and all-visible; no control sends it.
    void settingsActionWithSender(QObject* sender);
    bool isSplitPrimaryHidden() const { return splitPrimaryHidden_; }

signals:
    // The window exists and is about to be shown for the first time.
    void windowCreated(MainWindow* window);

private:
    void showMainTabs(double duration);
    void deliverWaiting();
    void deliverNow(const SceneRequest& request);

    Settings& settings_;
    Handlers handlers_;
    std::unique_ptr<MainWindow> window_;
    WindowScene* windowScene_ = nullptr;
    QPointer<QWidget> tabs_;
    QPointer<QWidget> onboarding_;
    bool mainTabsShown_ = false;
    double lastTransitionDuration_ = -1;
    std::vector<SceneRequest> waiting_;
    QString activationToken_;
    bool splitPrimaryHidden_ = false;
};
