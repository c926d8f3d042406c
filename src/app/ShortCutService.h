#pragma once

#include "platform/SceneRequest.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class MainTabBarController;
class Scheduler;

// Voice requests, quick actions and opened files, acted on through the main tab bar.
//
// Voice requests and quick actions only schedule their action, which runs actionDelay
// later on the main loop; it holds the tab bar weakly, so a tab bar gone by then means
// nothing happens. Tabs are selected from code: no did-select event, and a running
// recording is not stopped. Requests run in the order they arrived.
class ShortCutService {
public:
    ShortCutService() = delete;

    static constexpr std::chrono::milliseconds actionDelay { 250 };

    // True when the item's type is one of the three quick actions.
    static bool handleShortcutItem(const ShortcutItem& item, MainTabBarController* tabBarController);
    static void handleUserActivity(const UserActivity& activity, MainTabBarController* tabBarController);
    static void importFile(const QUrl& url);

    // The pitch class of a key name ("A", "F", "B♭"): its place among the twelve keys
    // from C; 0 when no key has that name.
    static int pitchClassOf(const QString& keyName);
    // The tempo a spoken tempo text asks for: its digits joined in order, read as a
    // decimal number. None without digits, beyond the integer range, or outside the
    // metronome's tempo range (another process wrote it: 0 or a huge tempo would break
    // the patch's clock and every screen showing the tempo).
    static std::optional<int> tempoFromText(const QString& text);

    // Seams for tests: the clock of the delay (nullptr: the main scheduler) and what plays
    // a concert pitch (empty: the tab bar's tuner screen).
    static void setScheduler(Scheduler* scheduler);
    using NotePlayer = std::function<void(MainTabBarController& tabBar, int pitchClass)>;
    static void setNotePlayer(NotePlayer player);
};
