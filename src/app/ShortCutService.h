#pragma once

#include "platform/SceneRequest.h"

#include <QUrl>

class MainTabBarController;

// Voice requests, quick actions and opened files, acted on through the main tab bar.
// For now each request is only logged; the actions come with the shortcut and file-import
// work.
class ShortCutService {
public:
    ShortCutService() = delete;

    // True when the item's type is one of the three quick actions.
    static bool handleShortcutItem(const ShortcutItem& item, MainTabBarController* tabBarController);
    static void handleUserActivity(const UserActivity& activity, MainTabBarController* tabBarController);
    static void importFile(const QUrl& url);
};
