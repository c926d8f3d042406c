#pragma once

#include "model/Notification.h"
#include "platform/Disposable.h"

class Settings;

// Counts the recordings that reached a score of 75 % and 90 % in tune, in the
// settings store's two keychain counters. Listens for the did-complete-session
// notification; has no instances.
class EventService {
public:
    EventService() = delete;

    static constexpr double threshold75 = 75;
    static constexpr double threshold90 = 90;

    // The observer method: the notification's object is the new Session.
    static void didCompleteSessionWithNotfication(const Notification& notification);

    // Adds the observer to the default notification centre (for the launch
    // routine); the returned token is kept by whoever wants to remove it.
    static Disposable observeCompletedSessions();

    // The store whose counters rise (Settings::shared() unless a test gives another).
    static void setSettingsForTesting(Settings* settings);
};
