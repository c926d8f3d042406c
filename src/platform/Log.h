#pragma once

#include <QLoggingCategory>

// Logging categories of the application; everything goes to Qt's message handler.
Q_DECLARE_LOGGING_CATEGORY(lcPd)
// Every message the application sends to the patch; off unless asked for
// (QT_LOGGING_RULES="veltoro.pd.send.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPdSend)
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// From now on each log line goes whole, in one write and unbuffered, to the standard error
// the process started with (through a copy of it, so that the log stays there whatever
// becomes of descriptor 2 later): lines of threads that log at once never mix, and a line
// logged just before the process ends is out. Call once, from main() before any other
// thread runs.
void keepLogOnStartingStderr();
