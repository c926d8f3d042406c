#pragma once

#include "model/Note.h"
#include "model/Scale.h"
#include "model/Settings.h"
#include "model/TuningHistory.h"
#include "platform/ObservableValue.h"

#include <algorithm>
#include <vector>

// Private stand-in for the tuning manager while it is being written elsewhere: only the
// values the tuner screen reads. Replaced by the real manager once it is on main.
class TuningManagerStandIn {
public:
    static TuningManagerStandIn& shared()
    {
        static TuningManagerStandIn instance;
        return instance;
    }

    ObservableValue<float> lastOffset { 0.0f };
    ObservableValue<double> currentFreq { 0.0 };
    ObservableValue<int> targetMidiNote { 0 };
    std::vector<TuningHistory> tuningHistory = std::vector<TuningHistory>(200);
    qint64 timeInTune = 0;

    static Note note(int midiNote) { return Settings::shared().tuningNotation.value().scale().note(midiNote); }
    static int octave(int midiNote) { return std::clamp(midiNote / 12 - 1, 0, 9); }
};
