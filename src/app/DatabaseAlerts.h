#pragma once

#include "model/DatabaseService.h"
#include "platform/AlertPresenter.h"

// What the musician is told when the sessions database was damaged (and rebuilt) or cannot
// be used at all.
class DatabaseAlerts {
public:
    DatabaseAlerts() = delete;

    // The one alert after a rebuild: what happened, how much came back, where the damaged
    // copy lies.
    static Alert rebuiltAlert(const DatabaseService::Rebuild& rebuild);
    // A copy set aside earlier holds more than the database in use: where it lies and how
    // to go back to it.
    static Alert richerCopyAlert(const DatabaseService::RicherCopy& copy, const QString& databaseFile);
    // The database can only be read: what becomes of new recordings.
    static Alert readOnlyAlert(const QString& databaseFile);

    // Why the application cannot start, as a title and a message.
    static QString stopTitle();
    static QString stopMessage(const DatabaseService::Stop& stop);

    // The stop handler of the application: the message on stderr and, where a window can
    // show, in a message box; then the process ends with exit code 1 (never an abort),
    // also when it is asked to quit (SIGTERM) while the box is up.
    static void installStopHandler();
};
