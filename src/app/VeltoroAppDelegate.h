#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

class MainWindow;
class SceneDelegate;

// The application delegate: the launch sequence that brings every service up in its
// order (the patch is open before the settings are loaded, since loading sends values to
// it; the theme reads a loaded setting), the deep-link callback and the empty screen
// handlers.
//
// Main thread only.
class VeltoroAppDelegate {
public:
    // The launch's steps, in order. Each default runs the real service; tests record them.
    class LaunchSteps {
    public:
        virtual ~LaunchSteps() = default;
        virtual void configureCloudServices();
        virtual void startAppEventsClient(const QVariantMap& launchOptions);
        virtual void delayDeepLinkInitialisation();
        virtual void startDeepLinkSession(const QVariantMap& launchOptions);
        virtual void startLifecycleObservers();
        // Finishes a recording a crash left unfinished, so the scan registers it.
        virtual void recoverInterruptedRecordings();
        virtual void migrate();
        virtual void registerScreenObservers();
        virtual void setupPd();
        virtual void registerEventService();
        virtual void loadSettings();
        virtual void setupTheme();
        virtual void startPracticeTracker();
        virtual void configureReviewPrompt();
        virtual void startUpdatePrompt();
    };

    // application:didFinishLaunchingWithOptions: with the standard steps.
    static bool launch(const QVariantMap& launchOptions = {});
    static bool launch(LaunchSteps& steps, const QVariantMap& launchOptions = {});

    // The deep-link client's callback: logs the parameters and records the text under
    // "~referring_link" as the analytics user property "referring_link".
    static void deepLinkCallback(const std::optional<QVariantMap>& parameters, const QString& error);

    // applicationDidBecomeActive:: the device-appearance rule, applied through the
    // scene's one tab container (a second, never-shown one would build a second set of
    // screens and patch listeners).
    static void applicationDidBecomeActive(SceneDelegate& scene);

    // application:configurationForConnectingSceneSession:options:.
    static QString configurationForConnectingSceneSession();

    // Screens joining or leaving the desktop need nothing.
    static void handleScreenConnectNotification() { }
    static void handleScreenDisconnectNotification() { }

    // Once the window exists: alerts (the audio service's, the recorder's, the prompts')
    // show over the top-most screen of its current tab instead of only going to the log.
    static void showAlertsIn(MainWindow& window);
};
