#pragma once

#include <QLoggingCategory>

// The logging category of the tuner's views and keys.
Q_DECLARE_LOGGING_CATEGORY(lcTuner)
