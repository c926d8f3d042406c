/*
 * Stores an icon's name, picture and unlocked flag at construction.
 */
#include "settings/SocialProvider.h"

SocialProvider::SocialProvider(const QString& name, const QPixmap& icon, bool isUnlocked)
    : name_(name)
    , icon_(icon)
    , isUnlocked_(isUnlocked)
{
}
