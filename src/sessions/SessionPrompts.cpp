/*
 * Builds the alerts shown around the library operations and presents each one through present,
 * which wraps it in an AlertController and hands it to the screen. The rename prompt passes the
 * typed text to the caller's save. When a rename is refused, presentRenameRefused turns the
 * outcome into a notice whose first action reopens the rename prompt with the typed text, so a
 * refused rename can loop back to presentRename as often as needed. The other notices only close.
 */
#include "sessions/SessionPrompts.h"

#include "platform/gui/AlertController.h"
#include "sessions/SessionOperations.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>

namespace SessionPrompts {

namespace {
    // Every text here is translated under the one context "SessionPrompts".
    QString tr(const char* text) { return QCoreApplication::translate("SessionPrompts", text); }
} // namespace

void present(ViewController* from, const Alert& alert, std::function<void(AlertController*)> shown)
{
    auto* controller = new AlertController(alert);
    controller->setObjectName(QStringLiteral("operationAlert"));
    // The controller is watched through a QPointer, so `shown` is skipped if the controller is
    // destroyed before its presentation completes.
    QPointer<AlertController> guard(controller);
    from->present(controller, controller->presentationStyle(), true, [guard, shown] {
        // `shown` is optional: the notices pass none, and the rename prompt uses it to select its
        // field.
        if (guard && shown)
            shown(guard);
    });
}

void presentNotice(ViewController* from, const QString& title)
{
    // The single "Cancel" action has an empty handler, so it only closes the alert.
    present(from, { title, QString(), { { tr("Cancel"), Alert::ActionStyle::Default, {} } } });
}

void presentRename(ViewController* from, const SessionRef& session,
    std::function<void(const std::optional<QString>&)> save, const std::optional<QString>& text)
{
    Alert alert;
    alert.title = tr("Rename");
    // The field starts with the text the musician already typed, when given, so a prompt reopened
    // after a refusal keeps that text; otherwise it starts with the display name.
    alert.textFields = { { tr("New Name"), text.value_or(session->displayName()) } };
    Alert::Action saveAction { tr("Save"), Alert::ActionStyle::Default, {} };
    saveAction.textsHandler = [save = std::move(save)](const QStringList& texts) {
        // An alert with no fields yields no text (std::nullopt), which the rename operation treats
        // as a missing name.
        save(texts.isEmpty() ? std::nullopt : std::optional<QString>(texts.first()));
    };
    alert.actions = { saveAction, { tr("Cancel"), Alert::ActionStyle::Default, {} } };
    present(from, alert, [](AlertController* controller) {
        // Selecting the whole name means the first keystroke replaces it.
        if (!controller->textFields().isEmpty())
            controller->textFields().first()->selectAll();
    });
}

// Lists the characters one by one with a space between them: the characters x, y and z would give
// "x y z".
QString forbiddenCharactersText()
{
    QStringList characters;
    for (const QChar character : SessionOperations::forbiddenNameCharacters())
        characters << QString(character);
    return characters.join(QLatin1Char(' '));
}

namespace {
    Alert stillBeingSaved(const Session& session)
    {
        const QString name = session.displayName();
        // For a folder the message says it holds such a recording, because any file being written
        // at any depth inside it blocks the rename.
        return Alert::notice(tr("Recording Still Being Saved"),
            session.isDirectory
                ? tr("“%1” holds a recording that is still being written to its file. Try again once it is saved.")
                      .arg(name)
                : tr("“%1” is still being written to its file. Try again once it is saved.").arg(name));
    }
} // namespace

bool presentRenameRefused(ViewController* from, const SessionRef& session, const SessionOperations::Result& result,
    const QString& typed, std::function<void(const std::optional<QString>&)> save)
{
    using Outcome = SessionOperations::Outcome;
    Alert alert;
    // Only the outcomes the musician can act on get an alert here; every other outcome falls to
    // default and returns false, and the caller shows its own response.
    switch (result.outcome) {
    case Outcome::nameNotAllowed:
        alert = Alert::notice(tr("Name Not Allowed"),
            tr("A name cannot contain any of these characters: %1").arg(forbiddenCharactersText()));
        break;
    case Outcome::inProgress:
        alert = stillBeingSaved(*session);
        break;
    case Outcome::diskFailed:
    case Outcome::writeFailed:
    case Outcome::notHeld:
        // For these three outcomes, result.error holds the system's description or the reason this
        // instance may not write, and it becomes the notice's text.
        alert = Alert::notice(
            session->isDirectory ? tr("Unable to Rename Folder") : tr("Unable to Rename Session"), result.error);
        break;
    default:
        return false;
    }
    // The screen is held weakly: if it is gone when the action fires, nothing is reopened.
    QPointer<ViewController> screen(from);
    // The notice's first action is given the handler, and the save is moved into it, so the
    // reopened prompt saves through the same caller.
    alert.actions.front().handler = [screen, session, typed, save = std::move(save)] {
        if (screen)
            presentRename(screen, session, save, typed);
    };
    present(from, alert);
    return true;
}

void presentStillBeingSaved(ViewController* from, const Session& session) { present(from, stillBeingSaved(session)); }

void presentNotHeld(ViewController* from, const QString& title, const QString& why)
{
    present(from, Alert::notice(title, why));
}

} // namespace SessionPrompts
