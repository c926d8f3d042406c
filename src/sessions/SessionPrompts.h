#pragma once

#include "model/SessionStore.h"
#include "sessions/SessionOperations.h"

#include <QPointer>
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
// "Rename": one field holding the row's display name (or `text`), all selected once shown.
// "Save" hands over the typed text (none when the alert has no field); "Cancel" only
// closes. The caller's save holds its screen weakly.
void presentRename(ViewController* from, const SessionRef& session,
    std::function<void(const std::optional<QString>&)> save, const std::optional<QString>& text = {});
// Says why a rename was not done where the musician can mend the name or try again:
// "Name Not Allowed" naming the characters a name cannot hold, "Recording Still Being
// Saved", or "Unable to Rename" with the system's own description (a name too long, a
// folder that cannot be written) or why this instance may not write the recordings. "Ok" brings the rename prompt back
// with the typed text, so nothing typed is lost. False, showing nothing, for the other outcomes.
bool presentRenameRefused(ViewController* from, const SessionRef& session, const SessionOperations::Result& result,
    const QString& typed, std::function<void(const std::optional<QString>&)> save);
// "Recording Still Being Saved", for a move or a delete of a row whose file, or a file
// in the folder, is still being written. "Ok" only closes.
void presentStillBeingSaved(ViewController* from, const Session& session);
// Says why the library was not changed when this instance may not write the recordings
// (another instance holds them, or they cannot be made): `title` ("Unable to Move
// Session") over the reason, as the recorder says it. "Ok" only closes.
void presentNotHeld(ViewController* from, const QString& title, const QString& why);
// The characters a name cannot hold, spaced out for a message.
QString forbiddenCharactersText();

// The save of a rename prompt on a screen: the screen's rename(session, text), held weakly.
template <typename Screen>
std::function<void(const std::optional<QString>&)> renameOn(Screen* screen, const SessionRef& session)
{
    QPointer<Screen> guard(screen);
    return [guard, session](const std::optional<QString>& text) {
        if (guard)
            guard->rename(session, text);
    };
}

} // namespace SessionPrompts
