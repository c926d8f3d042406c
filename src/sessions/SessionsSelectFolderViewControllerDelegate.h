#pragma once

#include "model/SessionStore.h"

// What the folder picker reports. Held weakly by the picker.
class SessionsSelectFolderViewControllerDelegate {
public:
    virtual ~SessionsSelectFolderViewControllerDelegate() = default;

    // The chosen location (select mode): a stored folder or the unsaved top folder.
    virtual void didSelectFolder(const SessionRef& folder) = 0;
    // The chosen destination (move mode) of the session or folder being moved.
    virtual void moveSession(const SessionRef& session, const SessionRef& folder) = 0;
};
