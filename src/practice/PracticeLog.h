#pragma once

#include <QLoggingCategory>

// The practice tracker's console lines.
Q_DECLARE_LOGGING_CATEGORY(lcPractice)
