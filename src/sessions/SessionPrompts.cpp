#include "sessions/SessionPrompts.h"

#include "platform/gui/AlertController.h"
#include "sessions/SessionOperations.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>

namespace SessionPrompts {

namespace {
    QString tr(const char* text) { return QCoreApplication::translate("SessionPrompts", text); }
} // namespace

void present(ViewController* from, const Alert& alert, std::function<void(AlertController*)> shown)
{
    auto* controller = new AlertController(alert);
    controller->setObjectName(QStringLiteral("operationAlert"));
    QPointer<AlertController> guard(controller);
    from->present(controller, controller->presentationStyle(), true, [guard, shown] {
        if (guard && shown)
            shown(guard);
    });
}

void presentNotice(ViewController* from, const QString& title)
{
    present(from, { title, QString(), { { tr("Cancel"), Alert::ActionStyle::Default, {} } } });
}

void presentRename(ViewController* from, const SessionRef& session,
    std::function<void(const std::optional<QString>&)> save, const std::optional<QString>& text)
{
    Alert alert;
    alert.title = tr("Rename");
    alert.textFields = { { tr("New Name"), text.value_or(session->displayName()) } };
    Alert::Action saveAction { tr("Save"), Alert::ActionStyle::Default, {} };
    saveAction.textsHandler = [save = std::move(save)](const QStringList& texts) {
        save(texts.isEmpty() ? std::nullopt : std::optional<QString>(texts.first()));
    };
    alert.actions = { saveAction, { tr("Cancel"), Alert::ActionStyle::Default, {} } };
    present(from, alert, [](AlertController* controller) {
        if (!controller->textFields().isEmpty())
            controller->textFields().first()->selectAll();
    });
}

QString forbiddenCharactersText()
{
    QStringList characters;
    for (const QChar character : SessionOperations::forbiddenNameCharacters())
        characters << QString(character);
    return characters.join(QLatin1Char(' '));
}

void presentNameNotAllowed(ViewController* from, const SessionRef& session, const QString& typed,
    std::function<void(const std::optional<QString>&)> save)
{
    QPointer<ViewController> screen(from);
    Alert alert;
    alert.title = tr("Name Not Allowed");
    alert.message = tr("A name cannot contain any of these characters: %1").arg(forbiddenCharactersText());
    Alert::Action again { tr("Ok"), Alert::ActionStyle::Default, {} };
    again.handler = [screen, session, typed, save = std::move(save)] {
        if (screen)
            presentRename(screen, session, save, typed);
    };
    alert.actions = { again };
    present(from, alert);
}

} // namespace SessionPrompts
