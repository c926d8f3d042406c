#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private home for the real application started as a process: its own XDG folders and
// runtime folder, windows off screen, every log line of the application's categories with
// the category first, and the settings of a musician who has been through onboarding.
struct ApplicationHome {
    // Makes the folders and the settings; false when they cannot be made.
    bool prepare();
    QString path() const { return folder.path(); }
    QString filePath(const QString& name) const { return folder.filePath(name); }
    // Starts `program` in the home with `environment`, its output and errors as one
    // channel; false when it did not start.
    bool start(QProcess& process, const QStringList& arguments, const QString& program = VELTORO_EXECUTABLE) const;
    // Root opens any file: to meet a permission, the application runs as an ordinary user
    // (nobody) who owns the home. Gives them the home as it is now, when the tests run as
    // root (another user is an ordinary one already); false when it could not.
    bool giveToOrdinaryUser() const;
    // Starts the application as that user, as start() does.
    bool startAsOrdinaryUser(QProcess& process, const QStringList& arguments) const;

    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// Adds what `process` wrote to `log` until `log` holds `text`; false when it did not within
// timeoutMs.
bool waitForLog(QProcess& process, QString& log, const QString& text, int timeoutMs);
