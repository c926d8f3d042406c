/*
 * Finds the first quick action among this start's requests and routes requests of later starts to
 * the delegate by their variant alternative.
 */
#include "platform/WindowScene.h"

const ShortcutItem* WindowScene::shortcutItem() const
{
    for (const SceneRequest& request : connectionOptions_) {
        if (const auto* item = std::get_if<ShortcutItem>(&request))
            return item;
    }
    return nullptr;
}

bool WindowScene::deliver(const SceneRequest& request)
{
    if (!delegate_)
        return false;
    if (const auto* item = std::get_if<ShortcutItem>(&request)) {
        bool handled = false;
        // handled stays false unless the delegate calls completion synchronously, inside this
        // call.
        delegate_->performActionForShortcutItem(*item, [&handled](bool result) { handled = result; });
        return handled;
    }
    if (const auto* activity = std::get_if<UserActivity>(&request)) {
        delegate_->continueUserActivity(*activity);
        return true;
    }
    // Any other alternative is an opened file, passed on as a list of one.
    delegate_->openURLContexts({ std::get<OpenURLContext>(request) });
    return true;
}
