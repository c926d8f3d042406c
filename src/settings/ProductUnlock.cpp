/*
 * Maps each of three known product tags to a reward rule: a settings counter, a threshold and
 * message texts. Both functions answer from the shared settings at each call. Unlocked means the
 * counter has reached the threshold; an unknown tag has no rule.
 */
#include "settings/ProductUnlock.h"

#include "model/Settings.h"

#include <algorithm>
#include <optional>

namespace {

// A reward: the counter it reads and how many it takes.
struct Reward {
    // A member pointer into Settings, read through Settings::shared() when asked.
    int Settings::*counter;
    int threshold;
    QString one; // the message when one more is needed
    QString manyBefore; // the message around the number otherwise
    QString manyAfter;
};

// The whole tag must match exactly, case included; anything else gives no rule.
std::optional<Reward> reward(const QString& productTag)
{
    if (productTag == QLatin1String("veltoro-stealth-t-shirt"))
        return Reward { &Settings::hasScored90Percent, 5,
            QStringLiteral("Score 90% or higher on a practice session 1 more time to unlock this."),
            QStringLiteral("Score 90% or higher on a practice session "),
            QStringLiteral(" more times to unlock this.") };
    if (productTag == QLatin1String("veltoro-concept-t-shirt"))
        return Reward { &Settings::appDayCount, 7, QStringLiteral("Tune with Veltoro 1 more day to unlock this."),
            QStringLiteral("Tune with Veltoro for "), QStringLiteral(" more days to unlock this.") };
    if (productTag == QLatin1String("veltoro-die-cut-decals"))
        return Reward { &Settings::hasScored75Percent, 3,
            QStringLiteral("Score 75% or higher on a practice session 1 more time to unlock this."),
            QStringLiteral("Score 75% or higher on a practice session "),
            QStringLiteral(" more times to unlock this.") };
    return std::nullopt;
}

} // namespace

bool isProductUnlocked(const QString& productTag)
{
    const std::optional<Reward> needed = reward(productTag);
    return !needed || Settings::shared().*(needed->counter) >= needed->threshold;
}

QString productUnlockMessage(const QString& productTag)
{
    const std::optional<Reward> needed = reward(productTag);
    if (!needed)
        return {};
    // Worked in 64 bits so the subtraction cannot overflow, and clamped at 0. Example: threshold 7
    // with a counter of 5 gives 2, so the text is manyBefore + "2" + manyAfter. A counter at or
    // past the threshold gives 0, which takes the many form.
    const qint64 remaining = std::max<qint64>(0, qint64(needed->threshold) - Settings::shared().*(needed->counter));
    if (remaining == 1)
        return needed->one;
    return needed->manyBefore + QString::number(remaining) + needed->manyAfter;
}
