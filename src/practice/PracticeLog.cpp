/*
 * Defines the practice tracker's logging category.
 */
#include "practice/PracticeLog.h"

Q_LOGGING_CATEGORY(lcPractice, "veltoro.practice")
