#include "app/DatabaseAlerts.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace {

QString countOf(qint64 count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

// A window can show: not the off-screen or minimal platform of tests and scripts.
bool canShowWindow()
{
    const QString platform = QGuiApplication::platformName();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && !platform.isEmpty()
        && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

Alert DatabaseAlerts::rebuiltAlert(const DatabaseService::Rebuild& rebuild)
{
    const DatabaseRecovery::Counts& found = rebuild.recovered;
    QString recovered;
    if (found.sessions == 0 && found.practiceDays == 0) {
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

QString DatabaseAlerts::stopTitle() { return QStringLiteral("Veltoro Cannot Open Your Sessions"); }

QString DatabaseAlerts::stopMessage(const DatabaseService::Stop& stop)
{
    const QString folder = QFileInfo(stop.file).absolutePath();
    switch (stop.kind) {
    case DatabaseError::Kind::newerVersion:
        return QStringLiteral("The sessions database “%1” was saved by a newer version of Veltoro. Start that "
                              "version to use it; nothing in it was changed.")
            .arg(stop.file);
    case DatabaseError::Kind::locked:
        return QStringLiteral("Another program is using the sessions database “%1”. Close that program, then start "
                              "Veltoro again.")
            .arg(stop.file);
    case DatabaseError::Kind::unwritable:
        return QStringLiteral("Veltoro cannot write its sessions database “%1” (%2). Make sure the folder “%3” can "
                              "be written, then start Veltoro again.")
            .arg(stop.file, stop.description, folder);
    default:
        return QStringLiteral("The sessions database “%1” cannot be opened (%2). It was left as it is; start Veltoro "
                              "again once the cause is mended.")
            .arg(stop.file, stop.description);
    }
}

void DatabaseAlerts::installStopHandler()
{
    DatabaseService::shared().setStopHandler([](const DatabaseService::Stop& stop) {
        const QString message = stopMessage(stop);
        std::fprintf(stderr, "veltoro: %s\n", qPrintable(message));
        std::fflush(stderr);
        if (canShowWindow())
            QMessageBox::critical(nullptr, stopTitle(), message);
        std::exit(1);
    });
}
