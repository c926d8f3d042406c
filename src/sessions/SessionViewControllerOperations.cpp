// The session screen's rename, move and delete: the prompts of its menu and what they
// do. The library changes themselves are SessionOperations'; this screen adds its own
// texts, refreshes and closing.
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/VeltoroAnalytics.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/SplitView.h"
#include "platform/gui/TopMostScreen.h"
#include "sessions/SessionEmptyViewController.h"
#include "sessions/SessionPrompts.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsSelectFolderViewController.h"

namespace {
const QString sessionOperationsPage = QStringLiteral("Session");

void logSessionButton(const QString& name)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(name, sessionOperationsPage));
}
} // namespace

void SessionViewController::showRenameAlert(const SessionRef& session)
{
    if (!session)
        return;
    logSessionButton(QStringLiteral("Rename Session"));
    SessionPrompts::presentRename(this, session, SessionPrompts::renameOn(this, session));
}

void SessionViewController::rename(const SessionRef& session, const std::optional<QString>& text)
{
    if (!session || session->isInvalidated()) {
        closeForDeletedSession();
        return;
    }
    const SessionOperations::Result result = operations_->rename(session, text);
    switch (result.outcome) {
    case SessionOperations::Outcome::nameRequired:
        SessionPrompts::presentNotice(this, tr("Name Required"));
        return;
    case SessionOperations::Outcome::nameExists:
        SessionPrompts::presentNotice(this, tr("Name Already Exists"));
        return;
    case SessionOperations::Outcome::done:
        break;
    default:
        // A name to mend or a refusal to try again brings the prompt back; a row refused
        // or a name left unchanged has nothing more to say.
        SessionPrompts::presentRenameRefused(
            this, session, result, text.value_or(QString()), SessionPrompts::renameOn(this, session));
        return;
    }
    if (session_ && FileSystem::pathsEqual(session->filePath(), session_->filePath())) {
        setSession(session);
        updatePlaybackLabels();
    }
    VeltoroAnalytics::shared().log(VeltoroAppEvent::sessionRenamed(result.cleanedName));
    SessionOperations::showBanner(tr("Success"), tr("Session Renamed"));
}

void SessionViewController::updatePaths(DatabaseWrite& write, const Session& session, const QString& newPath)
{
    operations_->updatePaths(write, session, newPath);
}

void SessionViewController::showMovePicker(const SessionRef& session)
{
    if (!session)
        return;
    logSessionButton(QStringLiteral("Move Session"));
    // The picker comes over everything shown, from the top-most screen.
    if (ViewController* presenter = topMostScreen())
        SessionsSelectFolderViewController::present(presenter, SessionsSelectFolderType::move, session, this);
}

void SessionViewController::moveSession(const SessionRef& session, const SessionRef& folder)
{
    if (!session || !folder)
        return;
    const SessionOperations::Result result = operations_->move(session, *folder);
    if (result.outcome == SessionOperations::Outcome::diskFailed) {
        // Unlike the list, this screen says nothing to the musician about it.
        const QString line = QStringLiteral("failed to move ") + result.error;
        qCWarning(lcApp).noquote() << line;
        ErrorReporter::recordError(QStringLiteral("sessions"), line);
    }
    if (result.outcome == SessionOperations::Outcome::inProgress)
        SessionPrompts::presentStillBeingSaved(this, *session);
    if (result.outcome == SessionOperations::Outcome::notHeld)
        SessionPrompts::presentNotHeld(this, tr("Unable to Move Session"), result.error);
    if (!result.ok())
        return;
    if (session_
        && (session.get() == session_.get() || FileSystem::pathsEqual(session->filePath(), session_->filePath()))) {
        setSession(session);
        updatePlaybackLabels();
    }
    SessionOperations::showBanner(tr("Success"), tr("Session Moved"));
}

void SessionViewController::didSelectFolder(const SessionRef&) { }

void SessionViewController::showDeleteAlert(const SessionRef& session)
{
    if (!session)
        return;
    logSessionButton(QStringLiteral("Delete Session"));
    QPointer<SessionViewController> self(this);
    SessionPrompts::present(this,
        { tr("Delete?"), session->displayName(),
            { { tr("Delete"), Alert::ActionStyle::Destructive,
                  [self, session] {
                      if (self)
                          self->deleteSession(session);
                  } },
                { tr("Cancel"), Alert::ActionStyle::Default, {} } } });
}

void SessionViewController::deleteSession(const SessionRef& session)
{
    if (!session || session->isInvalidated()) {
        closeForDeletedSession();
        return;
    }
    setState(PlaybackState::stop);
    const SessionOperations::Result result = operations_->deleteSession(session);
    if (result.outcome == SessionOperations::Outcome::inProgress)
        SessionPrompts::presentStillBeingSaved(this, *session);
    if (result.outcome == SessionOperations::Outcome::notHeld)
        SessionPrompts::presentNotHeld(this, tr("Unable to Delete Session"), result.error);
    if (!result.ok())
        return;
    SessionOperations::showBanner(tr("Success"), tr("Session Deleted"));
    NotificationCenter::defaultCenter().post(NotificationName::didDeleteSession);
    QPointer<SessionViewController> self(this);
    // In an expanded split view the detail column shows the placeholder again; this
    // screen leaves with its navigation screen once control returns to the event loop.
    SplitView* split = SplitView::of(this);
    if (split && !split->isCollapsed())
        split->showDetail(new SessionEmptyViewController);
    if (self)
        self->closeAction();
}
