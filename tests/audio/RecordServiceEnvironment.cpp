/*
 * Gives each RecordService test temporary folders, a database, an alert collector, a did-complete
 * observer and fixed settings, and undoes the shared parts on destruction. Helpers read the stored
 * sessions and wait out a take's finishing.
 */
#include "audio/RecordServiceEnvironment.h"

#include "audio/RecordService.h"
#include "model/DatabaseService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Paths.h"
#include "model/Settings.h"

#include <QDir>
#include <QTest>

RecordServiceEnvironment::RecordServiceEnvironment()
{
    Paths::setRootsForTesting(root.filePath("documents"), root.filePath("library"));
    QDir().mkpath(Paths::sessions());
    DatabaseService::shared().setLocations(
        DatabaseService::Locations { root.filePath("support"), root.filePath("documents") });
    AlertPresenter::setCurrent(&alerts);
    completed = NotificationCenter::defaultCenter().addObserver(NotificationName::didCompleteSession,
        [this](const Notification& notification) { posted.push_back(std::any_cast<Session>(notification.object)); });
    Settings& settings = Settings::shared();
    settings.bCreatePracticeScore = true;
    settings.tuningWidth.setValue(6);
    settings.vibratoWidth.setValue(0.0f);
    settings.recordingReverb = 0.0f;
    settings.bRecordWithReverb = false;
}

RecordServiceEnvironment::~RecordServiceEnvironment()
{
    completed.dispose();
    AlertPresenter::setCurrent(nullptr);
    // Points the shared database away from this root, which QTemporaryDir deletes once this body
    // has run and the members are destroyed.
    DatabaseService::shared().setLocations(DatabaseService::Locations { root.filePath("gone"), root.filePath("gone") });
}

std::vector<Session> RecordServiceEnvironment::storedRecordings() const
{
    // Folder rows are left out, so only recordings count.
    return DatabaseService::shared().realm().objects<Session>(DatabaseQuery().where("isDirectory", false));
}

bool waitUntilWhole(RecordService& service)
{
    // qWaitFor keeps the event loop turning, so finishing work queued to this thread can run; it
    // gives false after 60000 ms.
    return QTest::qWaitFor([&service] { return !service.isFinishing(); }, 60000);
}

// The && skips the wait when the toggle is refused.
bool stopTake(RecordService& service) { return service.toggleRecording() && waitUntilWhole(service); }
