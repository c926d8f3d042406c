#pragma once

#include <QLoggingCategory>

// Logging categories of the application; everything goes to Qt's message handler.
Q_DECLARE_LOGGING_CATEGORY(lcPd)
// Every message the application sends to the patch; off unless asked for
// (QT_LOGGING_RULES="veltoro.pd.send.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPdSend)
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// From now on the log goes to the standard error the process has now, through a copy of
// it: a library's own noise muted on the standard error for a moment no longer takes the
// other threads' log lines with it. Call once, from main() before any other thread runs.
void keepLogOnStartingStderr();
