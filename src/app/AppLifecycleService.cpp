/*
 * Links the platform's lifecycle events to the audio engine. postNotifications re-posts the
 * ApplicationEvents signals as named notifications, and startObserving subscribes once to three of
 * them. On resign, audio stops if the tone generator, metronome and recorder are all off. On
 * entering the foreground, the store check runs; on activation, open counters are updated and
 * audio restarts on a later turn of the loop. Audio, state and clock calls go through services(),
 * which holds optional replacements set by setServicesForTesting; an empty member falls back to
 * the shared singleton.
 */
#include "app/AppLifecycleService.h"

#include "app/AudioDeviceLossAlert.h"
#include "app/LowSampleRateAlert.h"
#include "app/StorePrompts.h"
#include "audio/AudioService.h"
#include "audio/MetronomeManager.h"
#include "audio/ToneGeneratorService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/LinkClients.h"
#include "platform/LocalCalendar.h"
#include "platform/Log.h"
#include "platform/MainScheduler.h"
#include "platform/RecordPermission.h"
#include "platform/WallClock.h"
#include "platform/gui/ApplicationEvents.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// A function-local static, built on first use. Its members start empty, so every helper uses the
// real service until a replacement is installed.
AppLifecycleService::Services& services()
{
    static AppLifecycleService::Services installed;
    return installed;
}

ToneGeneratorState toneState()
{
    return services().toneState ? services().toneState() : ToneGeneratorService::shared().state;
}

MetronomeState metronomeState()
{
    return services().metronomeState ? services().metronomeState() : MetronomeManager::shared().state();
}

RecordState recordState()
{
    return services().recordState ? services().recordState() : RecordService::shared().state();
}

void startAudio()
{
    if (services().startAudio)
        services().startAudio();
    else
        AudioService::sharedInstance().startAudio();
}

void stopAudio()
{
    if (services().stopAudio)
        services().stopAudio();
    else
        AudioService::sharedInstance().stopAudio();
}

// Without a replacement, the first call builds both alerts once and keeps them for the rest of the
// run; later calls only set up audio. The low-rate alert disables input when it fires.
void setupAudioController(bool enableInput)
{
    if (services().setupAudioController) {
        services().setupAudioController(enableInput);
        return;
    }
    AudioService& audio = AudioService::sharedInstance();
    // Kept for the whole run, like the audio service it listens to.
    static const LowSampleRateAlert lowSampleRateAlert(
        audio.lowSampleRateMonitor(), [&audio] { audio.disableInput(); });
    static const AudioDeviceLossAlert deviceLossAlert(
        audio, [] { return RecordService::shared().takeDeviceLossAnnouncement(); });
    audio.setupAudio(enableInput);
}

const WallClock& wallClock() { return services().clock ? *services().clock : WallClock::system(); }

void willResignActive()
{
    qCInfo(lcApp) << "willResignActiveNotification";
    // Audio keeps running in the background while anything uses it. For example, a running
    // metronome alone makes this return false.
    if (AppLifecycleService::shouldStopAudio(toneState(), metronomeState(), recordState()))
        stopAudio();
}

void willEnterForeground()
{
    qCInfo(lcApp) << "willEnterForegroundNotification";
    if (services().foregroundCheck)
        services().foregroundCheck();
    else
        StorePrompts::foregroundCheck();
}

void didBecomeActive()
{
    qCInfo(lcApp) << "didBecomeActiveNotification";
    AppEventsClient::current().activateApp();
    AppLifecycleService::updateAppOpenCounters();
    AppLifecycleService::resumeAudio();
}

} // namespace

// Returns true only when all three states are off. Any other state keeps audio running.
bool AppLifecycleService::shouldStopAudio(ToneGeneratorState tone, MetronomeState metronome, RecordState recorder)
{
    return tone == ToneGeneratorState::off && metronome == MetronomeState::off && recorder == RecordState::off;
}

void AppLifecycleService::postNotifications(ApplicationEvents& events)
{
    // Each connection uses events as its context, so it ends when events is destroyed. Calling
    // this twice would connect twice, and each notification would then be posted twice.
    auto post = [&events](void (ApplicationEvents::*signal)(), const QString& name) {
        QObject::connect(&events, signal, &events, [name] {
            qCInfo(lcApp).noquote() << "lifecycle:" << name;
            NotificationCenter::defaultCenter().post(name);
        });
    };
    post(&ApplicationEvents::didBecomeActive, NotificationName::applicationDidBecomeActive);
    post(&ApplicationEvents::willResignActive, NotificationName::applicationWillResignActive);
    post(&ApplicationEvents::didEnterBackground, NotificationName::applicationDidEnterBackground);
    post(&ApplicationEvents::willEnterForeground, NotificationName::applicationWillEnterForeground);
    post(&ApplicationEvents::willTerminate, NotificationName::applicationWillTerminate);
}

void AppLifecycleService::startObserving()
{
    // The static guard makes repeated calls do nothing, so each observer is added only once.
    static bool observing = false;
    if (observing)
        return;
    observing = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Kept for the whole run.
    static const Disposable resign = center.addObserver(
        NotificationName::applicationWillResignActive, [](const Notification&) { willResignActive(); });
    static const Disposable foreground = center.addObserver(
        NotificationName::applicationWillEnterForeground, [](const Notification&) { willEnterForeground(); });
    static const Disposable active = center.addObserver(
        NotificationName::applicationDidBecomeActive, [](const Notification&) { didBecomeActive(); });
}

void AppLifecycleService::requestMicrophonePermission()
{
    RecordPermission& permission = RecordPermission::current();
    switch (permission.recordPermission()) {
    case RecordPermission::State::denied:
        // Denied access forces input off and also stores false into the bAudioIn setting through
        // setupAudio.
        setupAudio(false);
        break;
    case RecordPermission::State::granted:
        setupAudio(Settings::shared().bAudioIn.value());
        break;
    case RecordPermission::State::undetermined:
        // On a refusal, input stays off. On a grant, the user's stored input preference is used.
        permission.requestRecordPermission([](bool granted) {
            // The answer may come on another thread; the setting is read on the main one.
            MainScheduler::runOnMainThread(
                [granted] { setupAudio(granted ? Settings::shared().bAudioIn.value() : false); });
        });
        break;
    }
}

void AppLifecycleService::resumeAudio()
{
    // Its own turn of the loop, after every other observer of the activation.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { startAudio(); });
}

void AppLifecycleService::setupAudio(bool enableInput)
{
    // The setting is written first, then the controller is set up, both on a later turn of the
    // main loop.
    QTimer::singleShot(0, QCoreApplication::instance(), [enableInput] {
        Settings::shared().bAudioIn.setValue(enableInput);
        setupAudioController(enableInput);
    });
}

void AppLifecycleService::updateAppOpenCounters()
{
    Settings& settings = Settings::shared();
    // Counts every activation, including several on the same day.
    settings.appOpenCount = settings.appOpenCount.value() + 1;

    const QDateTime now = wallClock().now();
    // A new day is counted when no day has been counted yet or the local calendar day differs from
    // the last open. Opens at 23:50 and 00:10 count as two days; two opens on the same afternoon
    // count once.
    const bool newDay
        = settings.appDayCount == 0 || LocalCalendar::day(now) != LocalCalendar::day(settings.lastAppOpen);
    if (!newDay)
        return;
    settings.appDayCount += 1;
    settings.keychain.set(SettingsKey::appDayCount, QString::number(settings.appDayCount));
    settings.lastAppOpen = now;
    settings.defaults.setDate(SettingsKey::lastAppOpen, now);
}

// Replaces every service at once. Passing a default-constructed Services restores the real ones.
void AppLifecycleService::setServicesForTesting(Services replacement) { services() = std::move(replacement); }
