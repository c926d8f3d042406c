#pragma once

#include <QLoggingCategory>

// Logging categories of the application; everything goes to Qt's message handler.
Q_DECLARE_LOGGING_CATEGORY(lcPd)
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
