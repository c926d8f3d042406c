#include "app/AppStartup.h"

#include "audio/AudioService.h"
#include "audio/PatchSettings.h"
#include "audio/RecordService.h"
#include "model/EventService.h"
#include "model/MigrationService.h"
#include "model/Settings.h"
#include "ui/VeltoroThemeManager.h"

void AppStartup::launch()
{
    // A recording a crash left unfinished is finished first, so the scan registers it.
    RecordService::recoverInterruptedRecordings();
    // The recordings folder and its sessions are in step before anything reads them.
    MigrationService::migrate();
    AudioService::sharedInstance().setupPd();
    // Kept for the whole run.
    static const Disposable completedSessions = EventService::observeCompletedSessions();

    Settings& settings = Settings::shared();
    // The patch is open, so the values the store sends from here on reach it.
    settings.setPatch(&PatchSettings::shared());
    settings.load();
    settings.setupObservers();
    settings.importLegacySettings();

    VeltoroThemeManager().setup();
}

void AppStartup::startAudio()
{
    // A desktop has no microphone permission step: input follows the setting.
    AudioService::sharedInstance().setupAudio(Settings::shared().bAudioIn.value());
}
