/*
 * Builds the texts the musician sees about the sessions database: alerts after a rebuild, about a
 * richer set-aside copy and about a read-only file, each with one cancel-styled "Ok" action, and
 * the message of a stop that ends the run. stopMessage joins an opening that names any damage to a
 * cause chosen by the error kind. installStopHandler gives DatabaseService a handler that prints
 * that message, shows it in a box where a window can show, and then exits with status 1.
 */
#include "app/DatabaseAlerts.h"

#include "platform/gui/StartupMessage.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {

// Only exactly 1 takes the singular: 0 gives "0 sessions", 1 gives "1 session", 2 gives "2
// sessions".
QString countOf(qint64 count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

// Shows the stop message until it is closed or the application is asked to quit.
void showStopMessage(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, DatabaseAlerts::stopTitle(), message, QMessageBox::Ok);
    if (QThread::currentThread()->loopLevel() > 0) {
        // A quit ends every loop of a running application, this box's among them.
        box.exec();
        return;
    }
    // Before the application's loop runs, a quit (SIGTERM) is not heard by a loop of a
    // dialog's own: the box runs in the application's loop instead, which a quit ends.
    QObject::connect(&box, &QMessageBox::finished, &box, [] { QCoreApplication::exit(1); });
    // open() shows the box without a loop of its own. Closing it calls exit(1), which ends the
    // exec below, as a quit does, so either way control goes back to the stop handler, which then
    // ends the process.
    box.open();
    QApplication::exec();
}

} // namespace

Alert DatabaseAlerts::rebuiltAlert(const DatabaseService::Rebuild& rebuild)
{
    const DatabaseRecovery::Counts& found = rebuild.recovered;
    QString recovered;
    // A shortfall is named only when nothing came back. With sessions 3, scoredSessions 1 and
    // practiceDays 2, the last branch gives "Read back from it: 3 sessions (1 with scores) and 2
    // practice days; the rest is lost."
    if (!rebuild.shortfall.isEmpty() && found.sessions == 0 && found.practiceDays == 0) {
        recovered = QStringLiteral("Nothing could be read back from it, because %1: its scores and practice days are "
                                   "still in the damaged copy.")
                        .arg(rebuild.shortfall);
    } else if (found.sessions == 0 && found.practiceDays == 0) {
        recovered = QStringLiteral("Nothing could be read back from it: its scores and practice days are lost.");
    } else {
        recovered = QStringLiteral("Read back from it: %1 (%2 with scores) and %3; the rest is lost.")
                        .arg(countOf(found.sessions, "session", "sessions"))
                        .arg(found.scoredSessions)
                        .arg(countOf(found.practiceDays, "practice day", "practice days"));
    }
    Alert alert;
    alert.title = QStringLiteral("Your Sessions Database Was Damaged");
    alert.message = QStringLiteral("Veltoro made a new one and listed your recordings again (their files are "
                                   "untouched). %1\n\nThe damaged copy is kept as “%2”.")
                        .arg(recovered, rebuild.keptAs);
    alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    return alert;
}

Alert DatabaseAlerts::richerCopyAlert(const DatabaseService::RicherCopy& copy, const QString& databaseFile)
{
    Alert alert;
    alert.title = QStringLiteral("An Earlier Copy Holds More Sessions");
    // The scored count goes through QString::number because the multi-argument arg() takes strings
    // only. The database in use is shown without its scored count.
    alert.message
        = QStringLiteral("“%1”, a copy of your sessions database that was set aside earlier, holds %2 (%3 with scores) "
                         "and %4; the database in use holds %5 and %6.\n\nTo go back to that copy, quit Veltoro and "
                         "put it in place of “%7”: the next start reads it again (a damaged copy as far as it can be "
                         "read) and lists your recordings again; the practice days counted since are let go. If you "
                         "do not need it, delete it, and this message will not show again.")
              .arg(copy.file, countOf(copy.held.sessions, "session", "sessions"),
                  QString::number(copy.held.scoredSessions),
                  countOf(copy.held.practiceDays, "practice day", "practice days"),
                  countOf(copy.inUse.sessions, "session", "sessions"),
                  countOf(copy.inUse.practiceDays, "practice day", "practice days"), databaseFile);
    alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    return alert;
}

Alert DatabaseAlerts::readOnlyAlert(const QString& databaseFile)
{
    Alert alert;
    alert.title = QStringLiteral("Your Sessions Can't Be Saved");
    alert.message = QStringLiteral("Your sessions can't be saved: “%1” is read-only. New recordings are kept as "
                                   "files, without their scores, and are listed at the first start after the file "
                                   "can be written again; the practice time of this run is not kept. To save "
                                   "again, give yourself write permission on the file and start Veltoro again.")
                        .arg(databaseFile);
    alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    return alert;
}

QString DatabaseAlerts::stopTitle() { return QStringLiteral("Veltoro Cannot Open Your Sessions"); }

QString DatabaseAlerts::stopMessage(const DatabaseService::Stop& stop)
{
    // The folder is named only when an unwritable stop gives no path of its own.
    const QString folder = QFileInfo(stop.file).absolutePath();
    // A damaged file that could not be rebuilt is named first; the cause follows.
    const bool damaged = !stop.damage.isEmpty();
    const QString opening = damaged
        ? QStringLiteral("The sessions database “%1” is damaged (%2), and Veltoro could not rebuild it: ")
              .arg(stop.file, stop.damage)
        : QString();
    // With damage the opening already names the file, so the cause calls it "it". For example, a
    // locked damaged file reads "…could not rebuild it: another program is using it. It was left
    // as it is. Close that program…".
    const QString database
        = damaged ? QStringLiteral("it") : QStringLiteral("the sessions database “%1”").arg(stop.file);
    const QString unchanged
        = damaged ? QStringLiteral("It was left as it is.") : QStringLiteral("Nothing in it was changed.");
    QString cause;
    switch (stop.kind) {
    case DatabaseError::Kind::newerVersion:
        // A newer version returns at once, whole, so no damage opening or capitalisation applies.
        return QStringLiteral("The sessions database “%1” was saved by a newer version of Veltoro. Start that "
                              "version to use it; nothing in it was changed.")
            .arg(stop.file);
    case DatabaseError::Kind::locked:
        cause = QStringLiteral("another program is using %1. %2 Close that program, then start Veltoro again.")
                    .arg(database, unchanged);
        break;
    case DatabaseError::Kind::unwritable:
        cause = QStringLiteral("Veltoro cannot write %1 (%2). %3 Make sure %4 can be written, then start Veltoro "
                               "again.")
                    .arg(damaged ? database : QStringLiteral("its sessions database “%1”").arg(stop.file),
                        stop.description, unchanged,
                        stop.unwritable.isEmpty() ? QStringLiteral("the folder “%1”").arg(folder)
                                                  : QStringLiteral("“%1”").arg(stop.unwritable));
        break;
    case DatabaseError::Kind::noSpace:
        cause = QStringLiteral("the disk that holds %1 is full (%2). %3 Free some space on it, then start Veltoro "
                               "again.")
                    .arg(database, stop.description, unchanged);
        break;
    case DatabaseError::Kind::ioError:
        cause = QStringLiteral("the disk could not read or write %1 (%2). %3 Start Veltoro again once the disk works.")
                    .arg(database, stop.description, unchanged);
        break;
    default:
        // A damaged file of another kind gives only the description after the opening's colon,
        // since the opening already says the file could not be rebuilt.
        cause = damaged
            ? QStringLiteral("%1. %2 Start Veltoro again once the cause is mended.").arg(stop.description, unchanged)
            : QStringLiteral("the sessions database “%1” cannot be opened (%2). %3 Start Veltoro again once "
                             "the cause is mended.")
                  .arg(stop.file, stop.description, unchanged);
        break;
    }
    // After the opening's colon the cause stays in lower case.
    if (damaged)
        return opening + cause;
    // Without an opening the cause begins the message, so "another program is using…" becomes
    // "Another program is using…".
    cause[0] = cause[0].toUpper();
    return cause;
}

void DatabaseAlerts::installStopHandler()
{
    // The handler does not return: the message goes to stderr first, flushed, so it is logged
    // whether or not a box can show, and the box only delays the exit.
    DatabaseService::shared().setStopHandler([](const DatabaseService::Stop& stop) {
        const QString message = stopMessage(stop);
        std::fprintf(stderr, "veltoro: %s\n", qPrintable(message));
        std::fflush(stderr);
        if (StartupMessage::canShowWindow())
            showStopMessage(message);
        std::exit(1);
    });
}
