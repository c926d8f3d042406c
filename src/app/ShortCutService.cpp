#include "app/ShortCutService.h"

#include "app/FileImport.h"
#include "platform/Log.h"

bool ShortCutService::handleShortcutItem(const ShortcutItem& item, MainTabBarController*)
{
    const bool known = item.type == SceneRequests::tunerShortcutType
        || item.type == SceneRequests::metronomeShortcutType || item.type == SceneRequests::recorderShortcutType;
    qCInfo(lcApp).noquote() << "quick action" << item.type << (known ? "received" : "unknown");
    return known;
}

void ShortCutService::handleUserActivity(const UserActivity& activity, MainTabBarController*)
{
    qCInfo(lcApp).noquote() << "voice request received:" << SceneRequests::describe(activity);
}

void ShortCutService::importFile(const QUrl& url)
{
    qCInfo(lcApp).noquote() << "file to import received:" << url.toLocalFile();
    FileImport::importUrl(url);
}
