// The metronome of resources/MAIN_TUNER.pd (metronome.pd), rendered offline through libpd.

#include "audio/MainPatchRender.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "model/MetronomeTables.h"
#include "support/FakeTempoSession.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace RenderedAudio;

namespace {

// The click files: 16-bit mono WAV as the renderer writes them, as floats (sample 0 is silent).
std::vector<float> readClick(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        const auto value = static_cast<int16_t>(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8);
        samples.push_back(float(value) / 32767.0f);
    }
    return samples;
}

std::filesystem::path clickFolder() { return std::filesystem::path(VELTORO_SOURCE_RESOURCES) / "clicks"; }

// "<index>-<name in lower case, spaces as dashes>.wav"
std::filesystem::path clickFile(int index)
{
    QString name = clickSoundNames().at(index).toLower().replace(' ', '-');
    return clickFolder() / (QString::asprintf("%02d-", index) + name + ".wav").toStdString();
}

// Normalised correlation of a rendered click with the start of a sound file.
double similarity(const std::vector<float>& rendered, size_t at, const std::vector<float>& file)
{
    double dot = 0, a = 0, b = 0;
    for (size_t i = 0; i < 400 && at + i < rendered.size() && i + 1 < file.size(); ++i) {
        dot += double(rendered[at + i]) * file[i + 1];
        a += double(rendered[at + i]) * rendered[at + i];
        b += double(file[i + 1]) * file[i + 1];
    }
    return a > 0 && b > 0 ? dot / std::sqrt(a * b) : 0;
}

double zeroCrossingFrequency(const std::vector<float>& samples, int sampleRate)
{
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return 0.5 * crossings * sampleRate / double(samples.size());
}

class MetronomePatchTest : public MainPatchRender {
protected:
    void SetUp() override
    {
        MainPatchRender::SetUp();
        for (const char* source : { patch::metronome::downbeat, patch::metronome::subdivisionFromPatch,
                 patch::metronome::metronomeState, patch::metronome::tempoFromPatch })
            watch(source);
    }

    void TearDown() override
    {
        send(patch::metronome::start, 0);
        MainPatchRender::TearDown();
    }

    // Frames of each downbeat report.
    std::vector<long long> framesFrom(const std::string& source) const
    {
        std::vector<long long> frames;
        const auto found = events.find(source);
        if (found != events.end())
            for (const Event& event : found->second)
                frames.push_back(event.frame);
        return frames;
    }
};

} // namespace

// The onsets are found while rendering, so ten minutes need no ten minutes of samples in memory.
TEST_F(MetronomePatchTest, ClicksStartOnTheirSampleWithoutDriftAndBeatsAreReported)
{
    struct Case {
        float tempo;
        float subdivision;
        float beats;
        double minutes;
        int rate;
    };
    const Case cases[] = {
        { 120, 1, 3, 10.0, 48000 },
        { 97, 3, 5, 2.0, 48000 },
        { 133, 4, 7, 1.0, 44100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " bpm, " << c.subdivision << " per beat at " << c.rate);
        ASSERT_TRUE(PdBase::shared().openAudio(1, 2, c.rate));
        events.clear();
        send(patch::metronome::tempo, c.tempo);
        send(patch::metronome::subdivision, c.subdivision);
        send(patch::metronome::beatsPerMeasure, c.beats);
        const long long start = framesRendered();
        send(patch::metronome::start, 1);

        const double period = 60.0 * c.rate / (c.tempo * c.subdivision);
        const long long total = std::llround(c.minutes * 60 * c.rate);
        long long quiet = 1 << 30, clicks = 0;
        double worst = 0;
        for (long long done = 0; done < total; done += c.rate) {
            const long long from = framesRendered();
            const std::vector<float> chunk = renderFrames(c.rate);
            for (size_t i = 0; i < chunk.size(); ++i) {
                if (std::abs(chunk[i]) > 1e-3f) {
                    if (quiet > 200) {
                        const double expected = double(start) + double(clicks) * period;
                        const double error = std::abs(double(from + long(i)) - expected);
                        worst = std::max(worst, error);
                        ++clicks;
                    }
                    quiet = 0;
                } else {
                    ++quiet;
                }
            }
        }
        EXPECT_LE(worst, 1.0) << "largest onset error in samples";
        EXPECT_NEAR(double(clicks), std::floor(double(total) / period) + 1, 1.0);

        // Beats: the bar's count, every beat, delivered within the block that sounds it.
        const std::vector<float> beats = valuesFrom(patch::metronome::downbeat);
        const std::vector<long long> frames = framesFrom(patch::metronome::downbeat);
        ASSERT_GT(beats.size(), 10u);
        for (size_t i = 0; i < beats.size(); ++i) {
            EXPECT_EQ(beats[i], float(i % size_t(c.beats) + 1)) << i;
            const double due = double(start) + double(i) * period * c.subdivision;
            EXPECT_GE(double(frames[i]), due);
            EXPECT_LT(double(frames[i]), due + 64 + 1) << i;
        }
        EXPECT_EQ(valuesFrom(patch::metronome::metronomeState), std::vector<float> { 1 });
        const size_t subdivisions = valuesFrom(patch::metronome::subdivisionFromPatch).size();
        EXPECT_GT(subdivisions, size_t(c.subdivision) * (beats.size() - 1));
        EXPECT_LE(subdivisions, size_t(c.subdivision) * beats.size());
        send(patch::metronome::start, 0);
        render(0.1);
        EXPECT_EQ(valuesFrom(patch::metronome::metronomeState), (std::vector<float> { 1, 0 }));
    }
    ASSERT_TRUE(PdBase::shared().openAudio(1, 2, sampleRate));
}

TEST_F(MetronomePatchTest, StopSilencesAndRestartBeginsTheBarAgain)
{
    send(patch::metronome::tempo, 240);
    send(patch::metronome::subdivision, 1);
    send(patch::metronome::start, 1);
    render(0.6); // beats 1, 2, 3 at 0, 0.25, 0.5 s
    send(patch::metronome::start, 0);
    const std::vector<float> after = render(1.0);
    EXPECT_LT(rms(after, 9600), 1e-6) << "clicks went on after the stop";
    EXPECT_EQ(valuesFrom(patch::metronome::downbeat), (std::vector<float> { 1, 2, 3 }));

    send(patch::metronome::start, 1);
    render(0.1);
    EXPECT_EQ(valuesFrom(patch::metronome::downbeat).back(), 1);
    EXPECT_EQ(valuesFrom(patch::metronome::metronomeState), (std::vector<float> { 1, 0, 1 }));
}

// The application sends a start back when the patch reports one it did not ask for; that echo
// must not restart the bar.
TEST_F(MetronomePatchTest, ARepeatedStartOrStopChangesNothing)
{
    send(patch::metronome::tempo, 240);
    send(patch::metronome::subdivision, 1);
    send(patch::metronome::start, 1);
    render(0.3); // beats 1 and 2
    send(patch::metronome::start, 1);
    render(0.3); // beats 3 and 4 (0.5 and 0.75 s)
    EXPECT_EQ(valuesFrom(patch::metronome::downbeat), (std::vector<float> { 1, 2, 3 }));
    render(0.2);
    EXPECT_EQ(valuesFrom(patch::metronome::downbeat), (std::vector<float> { 1, 2, 3, 4 }));
    send(patch::metronome::start, 0);
    send(patch::metronome::start, 0);
    render(0.1);
    EXPECT_EQ(valuesFrom(patch::metronome::metronomeState), (std::vector<float> { 1, 0 }));
}

TEST_F(MetronomePatchTest, SubdivisionStatesChooseWhichClicksSoundAndWhichAreAccented)
{
    // Distinct sounds per role, so each click tells which role played it.
    const int normal = 11, accent = 21, first = 33; // Digital 1, Digital 11, Stick 1
    send(patch::metronome::nonAccentSound, normal);
    send(patch::metronome::accentSound, accent);
    send(patch::metronome::beat1AccentSound, first);
    const std::vector<float> files[]
        = { readClick(clickFile(normal)), readClick(clickFile(accent)), readClick(clickFile(first)) };
    const char* names[] = { "normal", "accent", "first beat" };

    send(patch::metronome::tempo, 60);
    send(patch::metronome::subdivision, 4);
    send(patch::metronome::beatsPerMeasure, 2);
    send(patch::metronome::subdivisionState(2), 0);
    send(patch::metronome::subdivisionState(3), 2);
    send(patch::metronome::subdivisionState(9), 0); // no such slot
    send(patch::metronome::subdivisionState(4), 7); // no such state: slot 4 stays normal

    struct Round {
        const char* name;
        float accentBeatOne;
        float slotOne;
        std::vector<int> expected; // role per tick over two beats: -1 silent, else index into files
    };
    const Round rounds[] = {
        { "first beat accented", 1, 1, { 2, -1, 1, 0, 0, -1, 1, 0 } },
        { "no first-beat accent", 0, 1, { 0, -1, 1, 0, 0, -1, 1, 0 } },
        { "slot one accented", 1, 2, { 2, -1, 1, 0, 1, -1, 1, 0 } },
        { "slot one off", 1, 0, { -1, -1, 1, 0, -1, -1, 1, 0 } },
    };
    const long long tick = sampleRate / 4;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        send(patch::metronome::accentBeatOne, round.accentBeatOne);
        send(patch::metronome::subdivisionState(1), round.slotOne);
        events.clear();
        send(patch::metronome::start, 1);
        const std::vector<float> bar = render(2.0);
        send(patch::metronome::start, 0);
        render(0.7);
        for (size_t t = 0; t < round.expected.size(); ++t) {
            const size_t at = size_t(long(t) * tick);
            const int want = round.expected[t];
            if (want < 0) {
                EXPECT_LT(rms(bar, at, at + 400), 1e-4) << "tick " << t << " should be silent";
                continue;
            }
            int best = -1;
            double bestSimilarity = 0;
            for (int role = 0; role < 3; ++role) {
                const double s = similarity(bar, at, files[role]);
                if (s > bestSimilarity)
                    bestSimilarity = s, best = role;
            }
            EXPECT_EQ(best, want) << "tick " << t << " sounded " << (best < 0 ? "nothing" : names[best]);
            EXPECT_GT(bestSimilarity, 0.99) << "tick " << t;
        }
        EXPECT_EQ(valuesFrom(patch::metronome::subdivisionFromPatch), (std::vector<float> { 1, 2, 3, 4, 1, 2, 3, 4 }));
        EXPECT_EQ(valuesFrom(patch::metronome::downbeat), (std::vector<float> { 1, 2 }));
    }
}

TEST_F(MetronomePatchTest, TapTempoAnswersTheTappedTempoAndTheMetronomeTakesIt)
{
    render(2.5); // a first tap long after the last one starts a new measurement
    for (int tap = 0; tap < 5; ++tap) {
        sendBang(patch::metronome::tempoTap);
        render(0.5);
    }
    std::vector<float> answers = valuesFrom(patch::metronome::tempoFromPatch);
    ASSERT_EQ(answers.size(), 4u) << "the first tap has nothing to measure";
    for (float answer : answers)
        EXPECT_NEAR(answer, 120, 0.5);

    // A pause of over two seconds starts again; then faster taps answer a faster tempo.
    render(2.5);
    events.clear();
    for (int tap = 0; tap < 4; ++tap) {
        sendBang(patch::metronome::tempoTap);
        render(0.3);
    }
    answers = valuesFrom(patch::metronome::tempoFromPatch);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_NEAR(answers.back(), 200, 0.5);

    // The metronome runs at the tapped tempo without being sent it.
    send(patch::metronome::subdivision, 1);
    const long long start = framesRendered();
    send(patch::metronome::start, 1);
    render(1.0);
    const std::vector<long long> beats = framesFrom(patch::metronome::downbeat);
    ASSERT_GE(beats.size(), 3u);
    EXPECT_NEAR(double(beats[2] - start), 2 * 0.3 * sampleRate, 64);
}

// The patch times the taps on its own clock, the frames it renders: two taps a set number
// of 64-frame blocks apart answer exactly 60000 / the gap in ms, clamped to 400; a gap of
// 2 s or more starts again and answers nothing.
TEST_F(MetronomePatchTest, TwoTapsAnswerExactlyTheTempoOfTheirGap)
{
    struct Case {
        long long blocks;
        std::vector<float> answers;
    };
    const Case cases[] {
        { 375, { 120 } }, // 500 ms
        { 300, { 150 } }, // 400 ms
        { 225, { 200 } }, // 300 ms
        { 75, { 400 } }, // 100 ms: 600, clamped
        { 1499, { 30 } }, // 1998.7 ms
        { 1500, {} }, // 2000 ms
        { 2250, {} }, // 3000 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks apart");
        render(2.5); // long after the last case's taps
        events.clear();
        sendBang(patch::metronome::tempoTap);
        renderFrames(c.blocks * PdBase::blockSize());
        sendBang(patch::metronome::tempoTap);
        render(0.01);
        EXPECT_EQ(valuesFrom(patch::metronome::tempoFromPatch), c.answers);
    }
}

TEST_F(MetronomePatchTest, VolumeScalesTheClicks)
{
    send(patch::metronome::subdivision, 1);
    send(patch::metronome::beatsPerMeasure, 1); // every click the same sound
    send(patch::metronome::tempo, 60);
    send(patch::metronome::start, 1);
    const double full = rms(render(1.0), 0, 4800);
    send(patch::metronome::metronomeVolume, 0.5f);
    render(1.0); // the level glides for 20 ms
    const std::vector<float> half = render(1.0);
    EXPECT_NEAR(rms(half, 0, 4800) / full, 0.5, 0.01);
}

// Each click-sound index plays its own file: the sounds are distinct, and their names fit them.
TEST_F(MetronomePatchTest, EveryClickSoundPlaysItsOwnDistinctFile)
{
    ASSERT_EQ(clickSoundNames().size(), 37);
    std::vector<std::vector<float>> files;
    for (int index = 0; index < clickSoundNames().size(); ++index) {
        ASSERT_TRUE(std::filesystem::exists(clickFile(index))) << clickFile(index);
        files.push_back(readClick(clickFile(index)));
        EXPECT_EQ(files.back().front(), 0.0f);
        EXPECT_GT(std::abs(files.back()[1]), 0.05f) << clickFile(index) << " does not start at once";
    }
    for (size_t a = 0; a < files.size(); ++a)
        for (size_t b = a + 1; b < files.size(); ++b)
            EXPECT_LT(std::abs(similarity(files[a], 1, files[b])), 0.95) << a << " sounds like " << b;

    send(patch::metronome::subdivision, 1);
    send(patch::metronome::tempo, 30); // two seconds between clicks: room for the longest sound
    send(patch::metronome::accentBeatOne, 1);
    for (int index = 0; index < clickSoundNames().size(); ++index) {
        SCOPED_TRACE(clickSoundNames().at(index).toStdString());
        send(patch::metronome::beat1AccentSound, float(index));
        send(patch::metronome::start, 1);
        const std::vector<float> click = render(0.05);
        send(patch::metronome::start, 0);
        render(1.0);
        EXPECT_GT(similarity(click, 0, files[size_t(index)]), 0.999);
    }

    // What the names promise, by where the sound's energy lies.
    struct Family {
        const char* prefix;
        double low, high; // zero-crossing frequency range in Hz
    };
    const Family families[] = { { "Boom", 0, 300 }, { "Kick", 0, 400 }, { "Hi Hat", 4000, 24000 },
        { "Tambourine", 4000, 24000 }, { "Classic", 1000, 6000 }, { "Cowbell", 400, 3000 } };
    for (const Family& family : families) {
        for (int index = 0; index < clickSoundNames().size(); ++index) {
            if (!clickSoundNames().at(index).startsWith(family.prefix))
                continue;
            // The loud part of the sound only: where its level is within 20 dB of the peak.
            std::vector<float> loud;
            for (float v : files[size_t(index)])
                if (std::abs(v) > 0.09f || !loud.empty())
                    loud.push_back(v);
            loud.resize(std::min<size_t>(loud.size(), 4800));
            const double frequency = zeroCrossingFrequency(loud, sampleRate);
            EXPECT_GE(frequency, family.low) << clickSoundNames().at(index).toStdString();
            EXPECT_LE(frequency, family.high) << clickSoundNames().at(index).toStdString();
        }
    }
}

// Every tempo the application sends comes back at once on tempoFromPd, clamped, so the
// screen can follow it; a tempo of 0 or below is ignored and reports nothing.
TEST_F(MetronomePatchTest, ReportsEachTempoFromTheApplication)
{
    struct Case {
        float sent;
        std::vector<float> reported;
    };
    for (const Case& c :
        { Case { 120, { 120 } }, Case { 999, { 400 } }, Case { 0.5f, { 1 } }, Case { 0, {} }, Case { -20, {} } }) {
        SCOPED_TRACE(c.sent);
        events.clear();
        send(patch::metronome::tempo, c.sent);
        render(0.05);
        EXPECT_EQ(valuesFrom(patch::metronome::tempoFromPatch), c.reported);
    }
}

// With a tempo session the metronome steers it and follows what peers do to it.
TEST_F(MetronomePatchTest, FollowsTheTempoSession)
{
    FakeTempoSession session;
    session.bpm = 120;
    tempoSession = &session;
    render(0.1);
    EXPECT_TRUE(valuesFrom(patch::metronome::tempoFromPatch).empty()) << "the session's first report is not a change";

    send(patch::metronome::subdivision, 1);
    send(patch::metronome::tempo, 100);
    send(patch::metronome::start, 1);
    render(0.1);
    EXPECT_NEAR(session.bpm, 100, 1e-9);
    EXPECT_TRUE(session.playing);
    // The application's tempo is reported once, by the patch itself; the session's own
    // report of it is not a change and stays silent.
    EXPECT_EQ(valuesFrom(patch::metronome::tempoFromPatch), std::vector<float> { 100 });

    struct Case {
        double peerTempo;
        float adopted;
    };
    for (const Case& c : { Case { 90, 90 }, Case { 999, 400 }, Case { 133.5, 133.5 } }) {
        SCOPED_TRACE(c.peerTempo);
        events.clear();
        session.setTempo(c.peerTempo, hostTimeNow());
        render(0.05);
        EXPECT_EQ(valuesFrom(patch::metronome::tempoFromPatch), std::vector<float> { c.adopted });
        events.clear();
        render(3.0);
        const std::vector<long long> beats = framesFrom(patch::metronome::downbeat);
        ASSERT_GE(beats.size(), 3u);
        EXPECT_NEAR(double(beats[2] - beats[1]) / sampleRate, 60.0 / c.adopted, 64.0 / sampleRate);
    }

    // A peer stops the session, then starts it again.
    events.clear();
    session.playing = false;
    render(0.1);
    EXPECT_EQ(valuesFrom(patch::metronome::metronomeState), std::vector<float> { 0 });
    const size_t beatsWhenStopped = valuesFrom(patch::metronome::downbeat).size();
    EXPECT_LT(rms(render(1.0), 4800), 1e-6);
    EXPECT_EQ(valuesFrom(patch::metronome::downbeat).size(), beatsWhenStopped);
    session.playing = true;
    render(0.1);
    EXPECT_EQ(valuesFrom(patch::metronome::metronomeState), (std::vector<float> { 0, 1 }));
    tempoSession = nullptr;
}

// What a player hears with the screen's settings at 120 beats per minute, four
// subdivisions, the downbeat accented, slot 2 accented and slot 3 off: a click every
// 0.125 s except every third of four, a louder sound on the accents. The onsets and levels
// are printed for the ear's stand-in.
TEST_F(MetronomePatchTest, ABarAt120WithFourSubdivisionsAnAccentAndASilentSlot)
{
    send(patch::metronome::tempo, 120);
    send(patch::metronome::beatsPerMeasure, 4);
    send(patch::metronome::subdivision, 4);
    send(patch::metronome::accentBeatOne, 1);
    send(patch::metronome::subdivisionState(2), 2);
    send(patch::metronome::subdivisionState(3), 0);
    send(patch::metronome::start, 1);
    const std::vector<float> bar = render(2.0);
    send(patch::metronome::start, 0);
    render(0.7);

    // Onsets: the first sample above a small level after 20 ms of quiet.
    std::vector<size_t> onsets;
    std::vector<float> peaks;
    size_t quietSince = 0;
    for (size_t i = 0; i < bar.size(); ++i) {
        if (std::fabs(bar[i]) > 0.01f) {
            if (onsets.empty() || i - quietSince > size_t(sampleRate / 50)) {
                onsets.push_back(i);
                float peak = 0;
                for (size_t j = i; j < std::min(bar.size(), i + 2400); ++j)
                    peak = std::max(peak, std::fabs(bar[j]));
                peaks.push_back(peak);
            }
            quietSince = i;
        }
    }
    for (size_t k = 0; k < onsets.size(); ++k)
        std::printf("click %2zu at %.4f s, peak %.3f\n", k, double(onsets[k]) / sampleRate, double(peaks[k]));

    // Twelve clicks in the bar: ticks 0, 1, 3 of each beat, 6000 samples (0.125 s) apart.
    const long long tick = sampleRate * 60 / (120 * 4);
    std::vector<size_t> expected;
    for (int beat = 0; beat < 4; ++beat)
        for (int slot : { 0, 1, 3 })
            expected.push_back(size_t((beat * 4 + slot) * tick));
    ASSERT_EQ(onsets.size(), expected.size());
    for (size_t k = 0; k < onsets.size(); ++k)
        EXPECT_LE(std::abs(long(onsets[k]) - long(expected[k])), 2) << k;
    // The accents (the downbeat, and slot 2 of every beat) stand out from the normal clicks.
    for (int beat = 0; beat < 4; ++beat) {
        SCOPED_TRACE(beat);
        const float slot1 = peaks[size_t(beat * 3)], slot2 = peaks[size_t(beat * 3 + 1)],
                    slot4 = peaks[size_t(beat * 3 + 2)];
        EXPECT_GT(slot2, 1.2f * slot4);
        if (beat == 0)
            EXPECT_GT(slot1, 1.2f * slot4);
        else
            EXPECT_NEAR(slot1, slot4, 0.01f);
    }
    EXPECT_EQ(valuesFrom(patch::metronome::downbeat), (std::vector<float> { 1, 2, 3, 4 }));
}
