/*
 * Maps a score to praise in bands of 100, 90–99, 80–89 and 70–79; every other score, including
 * negatives and anything above 100, gets the encouragement.
 */
#include "sessions/PraiseMessage.h"

QString praiseMessage(qint64 score)
{
    if (score == 100)
        return QStringLiteral("Perfect!");
    if (score >= 90 && score <= 99)
        return QStringLiteral("Impressive!");
    if (score >= 80 && score <= 89)
        return QStringLiteral("Well done.");
    if (score >= 70 && score <= 79)
        return QStringLiteral("Not bad!");
    return QStringLiteral("Keep practicing.");
}
