#pragma once

#include "model/SessionStore.h"

#include <QString>

// What the new-folder form asks for. Held weakly by the form.
class SessionsCreateFolderViewControllerDelegate {
public:
    virtual ~SessionsCreateFolderViewControllerDelegate() = default;

    // The cleaned name, which names nothing yet in `location` (a stored folder or the top).
    virtual void createFolder(const QString& name, const SessionRef& location) = 0;
};
