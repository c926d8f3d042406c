#pragma once

#include "audio/MetronomeState.h"

#include <QObject>
#include <optional>

class Settings;

// Holds the metronome's running state and starts or stops the patch's metronome
// when that state changes. The screens copy every "metronomeStateFromPd" into it.
//
// Main thread only.
class MetronomeManager : public QObject {
    Q_OBJECT
public:
    // The tempos the metronome accepts, in beats per minute.
    static constexpr int minimumTempo = 1;
    static constexpr int maximumTempo = 400;

    // The process's manager over Settings::shared(), created on first use.
    static MetronomeManager& shared();

    explicit MetronomeManager(Settings& settings);

    MetronomeState state() const { return state_; }
    // A changed state starts (tempo first, then the start) or stops the patch's metronome.
    void setState(MetronomeState state);

    // A "metronomeStateFromPd" value: 1 is on, anything else off.
    static MetronomeState stateFromPatch(float value);
    void receiveStateFromPatch(float value) { setState(stateFromPatch(value)); }

    // A tempo decided in the patch or by a network peer, as the whole number of beats per
    // minute the metronome can adopt: rounded and kept within minimumTempo...maximumTempo.
    // A value that is not finite gives nothing.
    static std::optional<int> adoptableTempo(float value);

signals:
    void stateChanged(MetronomeState state);

private:
    Settings& settings_;
    MetronomeState state_ = MetronomeState::off;
};
