#pragma once

#include <QString>

// One stored setting: the key it is stored under, the value it takes when nothing usable
// is stored (and after a reset), and whether the sound engine hears it. Which receiver
// hears it, and within which range, is the audio side's business (PatchSettings).
template <typename T> struct SettingDescriptor {
    const QString& key;
    T fallback;
    bool patch = false;
};
