/*
 * Implements the scale's two conversions; every setter recomputes base and factor, so frequencyOf
 * and noteOf need only one exp or log each.
 */
#include "audio/pd/NoteFrequencyScale.h"

#include <cmath>
#include <numbers>

void NoteFrequencyScale::setArguments(int argc, t_atom* argv)
{
    reference_ = 440;
    steps_ = 12;
    if (argc == 1 || argc == 2)
        reference_ = atom_getfloat(&argv[0]);
    if (argc == 2)
        steps_ = atom_getfloat(&argv[1]);
    update();
}

void NoteFrequencyScale::setReference(float reference)
{
    reference_ = reference;
    update();
}

void NoteFrequencyScale::setSteps(float steps)
{
    steps_ = steps;
    update();
}

void NoteFrequencyScale::update()
{
    // With 440 and 12, base is 440 × 2^(−69 ÷ 12) ≈ 8.18 Hz, and note 69 gives e^(ln 2 × 69 ÷ 12)
    // × 8.18 = 440.
    base_ = std::pow(2.0f, -69.0f / steps_) * reference_;
    factor_ = std::numbers::ln2_v<float> / steps_;
    inverseBase_ = 1.0f / base_;
    inverseFactor_ = 1.0f / factor_;
}

float NoteFrequencyScale::frequencyOf(float note) const { return std::exp(factor_ * note) * base_; }

float NoteFrequencyScale::noteOf(float frequency) const
{
    return frequency > 0 ? std::log(frequency * inverseBase_) * inverseFactor_ : noNote;
}
