// The tone generator of resources/MAIN_TUNER.pd (tones.pd), rendered offline through libpd.

#include "audio/MainPatchRender.h"
#include "audio/PatchMessages.h"

#include <cmath>

using namespace RenderedAudio;

namespace {

double midiFrequency(double note, double reference = 440.0) { return reference * std::pow(2.0, (note - 69.0) / 12.0); }

std::vector<float> slice(const std::vector<float>& signal, double fromSeconds, double toSeconds)
{
    const auto from = static_cast<size_t>(fromSeconds * MainPatchRender::sampleRate);
    const auto to = std::min(signal.size(), static_cast<size_t>(toSeconds * MainPatchRender::sampleRate));
    return { signal.begin() + long(from), signal.begin() + long(to) };
}

} // namespace

using TonePatchTest = MainPatchRender;

TEST_F(TonePatchTest, EachWaveformSoundsConcertAAndStopsWithoutClicks)
{
    for (const char* waveform : { "triangle", "sine", "square", "saw" }) {
        SCOPED_TRACE(waveform);
        sendSymbol(patch::tones::waveformType, waveform);
        render(0.05);
        sendList(patch::tones::playList, { 69, 1 });
        const std::vector<float> on = render(0.5);
        sendList(patch::tones::playList, { 69, 0 });
        const std::vector<float> off = render(0.3);

        const std::vector<float> steady = slice(on, 0.1, 0.5);
        EXPECT_NEAR(fundamentalFrequency(steady, sampleRate), 440.0, 0.05);
        EXPECT_GT(rms(steady), 0.05);
        EXPECT_LT(rms(off, off.size() - 4800), 1e-6) << "not silent after the stop";
        // The largest step at the start and end stays that of the waveform itself, not a jump.
        const double steadyStep = largestStep(steady);
        EXPECT_LT(largestStep(on, 0, 480), steadyStep * 1.05 + 0.01);
        EXPECT_LT(largestStep(off, 0, 4800), steadyStep * 1.05 + 0.01);
        // The rise: within the first block the level is at most an eighth of its full value.
        EXPECT_LT(largestStep(on, 0, 64), steadyStep * 0.15 + 0.002) << "the note starts with a jump";
    }
}

TEST_F(TonePatchTest, SixNotesSoundTogetherAndStopOneByOne)
{
    sendSymbol(patch::tones::waveformType, "sine");
    const int notes[] = { 60, 64, 67, 71, 74, 77 };
    for (int note : notes)
        sendList(patch::tones::playList, { float(note), 1 });
    const std::vector<float> chord = slice(render(0.5), 0.1, 0.5);
    for (int note : notes)
        EXPECT_GT(amplitudeAt(chord, midiFrequency(note), sampleRate), 0.1) << note;

    sendList(patch::tones::playList, { 64, 0 });
    render(0.2);
    const std::vector<float> five = render(0.4);
    EXPECT_LT(amplitudeAt(five, midiFrequency(64), sampleRate), 0.002);
    EXPECT_GT(amplitudeAt(five, midiFrequency(60), sampleRate), 0.1);

    sendBang(patch::tones::clearAllNotes);
    render(0.2);
    EXPECT_LT(rms(render(0.2)), 1e-6);
}

// A repeated start must not take a second voice that the single stop would leave sounding,
// and a stop for a note that does not sound must not silence anything.
TEST_F(TonePatchTest, RepeatedStartsAndStrayStopsKeepVoicesPaired)
{
    sendSymbol(patch::tones::waveformType, "sine");
    sendList(patch::tones::playList, { 69, 1 });
    sendList(patch::tones::playList, { 69, 1 });
    sendList(patch::tones::playList, { 72, 0 });
    const std::vector<float> on = slice(render(0.4), 0.1, 0.4);
    EXPECT_GT(amplitudeAt(on, 440.0, sampleRate), 0.1);
    sendList(patch::tones::playList, { 69, 0 });
    render(0.2);
    EXPECT_LT(rms(render(0.2)), 1e-6);
}

TEST_F(TonePatchTest, ReferenceTemperamentAndVolumeShapeTheTone)
{
    sendSymbol(patch::tones::waveformType, "sine");
    send(patch::tuner::referenceA, 442);
    std::vector<float> offsets(12, 0.0f);
    offsets[0] = -10; // C ten cents low
    send(patch::tuner::temperamentKey, 2); // ... moved onto D
    sendList(patch::tuner::temperamentOffsets, offsets);

    sendList(patch::tones::playList, { 62, 1 }); // D4
    const std::vector<float> d = slice(render(0.5), 0.1, 0.5);
    EXPECT_NEAR(fundamentalFrequency(d, sampleRate), midiFrequency(62 - 0.1, 442), 0.05);
    const double full = rms(d);

    send(patch::tones::toneVolume, 0.25f);
    const std::vector<float> quiet = slice(render(0.3), 0.1, 0.3);
    EXPECT_NEAR(rms(quiet) / full, 0.25, 0.01);
    sendBang(patch::tones::clearAllNotes);
    render(0.1);
}

// Thirty-two notes sound together; one more takes the voice of the oldest.
TEST_F(TonePatchTest, TheOldestNoteGivesWayWhenEveryVoiceSounds)
{
    sendSymbol(patch::tones::waveformType, "sine");
    for (int note = 36; note < 68; ++note)
        sendList(patch::tones::playList, { float(note), 1 });
    const std::vector<float> all = slice(render(0.6), 0.1, 0.6);
    for (int note : { 36, 50, 67 })
        EXPECT_GT(amplitudeAt(all, midiFrequency(note), sampleRate), 0.1) << note;

    sendList(patch::tones::playList, { 80, 1 });
    render(0.2);
    const std::vector<float> after = render(0.5);
    EXPECT_GT(amplitudeAt(after, midiFrequency(80), sampleRate), 0.1);
    EXPECT_LT(amplitudeAt(after, midiFrequency(36), sampleRate), 0.005);
    EXPECT_GT(amplitudeAt(after, midiFrequency(37), sampleRate), 0.1);
    sendBang(patch::tones::clearAllNotes);
    render(0.2);
}
