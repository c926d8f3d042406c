#pragma once

#include <QString>
#include <QtGlobal>

// The praise a score earns, shown on the score card and in the score video.
QString praiseMessage(qint64 score);
