#pragma once

#include <QString>

// Where the settings the sound engine depends on go when the store loads, resets, imports
// or changes them. The store says which setting (its SettingsKey) and its value; the
// audio side (PatchSettings) knows the receiver, the range the patch takes and the form of
// the message. Without a sink the store sends nothing.
class SettingsPatchSink {
public:
    virtual ~SettingsPatchSink() = default;

    // The value of the setting stored under `key`, as the store holds it: numbers as
    // they are, flags as 1 or 0, the waveform as its position in ToneGeneratorSounds.
    virtual void send(const QString& key, float value) = 0;
};
