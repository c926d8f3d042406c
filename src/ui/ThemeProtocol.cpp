/*
 * Calls applyTheme on a conformer, or a callback on an owner object, whenever the shared
 * ThemeManager signals a theme change.
 */
#include "ui/ThemeProtocol.h"

#include "platform/gui/ThemeManager.h"

ThemeProtocol::~ThemeProtocol() { QObject::disconnect(themeConnection_); }

void ThemeProtocol::observeThemeUpdates()
{
    // Calling observeThemeUpdates again drops the earlier connection, so applyTheme runs once per
    // change.
    QObject::disconnect(themeConnection_);
    themeConnection_ = QObject::connect(&ThemeManager::shared(), &ThemeManager::themeChanged, &ThemeManager::shared(),
        [this](const QString&) { applyTheme(); });
}

void ThemeProtocol::observeThemeUpdates(QObject* owner, std::function<void(QObject*)> perform)
{
    if (!owner || !perform)
        return;
    // The owner is the connection's context, so Qt drops the connection when the owner is
    // destroyed.
    QObject::connect(&ThemeManager::shared(), &ThemeManager::themeChanged, owner,
        [owner, perform = std::move(perform)](const QString&) { perform(owner); });
}
