#pragma once

#include <m_pd.h>

// An equal-tempered scale for ntof and fton: a reference pitch for note 69 and a number
// of equal steps per octave, with the constants of both conversions kept up to date.
class NoteFrequencyScale {
public:
    static constexpr float noNote = -1500;

    // Creation arguments: none (440, 12), one (reference) or two (reference, steps);
    // any other count keeps the defaults.
    void setArguments(int argc, t_atom* argv);
    void setReference(float reference);
    void setSteps(float steps);

    // reference × 2^((note − 69) ÷ steps), as e^(factor × note) × base.
    float frequencyOf(float note) const;
    // 69 + steps × log2(frequency ÷ reference), as ln(frequency ÷ base) ÷ factor; noNote for
    // frequencies of 0 or less.
    float noteOf(float frequency) const;

private:
    void update();

    float reference_ = 440;
    float steps_ = 12;
    float base_ = 0; // frequency of note 0
    float factor_ = 0; // ln 2 ÷ steps
    float inverseBase_ = 0; // 1 ÷ base
    float inverseFactor_ = 0; // 1 ÷ factor
};
