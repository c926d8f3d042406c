#include "app/VeltoroAppDelegate.h"

#include "app/AppLifecycleService.h"
#include "app/DatabaseAlerts.h"
#include "app/MainWindow.h"
#include "app/SceneDelegate.h"
#include "app/SettingsSaveAlert.h"
#include "app/StorePrompts.h"
#include "app/TakeJournalAlert.h"
#include "audio/AudioFileDuration.h"
#include "audio/AudioService.h"
#include "audio/PatchSettings.h"
#include "audio/PdTempoFeed.h"
#include "audio/PreviewOutputDevice.h"
#include "audio/RecordService.h"
#include "metronome/MetronomeViewController.h"
#include "model/DatabaseService.h"
#include "model/EventService.h"
#include "model/MigrationService.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "model/TempoMarkings.h"
#include "platform/AnalyticsClient.h"
#include "platform/AudioFilePlayer.h"
#include "platform/LinkClients.h"
#include "platform/Log.h"
#include "platform/WindowScene.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/AlternateIcons.h"
#include "platform/gui/NavigationController.h"
#include "practice/PracticeTrackerService.h"
#include "practice/PracticeTrackerViewController.h"
#include "settings/SettingsMetronomeViewController.h"
#include "settings/SettingsToneGeneratorViewController.h"
#include "settings/SettingsTunerViewController.h"
#include "settings/SettingsViewController.h"
#include "tuner/TunerToneGeneratorViewController.h"
#include "ui/VeltoroThemeManager.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>

void VeltoroAppDelegate::LaunchSteps::configureCloudServices()
{
    // Analytics and error reports go to the log unless a provider is added.
    AnalyticsClient::shared();
}

void VeltoroAppDelegate::LaunchSteps::startAppEventsClient(const QVariantMap& launchOptions)
{
    AppEventsClient::current().start(launchOptions);
}

void VeltoroAppDelegate::LaunchSteps::delayDeepLinkInitialisation()
{
    DeepLinkClient::current().delayInitToCheckForSearchAds();
}

void VeltoroAppDelegate::LaunchSteps::startDeepLinkSession(const QVariantMap& launchOptions)
{
    DeepLinkClient::current().initSession(launchOptions, &VeltoroAppDelegate::deepLinkCallback);
}

void VeltoroAppDelegate::LaunchSteps::startLifecycleObservers() { AppLifecycleService::startObserving(); }

void VeltoroAppDelegate::LaunchSteps::recoverInterruptedRecordings() { RecordService::recoverInterruptedRecordings(); }

// New recordings are probed behind the window; the list fills in as their rows are stored.
void VeltoroAppDelegate::LaunchSteps::migrate() { MigrationService::migrateInBackground(audioFileDuration); }

void VeltoroAppDelegate::LaunchSteps::registerScreenObservers()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    static bool registered = false;
    if (!app || registered)
        return;
    registered = true;
    QObject::connect(app, &QGuiApplication::screenAdded, app, [] { handleScreenConnectNotification(); });
    QObject::connect(app, &QGuiApplication::screenRemoved, app, [] { handleScreenDisconnectNotification(); });
}

void VeltoroAppDelegate::LaunchSteps::setupPd()
{
    AudioService::sharedInstance().setupPd();
    // The previews of recordings (the session list, the session screen, the share screen's
    // movie) play through the tuner's own stream, wherever that plays.
    AudioFilePlayer::setDefaultDeviceFactory(&PreviewOutputDevice::make);
    // The metronome's tempo markings follow the tempi sent to the patch.
    static const PdTempoFeed tempoFeed;
    TempoMarkings::setTempoFeed(&tempoFeed);
}

void VeltoroAppDelegate::LaunchSteps::registerEventService()
{
    // Kept for the whole run.
    static const Disposable completedSessions = EventService::observeCompletedSessions();
}

void VeltoroAppDelegate::LaunchSteps::loadSettings()
{
    Settings& settings = Settings::shared();
    // The patch is open, so the values the store sends from here on reach it.
    settings.setPatch(&PatchSettings::shared());
    settings.load();
    settings.setupObservers();
    settings.importLegacySettings();
    // The metronome's first marking is the one of the stored tempo.
    TempoMarkings::setCurrentTempoSource([] { return Settings::shared().tempo; });
}

void VeltoroAppDelegate::LaunchSteps::setupTheme()
{
    VeltoroThemeManager().setup();
    // The icon chosen in the style settings is the windows' icon again.
    AlternateIcons::shared().applyStoredIcon();
}

void VeltoroAppDelegate::LaunchSteps::startPracticeTracker() { PracticeTrackerService::shared().launch(); }

void VeltoroAppDelegate::LaunchSteps::configureReviewPrompt() { StorePrompts::configureReviewPrompt(); }

void VeltoroAppDelegate::LaunchSteps::startUpdatePrompt() { StorePrompts::startUpdatePrompt(); }

bool VeltoroAppDelegate::launch(const QVariantMap& launchOptions)
{
    // A database that cannot be used at all ends the start with a message, not a crash.
    DatabaseAlerts::installStopHandler();
    // Copies and videos of an earlier run are not kept (unless another instance runs).
    Paths::claimTemporary();
    // The forms the tuner screen opens come from the settings screens.
    TunerToneGeneratorViewController::setTunerSettingsForm([] { return new SettingsTunerViewController; });
    TunerToneGeneratorViewController::setToneGeneratorSettingsForm(
        [] { return new SettingsToneGeneratorViewController; });
    // The metronome screen's settings button stays disabled until it has its form.
    MetronomeViewController::setSettingsForm([] { return new SettingsMetronomeViewController; });
    // The settings tab's "Practice" button opens the practice screen.
    SettingsViewController::setPracticeScreenOpener(
        [](NavigationController* navigation) { PracticeTrackerViewController::push(navigation); });
    // Settings that cannot be saved are told once, over the window.
    static const SettingsSaveAlert settingsSaveAlert(Settings::shared().defaults);
    // So is a take that a crash would leave unfinished because it could not be written down.
    static const TakeJournalAlert takeJournalAlert;
    LaunchSteps steps;
    return launch(steps, launchOptions);
}

bool VeltoroAppDelegate::launch(LaunchSteps& steps, const QVariantMap& launchOptions)
{
    steps.configureCloudServices();
    steps.startAppEventsClient(launchOptions);
    steps.delayDeepLinkInitialisation();
    steps.startDeepLinkSession(launchOptions);
    steps.startLifecycleObservers();
    steps.recoverInterruptedRecordings();
    steps.migrate();
    steps.registerScreenObservers();
    steps.setupPd();
    steps.registerEventService();
    steps.loadSettings();
    steps.setupTheme();
    steps.startPracticeTracker();
    steps.configureReviewPrompt();
    steps.startUpdatePrompt();
    return true;
}

void VeltoroAppDelegate::deepLinkCallback(const std::optional<QVariantMap>& parameters, const QString&)
{
    qCInfo(lcApp).noquote()
        << "deep link parameters:"
        << (parameters ? QString::fromUtf8(
                QJsonDocument(QJsonObject::fromVariantMap(*parameters)).toJson(QJsonDocument::Compact))
                       : QStringLiteral("none"));
    if (!parameters)
        return;
    const auto link = parameters->constFind(QStringLiteral("~referring_link"));
    if (link == parameters->constEnd() || link->typeId() != QMetaType::QString)
        return;
    AnalyticsClient::shared().setUserProperty(link->toString(), QStringLiteral("referring_link"));
}

void VeltoroAppDelegate::applicationDidBecomeActive(SceneDelegate& scene) { scene.sceneDidBecomeActive(); }

QString VeltoroAppDelegate::configurationForConnectingSceneSession()
{
    return QString::fromLatin1(WindowScene::configurationName);
}

void VeltoroAppDelegate::showAlertsIn(MainWindow& window)
{
    static QPointer<MainWindow> shownIn;
    shownIn = &window;
    static AlertControllerPresenter presenter([]() -> ViewController* {
        if (!shownIn)
            return nullptr;
        // A tab without a screen of its own yet shows it over the first tab's (the
        // presentation covers the whole window either way).
        if (auto* current = qobject_cast<ViewController*>(shownIn->screen(shownIn->tabs()->currentIndex())))
            return current;
        return qobject_cast<ViewController*>(shownIn->screen(0));
    });
    AlertPresenter::setCurrent(&presenter);
    // What the start found in the sessions database is told once, over the first window.
    DatabaseService& database = DatabaseService::shared();
    if (const std::optional<DatabaseService::Rebuild> rebuilt = database.takeRebuild())
        presenter.present(DatabaseAlerts::rebuiltAlert(*rebuilt));
    if (const std::optional<DatabaseService::RicherCopy> copy = database.takeRicherCopy())
        presenter.present(DatabaseAlerts::richerCopyAlert(*copy, database.databaseFile()));
    if (const std::optional<QString> readOnly = database.takeReadOnly())
        presenter.present(DatabaseAlerts::readOnlyAlert(*readOnly));
}
