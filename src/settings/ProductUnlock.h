#pragma once

#include <QString>

// The merchandise rewards: whether a product is unlocked, and what is still needed while it
// is not. Both read the score and day counters at each call; a tag they do not know is
// always unlocked, with an empty message.
bool isProductUnlocked(const QString& productTag);
QString productUnlockMessage(const QString& productTag);
