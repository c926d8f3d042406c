/*
 * Turns app-icon quick actions and voice requests into a tab switch, a played concert pitch or a
 * started metronome on the main tab bar. Quick actions match by type in a fixed table and voice
 * requests by intent class name. The matched action is scheduled after actionDelay and runs only
 * if the tab bar still exists then. The static setters can replace the scheduler and the note
 * player; otherwise the main scheduler and the tuner's tone generator are used.
 */
#include "app/ShortCutService.h"

#include "app/FileImport.h"
#include "app/MainTabBarController.h"
#include "audio/MetronomeManager.h"
#include "model/MusicalKey.h"
#include "model/PlayConcertAIntent.h"
#include "model/PlayConcertBFlatIntent.h"
#include "model/PlayConcertFIntent.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "model/StartMetronomeIntent.h"
#include "model/VeltoroAnalytics.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "tuner/TunerToneGeneratorViewController.h"

#include <QPointer>

namespace {

// Null until setScheduler installs one; scheduler() then falls back to the main scheduler.
Scheduler* installedScheduler = nullptr;
ShortCutService::NotePlayer installedNotePlayer;

Scheduler& scheduler() { return installedScheduler ? *installedScheduler : Scheduler::main(); }

struct QuickAction {
    const QString& type;
    int tab;
    const char* loggedText;
};

const QuickAction quickActions[] = {
    { SceneRequests::tunerShortcutType, MainTabBarController::tunerTab, "App Icon Shortcut - Tuner" },
    { SceneRequests::metronomeShortcutType, MainTabBarController::metronomeTab, "App Icon Shortcut - Metronome" },
    { SceneRequests::recorderShortcutType, MainTabBarController::recorderTab, "App Icon Shortcut - Recorder" },
};

struct ConcertPitch {
    const char* intentClass;
    QString keyName;
    const char* loggedText;
};

const ConcertPitch& concertPitch(int index)
{
    // Built on the first call by making each intent only to read its class name; index must be 0
    // to 2, as handleUserActivity passes.
    static const ConcertPitch pitches[] = {
        { PlayConcertAIntent().className(), QStringLiteral("A"), "Siri Shortcut - Play Concert A" },
        { PlayConcertFIntent().className(), QStringLiteral("F"), "Siri Shortcut - Play Concert F" },
        { PlayConcertBFlatIntent().className(), QStringLiteral("B♭"), "Siri Shortcut - Play Concert B♭" },
    };
    return pitches[index];
}

void logLaunch(const char* text)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::launchedApp(QString::fromUtf8(text)));
}

// Runs the action after the delay if the tab bar still exists then.
void later(MainTabBarController* tabBar, std::function<void(MainTabBarController&)> action)
{
    QPointer<MainTabBarController> weakTabBar(tabBar);
    scheduler().schedule(ShortCutService::actionDelay, [weakTabBar, action = std::move(action)] {
        if (weakTabBar)
            action(*weakTabBar);
    });
}

void playConcertPitch(MainTabBarController& tabBar, const ConcertPitch& pitch)
{
    tabBar.setSelectedIndex(MainTabBarController::tunerTab);
    const int pitchClass = ShortCutService::pitchClassOf(pitch.keyName);
    // An installed note player takes precedence; with neither it nor a tuner screen nothing plays,
    // yet the launch is still logged.
    if (installedNotePlayer)
        installedNotePlayer(tabBar, pitchClass);
    else if (TunerToneGeneratorViewController* tuner = tabBar.tunerToneGeneratorVC())
        tuner->playNote(pitchClass);
    logLaunch(pitch.loggedText);
}

void startMetronome(MainTabBarController& tabBar, const std::optional<QString>& tempoText)
{
    if (tempoText) {
        if (const std::optional<int> tempo = ShortCutService::tempoFromText(*tempoText)) {
            Settings& settings = Settings::shared();
            // The new tempo is saved to the defaults before the metronome manager is told to send
            // it.
            settings.tempo = *tempo;
            settings.defaults.set(SettingsKey::tempo, settings.tempo);
            MetronomeManager::shared().sendTempo();
        } else {
            qCInfo(lcApp).noquote() << "voice request tempo" << *tempoText << "ignored";
        }
    }
    tabBar.setSelectedIndex(MainTabBarController::metronomeTab);
    MetronomeManager::shared().setState(MetronomeState::on);
    logLaunch("Siri Shortcut - Start Metronome");
}

} // namespace

bool ShortCutService::handleShortcutItem(const ShortcutItem& item, MainTabBarController* tabBarController)
{
    for (const QuickAction& action : quickActions) {
        if (item.type != action.type)
            continue;
        qCInfo(lcApp).noquote() << "quick action" << item.type << "received";
        // Capturing action by reference is sound because it names an element of the file-scope
        // table.
        later(tabBarController, [&action](MainTabBarController& tabBar) {
            tabBar.setSelectedIndex(action.tab);
            logLaunch(action.loggedText);
        });
        // True means scheduled, not performed: the tab bar may be gone when the delay ends.
        return true;
    }
    qCInfo(lcApp).noquote() << "quick action" << item.type << "unknown";
    return false;
}

void ShortCutService::handleUserActivity(const UserActivity& activity, MainTabBarController* tabBarController)
{
    qCInfo(lcApp).noquote() << "voice request received:" << SceneRequests::describe(activity);
    // Three is the number of entries in concertPitch's table.
    for (int index = 0; index < 3; ++index) {
        const ConcertPitch& pitch = concertPitch(index);
        if (activity.intentClassName == QLatin1String(pitch.intentClass)) {
            later(tabBarController, [&pitch](MainTabBarController& tabBar) { playConcertPitch(tabBar, pitch); });
            return;
        }
    }
    if (activity.intentClassName == QLatin1String(StartMetronomeIntent().className())) {
        // The optional tempo is copied into the closure; when it is absent, the metronome starts
        // at the saved tempo.
        later(tabBarController,
            [tempo = activity.tempo](MainTabBarController& tabBar) { startMetronome(tabBar, tempo); });
    }
}

void ShortCutService::importFile(const QUrl& url)
{
    qCInfo(lcApp).noquote() << "file to import received:" << url.toLocalFile();
    FileImport::importUrl(url);
}

int ShortCutService::pitchClassOf(const QString& keyName)
{
    const std::optional<MusicalKey> key = MusicalKey::fromRawValue(keyName);
    // An unknown key name falls back to pitch class 0, the first of allCases.
    return key ? static_cast<int>(MusicalKey::allCases().indexOf(*key)) : 0;
}

std::optional<int> ShortCutService::tempoFromText(const QString& text)
{
    // Only digits are kept: "120 bpm" gives 120, "1.5" gives 15, and text without digits gives an
    // empty string that fails toInt.
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    bool ok = false;
    const int tempo = digits.toInt(&ok, 10);
    // Both bounds are inclusive; an out-of-range tempo is refused, not clamped.
    if (!ok || tempo < MetronomeManager::minimumTempo || tempo > MetronomeManager::maximumTempo)
        return std::nullopt;
    return tempo;
}

void ShortCutService::setScheduler(Scheduler* scheduler) { installedScheduler = scheduler; }

void ShortCutService::setNotePlayer(NotePlayer player) { installedNotePlayer = std::move(player); }
