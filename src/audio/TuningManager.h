#pragma once

#include "audio/PdListener.h"
#include "model/MusicalKey.h"
#include "model/Note.h"
#include "model/Temperament.h"
#include "model/TuningHistory.h"
#include "platform/DisposeBag.h"
#include "platform/ObservableValue.h"

#include <cstdint>
#include <functional>
#include <vector>

class Settings;

// Turns the patch's readings ("tuningDataFromPd") into the tuner's state: the
// frequency, the target note and the cents as reactive values, how long the
// current note has stayed in tune, and a rolling history of readings. Sends the
// reference pitch and the temperament to the patch whenever they change.
//
// Main thread only: readings arrive from the dispatcher's poll and settings change there.
class TuningManager : public PdListener {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;

    // The process's manager over the shared settings, created on first use.
    static TuningManager& shared();

    // A manager over the given settings and clock. Creating one sends the temperament
    // five times (once, then once per observer) and starts listening.
    explicit TuningManager(Settings& settings, Clock clock = monotonicMilliseconds);
    ~TuningManager() override;
    TuningManager(const TuningManager&) = delete;
    TuningManager& operator=(const TuningManager&) = delete;

    // One reading whole: what a read-out shows of the note, the cents and the frequency belongs to
    // one reading when it takes them from here (three values throttled apart can show the octave of
    // one reading beside the frequency of the next).
    struct Reading {
        int note = 0; // targetMidiNote
        float cents = 0.0f; // lastOffset
        double frequency = 0.0; // currentFreq
        bool operator==(const Reading&) const = default;
    };

    ObservableValue<float> lastOffset { 0.0f }; // cents of the last reading, rounded to a tenth
    ObservableValue<double> currentFreq { 0.0 }; // last detected frequency in Hz
    ObservableValue<int> targetMidiNote { 0 }; // MIDI note of the last reading
    int previousMidiNote = 0; // targetMidiNote before the last reading
    std::vector<TuningHistory> tuningHistory; // recent readings, oldest first
    int64_t timeInTune = 0; // ms the current note has stayed in tune
    int64_t lastTimeInTune = 0; // clock at the last reading, ms
    // Set once per reading (and per frequency sent without a note), after the three values above.
    ObservableValue<Reading> reading;
    DisposeBag disposeBag;

    void receiveList(const std::vector<float>& list, const std::string& source) override;
    void updateTuning(int note, float cents, float volume);
    // Tells the patch to forget its history and starts a fresh one here.
    void resetHistory();
    // Reference pitch, key and offsets to the patch (through the current sender).
    static void sendTemperament(const Temperament& temperament, MusicalKey key, float referenceA);
    void startListening();
    void setupObservers();

    // The in-tune tolerance in cents: the tuning width, plus the vibrato width when the tuning width is 2.
    float tolerance() const;

    // The current notation's name of a MIDI note's pitch class.
    static Note note(int midiNote);
    // The octave number of a MIDI note (60 is in octave 4), clamped to 0...9.
    static int octave(int midiNote);

    // The host's monotonic clock in ms; 0 when its time base cannot be read.
    static int64_t monotonicMilliseconds();

private:
    std::vector<TuningHistory> emptyHistory() const;
    void publishReading();
    void sendSelectedTemperament();
    void sendFollowingSwitch();

    Settings& settings_;
    Clock clock_;
};
