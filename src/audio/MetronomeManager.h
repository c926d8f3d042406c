#pragma once

#include "audio/MetronomeState.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PdFunctionListener;
class Settings;

// Holds the metronome's running state and starts or stops the patch's metronome
// when that state changes. It listens to the patch's metronome: every state the patch
// reports is mirrored into it, and reports and beats reach the screens through its
// signals, on a later turn of the main loop than the patch's message.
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
    ~MetronomeManager() override;

    MetronomeState state() const { return state_; }
    // A changed state starts (tempo first, then the start) or stops the patch's metronome.
    void setState(MetronomeState state);

    // A "metronomeStateFromPd" value: on when its whole part is 1 (1.5 is on), anything
    // else off, values that are no number included.
    static MetronomeState stateFromPatch(float value);
    void receiveStateFromPatch(float value) { setState(stateFromPatch(value)); }

    // A tempo decided in the patch or by a network peer, as the whole number of beats per
    // minute the metronome can adopt: truncated toward zero and kept within minimumTempo...maximumTempo.
    // A value that is not finite gives nothing.
    static std::optional<int> adoptableTempo(float value);

    // Sends the stored tempo to the patch's metronome.
    void sendTempo();
    // One tap of tap tempo; the patch answers with the tempo on "tempoFromPd".
    void sendTempoTap();
    // Sends a subdivision slot's state (0 off, 1 normal, 2 accent) to the named receiver,
    // such as patch::metronome::subdivisionState(3).
    void sendSubdivisionState(int state, const std::string& receiver);

    // For screens, which reach the patch only through services: hands every float the patch
    // sends to the source to the receiver, as the dispatcher delivers it, for as long as
    // the owner lives. The receiver decides when to act (screens re-post to the main loop).
    void listen(const std::string& source, QObject* owner, std::function<void(float, const std::string&)> receiver);

signals:
    void stateChanged(MetronomeState state);
    // The patch reported its metronome's state; state() already follows it.
    void stateReported(MetronomeState state);
    // A beat sounded: its number in the bar, 1 for the first.
    void downbeat(int beat);
    // A subdivision sounded: its number within the beat, 1 for the first.
    void subdivisionReported(int subdivision);

private:
    void receiveFromPatch(float value, const std::string& source);

    Settings& settings_;
    std::unique_ptr<PdFunctionListener> listener_;
    std::vector<std::unique_ptr<PdFunctionListener>> screenListeners_;
    MetronomeState state_ = MetronomeState::off;
};
