/*
 * Raises the settings store's score counters when a completed session scored high. The observer
 * takes the Session out of the notification and skips it when the database reports it invalidated
 * or when it has no data. Otherwise it compares percentInTune with the two thresholds. Each
 * counter rises by one and is written to the keychain at once, so the stored and in-memory values
 * move together.
 */
#include "model/EventService.h"

#include "model/DatabaseService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Session.h"
#include "model/Settings.h"

namespace {

// Null means Settings::shared(). It is read on every call, so a value given by
// setSettingsForTesting stays in force until it is set back to null.
Settings* settingsOverride = nullptr;

Settings& settings() { return settingsOverride ? *settingsOverride : Settings::shared(); }

void raise(int& counter, const QString& key)
{
    counter += 1;
    settings().keychain.set(key, QString::number(counter));
}

} // namespace

void EventService::didCompleteSessionWithNotfication(const Notification& notification)
{
    // A pointer any_cast gives null when the object holds something other than a Session, so such
    // notifications are ignored.
    const Session* session = std::any_cast<Session>(&notification.object);
    if (!session)
        return;
    if (DatabaseService::shared().realm().isInvalidated(*session))
        return;
    if (!session->data)
        return;
    // Comparisons with a score that is not a number are false: it raises neither.
    const double percent = session->data->percentInTune;
    Settings& store = settings();
    // The two tests are independent: a score of 92 raises both counters, while 80 raises only the
    // 75 % one.
    if (percent >= threshold75)
        raise(store.hasScored75Percent, SettingsKey::hasScored75Percent);
    if (percent >= threshold90)
        raise(store.hasScored90Percent, SettingsKey::hasScored90Percent);
}

void EventService::setSettingsForTesting(Settings* settings) { settingsOverride = settings; }

Disposable EventService::observeCompletedSessions()
{
    return NotificationCenter::defaultCenter().addObserver(
        NotificationName::didCompleteSession, &EventService::didCompleteSessionWithNotfication);
}
