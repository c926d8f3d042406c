#include "app/AppStartup.h"

#include "app/LowSampleRateAlert.h"
#include "app/MainWindow.h"
#include "audio/AudioFileDuration.h"
#include "audio/AudioService.h"
#include "audio/PatchSettings.h"
#include "audio/PdTempoFeed.h"
#include "audio/RecordService.h"
#include "model/EventService.h"
#include "model/MigrationService.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "model/TempoMarkings.h"
#include "platform/gui/AlertController.h"
#include "practice/PracticeTrackerService.h"
#include "ui/VeltoroThemeManager.h"

#include <QPointer>
#include <QTabWidget>

void AppStartup::launch()
{
    // Copies and videos of an earlier run are not kept (unless another instance runs).
    Paths::claimTemporary();
    // A recording a crash left unfinished is finished first, so the scan registers it.
    RecordService::recoverInterruptedRecordings();
    // The recordings folder and its sessions are in step before anything reads them.
    MigrationService::migrate(audioFileDuration);
    AudioService::sharedInstance().setupPd();
    // The metronome's tempo markings follow the tempi sent to the patch.
    static const PdTempoFeed tempoFeed;
    TempoMarkings::setTempoFeed(&tempoFeed);
    // Kept for the whole run.
    static const Disposable completedSessions = EventService::observeCompletedSessions();

    Settings& settings = Settings::shared();
    // The patch is open, so the values the store sends from here on reach it.
    settings.setPatch(&PatchSettings::shared());
    settings.load();
    settings.setupObservers();
    settings.importLegacySettings();

    VeltoroThemeManager().setup();

    PracticeTrackerService::shared().launch();
}

void AppStartup::showAlertsIn(MainWindow& window)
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
}

void AppStartup::startAudio()
{
    AudioService& audio = AudioService::sharedInstance();
    // Kept for the whole run, like the audio service it listens to.
    static const LowSampleRateAlert lowSampleRateAlert(
        audio.lowSampleRateMonitor(), [&audio] { audio.disableInput(); });
    // A desktop has no microphone permission step: input follows the setting.
    audio.setupAudio(Settings::shared().bAudioIn.value());
}
