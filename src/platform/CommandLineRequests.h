#pragma once

#include "platform/SceneRequest.h"

#include <QString>
#include <QStringList>
#include <vector>

// The command line of a start:
//   veltoro [--action tuner|metronome|recorder]
//           [--intent concert-a|concert-f|concert-bflat|start-metronome [--tempo TEXT]] [FILE...]
// turned into window-scene requests (the action first, then the intent, then the files in
// order). Files are made absolute against the caller's folder. One that cannot be opened
// (a folder, a named pipe, a file that is not there) is passed on all the same: the
// import names it in the window with why, and imports the others.
struct CommandLineRequests {
    enum class Outcome { run, showHelp, showVersion, error };

    Outcome outcome = Outcome::run;
    std::vector<SceneRequest> requests;
    // For showHelp and showVersion: the text to print; for error: the message.
    QString text;

    // `arguments` includes the program name first, as QCoreApplication::arguments() does.
    static CommandLineRequests parse(const QStringList& arguments, const QString& workingFolder);
};
