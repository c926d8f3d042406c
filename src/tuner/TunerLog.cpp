/*
 * Defines the tuner's logging category under the name given here.
 */
#include "tuner/TunerLog.h"

Q_LOGGING_CATEGORY(lcTuner, "veltoro.tuner")
