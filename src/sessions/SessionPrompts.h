#pragma once

#include "model/SessionStore.h"

#include <QString>
#include <functional>
#include <optional>

struct Alert;
class AlertController;
class ViewController;

// The alerts the list and the session screen show around the library operations.
namespace SessionPrompts {

// Presents the alert from the screen; `shown` runs with it once it is on screen.
void present(ViewController* from, const Alert& alert, std::function<void(AlertController*)> shown = {});
// An alert with only a title and one "Cancel" ("Name Required", "Name Already Exists").
void presentNotice(ViewController* from, const QString& title);
// "Rename": one field holding the row's display name, all selected once shown. "Save"
// hands over the typed text (none when the alert has no field); "Cancel" only closes.
// The caller's save holds its screen weakly.
void presentRename(
    ViewController* from, const SessionRef& session, std::function<void(const std::optional<QString>&)> save);

} // namespace SessionPrompts
