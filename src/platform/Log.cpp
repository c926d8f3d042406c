#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcPd, "veltoro.pd")
Q_LOGGING_CATEGORY(lcPdSend, "veltoro.pd.send", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "veltoro.audio")
Q_LOGGING_CATEGORY(lcApp, "veltoro.app")
