// The file player of resources/MAIN_TUNER.pd (fileplayer.pd), rendered offline through libpd.

#include "audio/MainPatchRender.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <numbers>

using namespace RenderedAudio;

namespace {

std::vector<float> sineFile(double frequency, long long frames, int rate)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (long long i = 0; i < frames; ++i)
        samples[size_t(i)] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// A note as an instrument plays it: a fundamental with weaker harmonics, 10 ms in and out.
void addTakeNote(std::vector<float>& take, double frequency, double seconds, double amplitude, int rate = 48000)
{
    const size_t frames = size_t(seconds * rate);
    const size_t fade = size_t(0.01 * rate);
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * double(i) / rate;
        const double envelope = std::min({ 1.0, double(i) / fade, double(frames - i) / fade });
        take.push_back(float(amplitude * envelope
            * (std::sin(phase) + 0.5 * std::sin(2 * phase + 0.3) + 0.25 * std::sin(3 * phase + 0.7))));
    }
}

double takeNoteFrequency(double midi, double cents = 0)
{
    return 440.0 * std::pow(2.0, (midi - 69 + cents / 100) / 12);
}

// C4 played 20 cents sharp for a second, then E4 in tune for a second.
std::vector<float> twoNoteTake()
{
    std::vector<float> take;
    addTakeNote(take, takeNoteFrequency(60, 20), 1.0, 0.25);
    addTakeNote(take, takeNoteFrequency(64), 1.0, 0.25);
    return take;
}

class FilePlayerPatchTest : public MainPatchRender {
protected:
    void SetUp() override
    {
        MainPatchRender::SetUp();
        watch(patch::filePlayer::playbackPercent);
    }

    void TearDown() override
    {
        PdDispatcher::shared().removeAllListeners(&tuner_);
        sendBang(patch::filePlayer::stop);
        send(patch::filePlayer::throughTuner, 0);
        MainPatchRender::TearDown();
    }

    // Hands a file to the patch the way the audio service does.
    void load(const std::vector<float>& samples, int rate)
    {
        send(patch::playbackArray::size, float(samples.size()));
        for (size_t at = 0; at < samples.size(); at += 16384) {
            const int count = int(std::min<size_t>(16384, samples.size() - at));
            ASSERT_TRUE(PdBase::shared().copyArray(samples.data() + at, count, patch::playbackArray::array, int(at)));
        }
        send(patch::filePlayer::sampleRate, float(rate));
    }

    struct Reading {
        long long frame; // frames rendered when it arrived
        float cents;
        float note; // for display
        float frequency;
    };
    // The tuner's readings from now on.
    void listenToTheTuner()
    {
        tuner_.onList = [this](const std::vector<float>& values, const std::string&) {
            if (values.size() == 5)
                readings.push_back({ framesRendered(), values[0], values[3], values[4] });
        };
        PdDispatcher::shared().addListener(&tuner_, patch::tuner::tuningData);
    }
    std::vector<Reading> readingsBetween(long long from, long long to) const
    {
        std::vector<Reading> found;
        for (const Reading& reading : readings)
            if (reading.frame >= from && reading.frame < to)
                found.push_back(reading);
        return found;
    }
    // The note the tuner read last, or 0 when it read nothing in the last `seconds`.
    float noteReadLast(double seconds) const
    {
        const std::vector<Reading> recent
            = readingsBetween(framesRendered() - std::llround(seconds * sampleRate), framesRendered());
        return recent.empty() ? 0.0f : recent.back().note;
    }

    std::vector<Reading> readings;

    std::vector<Event> percents() const
    {
        const auto found = events.find(patch::filePlayer::playbackPercent);
        return found == events.end() ? std::vector<Event> {} : found->second;
    }

    static double secondsSince(const Event& event, long long frame) { return double(event.frame - frame) / sampleRate; }

    // Seconds after `start` at which 100 was reported (negative when it was not).
    double secondsToEnd(long long start) const
    {
        for (const Event& event : percents())
            if (event.value >= 100.0f)
                return double(event.frame - start) / sampleRate;
        return -1;
    }

private:
    PdFunctionListener tuner_;
};

} // namespace

TEST_F(FilePlayerPatchTest, PercentRisesToOneHundredInTheTimeTheSpeedGives)
{
    load(sineFile(500, 2 * 48000, 48000), 48000); // two seconds
    struct Case {
        float speed;
        double seconds;
    };
    for (const Case& c : { Case { 100, 2.0 }, Case { 50, 4.0 }, Case { 200, 1.0 } }) {
        SCOPED_TRACE(c.speed);
        events.clear();
        send(patch::filePlayer::speed, c.speed);
        const long long start = framesRendered();
        sendBang(patch::filePlayer::play);
        const std::vector<float> out = render(c.seconds + 0.5);

        EXPECT_NEAR(secondsToEnd(start), c.seconds, 64.0 / sampleRate + 1e-9);
        const std::vector<Event> reported = percents();
        ASSERT_GT(reported.size(), size_t(c.seconds * 15));
        for (size_t i = 1; i < reported.size(); ++i)
            EXPECT_GE(reported[i].value, reported[i - 1].value);
        EXPECT_EQ(reported.back().value, 100.0f) << "reports went on after the end";
        // Halfway through time, halfway through the file.
        for (const Event& event : reported) {
            const double elapsed = double(event.frame - start) / sampleRate;
            EXPECT_NEAR(event.value, std::min(100.0, 100 * elapsed / c.seconds), 100 * 0.002 / c.seconds + 0.2);
        }
        const std::vector<float> middle(out.begin() + 4800, out.begin() + 4800 + 24000);
        EXPECT_NEAR(fundamentalFrequency(middle, sampleRate), 500.0, 0.05) << "the pitch of the file at every speed";
        EXPECT_LT(rms(out, size_t(c.seconds * sampleRate) + 960), 1e-6) << "sound after the end";
    }
}

TEST_F(FilePlayerPatchTest, PauseHoldsThePositionAndUnpauseGoesOnFromIt)
{
    load(sineFile(500, 2 * 48000, 48000), 48000);
    send(patch::filePlayer::speed, 100);
    const long long start = framesRendered();
    sendBang(patch::filePlayer::play);
    render(0.5);
    sendBang(patch::filePlayer::pause);
    events.clear();
    const std::vector<float> paused = render(1.0);
    EXPECT_TRUE(percents().empty()) << "reports while paused";
    EXPECT_LT(rms(paused, 480), 1e-6) << "sound while paused";

    const long long resumed = framesRendered();
    sendBang(patch::filePlayer::unpause);
    render(0.1);
    ASSERT_FALSE(percents().empty());
    // The pause lets the sound fade for 5 ms (0.25 % of this file) before the position stops.
    EXPECT_NEAR(percents().front().value, 25.0 + 100 * secondsSince(percents().front(), resumed) / 2, 0.3);
    render(1.6);
    EXPECT_NEAR(secondsToEnd(start), 2.0 + 1.0, 0.01) << "two seconds of playing and one of pause";

    // Unpausing what is not paused does nothing.
    events.clear();
    sendBang(patch::filePlayer::unpause);
    render(0.3);
    EXPECT_TRUE(percents().empty());
}

TEST_F(FilePlayerPatchTest, PlayheadSeeksAndStopSilences)
{
    load(sineFile(500, 4 * 48000, 48000), 48000); // four seconds
    send(patch::filePlayer::speed, 100);
    sendBang(patch::filePlayer::play);
    render(0.5);
    send(patch::filePlayer::playhead, 75);
    events.clear();
    const long long seek = framesRendered();
    render(0.2);
    ASSERT_FALSE(percents().empty());
    EXPECT_NEAR(percents().front().value, 75.0 + 100 * secondsSince(percents().front(), seek) / 4, 0.1);
    render(1.0);
    EXPECT_NEAR(secondsToEnd(seek), 1.0, 0.01);

    // Stop: no sound, no reports, and a new play starts from the beginning.
    sendBang(patch::filePlayer::play);
    render(0.5);
    sendBang(patch::filePlayer::stop);
    send(patch::filePlayer::playhead, 0);
    events.clear();
    EXPECT_LT(rms(render(1.0), 480), 1e-6);
    EXPECT_TRUE(percents().empty());
    sendBang(patch::filePlayer::play);
    render(0.1);
    ASSERT_FALSE(percents().empty());
    EXPECT_LT(percents().front().value, 2.5);

    // A paused player seeks too, and resumes from there.
    sendBang(patch::filePlayer::pause);
    send(patch::filePlayer::playhead, 50);
    sendBang(patch::filePlayer::unpause);
    events.clear();
    const long long resumed = framesRendered();
    render(0.1);
    ASSERT_FALSE(percents().empty());
    EXPECT_NEAR(percents().front().value, 50.0 + 100 * secondsSince(percents().front(), resumed) / 4, 0.1);
}

TEST_F(FilePlayerPatchTest, SpeedZeroHoldsAndFileRateIsHonoured)
{
    // A 24 kHz file of 440 Hz plays at 440 Hz on a 48 kHz engine.
    load(sineFile(440, 2 * 24000, 24000), 24000);
    send(patch::filePlayer::speed, 100);
    const long long start = framesRendered();
    sendBang(patch::filePlayer::play);
    const std::vector<float> out = render(0.5);
    EXPECT_NEAR(fundamentalFrequency({ out.begin() + 2400, out.end() }, sampleRate), 440.0, 0.05);

    send(patch::filePlayer::speed, 0);
    events.clear();
    render(1.0);
    ASSERT_FALSE(percents().empty());
    EXPECT_NEAR(percents().front().value, percents().back().value, 0.01) << "the position moved at speed 0";
    send(patch::filePlayer::speed, 100);
    render(2.0);
    EXPECT_NEAR(secondsToEnd(start), 3.0, 0.02);
}

// Past 2^24 samples a single float cannot count every sample; the player's position must.
TEST_F(FilePlayerPatchTest, LongFilesPlayAsCleanlyAtTheirEnd)
{
    const long long frames = (1LL << 24) + (1LL << 21); // about 6.5 minutes at 48 kHz
    const double frequency = 441.3;
    load(sineFile(frequency, frames, 48000), 48000);
    send(patch::filePlayer::speed, 100);
    sendBang(patch::filePlayer::play);
    send(patch::filePlayer::playhead, 99.0f);
    render(0.05);
    const std::vector<float> out = render(0.2);
    // The played samples are consecutive samples of the sine: the second difference of a sine
    // is -w^2 times the signal, and any skipped or repeated sample breaks that.
    const double w = 2 * std::numbers::pi * frequency / sampleRate;
    double worst = 0;
    for (size_t i = 1; i + 1 < out.size(); ++i)
        worst = std::max(worst, std::abs(double(out[i + 1]) - 2 * out[i] + out[i - 1] + w * w * out[i]));
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(rms(out), 0.3);
}

TEST_F(FilePlayerPatchTest, ThroughTheTunerTheFileIsAnalysed)
{
    watch(patch::tuner::tuningData);
    load(sineFile(440, 3 * 48000, 48000), 48000);
    send(patch::filePlayer::speed, 100);
    send(patch::filePlayer::throughTuner, 1);
    sendBang(patch::filePlayer::play);
    int readings = 0;
    PdFunctionListener tuning;
    std::vector<float> notes;
    tuning.onList = [&](const std::vector<float>& values, const std::string&) {
        ++readings;
        if (values.size() == 5)
            notes.push_back(values[3]);
    };
    PdDispatcher::shared().addListener(&tuning, patch::tuner::tuningData);
    render(1.0);
    PdDispatcher::shared().removeAllListeners(&tuning);
    ASSERT_GT(readings, 3);
    EXPECT_EQ(notes.back(), 69.0f);
}

// The tuner reads the notes as played at every speed, while their timing follows the speed.
TEST_F(FilePlayerPatchTest, EverySpeedKeepsThePitchOfTheNotesAndScalesTheirTime)
{
    const std::vector<float> take = twoNoteTake();
    load(take, 48000);
    listenToTheTuner();
    send(patch::filePlayer::throughTuner, 1);
    for (float speed : { 25.0f, 50.0f, 75.0f, 100.0f, 125.0f, 150.0f, 200.0f, 300.0f }) {
        SCOPED_TRACE(speed);
        events.clear();
        readings.clear();
        send(patch::filePlayer::speed, speed);
        const long long start = framesRendered();
        sendBang(patch::filePlayer::play);
        const double seconds = 2.0 * 100 / speed;
        render(seconds + 0.3);
        EXPECT_NEAR(secondsToEnd(start), seconds, 64.0 / sampleRate + 1e-9);

        struct Played {
            float note;
            float cents;
        };
        const Played played[] = { { 60, 20 }, { 64, 0 } };
        for (int k = 0; k < 2; ++k) {
            // The second half of the note, once the tuner has settled on it.
            const double from = (k + 0.5) * seconds / 2, to = (k + 0.95) * seconds / 2;
            const std::vector<Reading> heard
                = readingsBetween(start + std::llround(from * sampleRate), start + std::llround(to * sampleRate));
            ASSERT_FALSE(heard.empty()) << "note " << k;
            for (const Reading& reading : heard)
                EXPECT_EQ(reading.note, played[k].note) << "note " << k << " at " << reading.frame - start;
            EXPECT_NEAR(heard.back().cents, played[k].cents, 3.0) << "note " << k;
        }
        sendBang(patch::filePlayer::stop);
        send(patch::filePlayer::playhead, 0);
        render(0.5);
    }
}

// At 0x the sound at the play-head holds, about as loud as it is there, and the tuner reads it.
TEST_F(FilePlayerPatchTest, SpeedZeroHoldsTheNoteAtThePlayHeadForTheTuner)
{
    const std::vector<float> take = twoNoteTake();
    load(take, 48000);
    listenToTheTuner();
    send(patch::filePlayer::throughTuner, 1);
    send(patch::filePlayer::speed, 0);
    sendBang(patch::filePlayer::play);
    struct Hold {
        float percent;
        float note;
        float cents;
    };
    for (const Hold& hold : { Hold { 25, 60, 20 }, Hold { 75, 64, 0 }, Hold { 30, 60, 20 } }) {
        SCOPED_TRACE(hold.percent);
        send(patch::filePlayer::playhead, hold.percent);
        render(0.5);
        readings.clear();
        events.clear();
        const long long from = framesRendered();
        const std::vector<float> out = render(1.5);
        const std::vector<Reading> heard = readingsBetween(from, framesRendered());
        ASSERT_GT(heard.size(), 10u) << "the tuner reads the held note all along";
        for (const Reading& reading : heard)
            EXPECT_EQ(reading.note, hold.note);
        EXPECT_NEAR(heard.back().cents, hold.cents, 3.0);
        EXPECT_NEAR(fundamentalFrequency(out, sampleRate), takeNoteFrequency(hold.note, hold.cents),
            takeNoteFrequency(hold.note, hold.cents) * 0.002);

        const size_t at = size_t(hold.percent / 100 * double(take.size()));
        const double there = rms(take, at - 4800, at + 4800);
        EXPECT_NEAR(20 * std::log10(rms(out) / there), 0.0, 3.0) << "level of the held note";
        ASSERT_FALSE(percents().empty());
        EXPECT_EQ(percents().front().value, percents().back().value) << "the play-head stays";
    }
}

// Whatever the order in which the mini player sends speed 0, the play-head and the play
// (a file handed over when playing starts from stop), 0x holds the note under the play-head:
// steady, at the file's level there, and the tuner reads it. The messages are those the
// player sends for each order.
TEST_F(FilePlayerPatchTest, SpeedZeroHoldsTheNoteUnderThePlayHeadWhateverTheOrder)
{
    const std::vector<float> take = twoNoteTake();
    listenToTheTuner();
    send(patch::filePlayer::throughTuner, 1);
    // What the player sends on entering stop, and on play from stop (the file goes with it).
    const auto stop = [this] {
        sendBang(patch::filePlayer::stop);
        send(patch::filePlayer::playhead, 0);
    };
    const auto playFromStop = [&](float speed) {
        send(patch::filePlayer::speed, speed);
        load(take, 48000);
        sendBang(patch::filePlayer::play);
    };
    const auto drag = [this](float percent) { send(patch::filePlayer::playhead, percent); };
    struct Order {
        const char* name;
        float percent; // where the play-head is left
        float note;
        float cents;
        std::function<void()> steps;
    };
    const Order orders[] = {
        { "0x chosen while stopped, the handle dragged, then play", 75, 64, 0,
            [&] {
                send(patch::filePlayer::speed, 0);
                drag(75);
                playFromStop(0);
            } },
        { "the handle dragged while stopped, then 0x, then play", 75, 64, 0,
            [&] {
                drag(75);
                send(patch::filePlayer::speed, 0);
                playFromStop(0);
            } },
        { "play right after choosing 0x, the handle at the start", 0, 60, 20,
            [&] {
                send(patch::filePlayer::speed, 0);
                playFromStop(0);
            } },
        { "after the file played to its end, 0x, the handle dragged back, then play", 75, 64, 0,
            [&] {
                playFromStop(100);
                render(2.2);
                ASSERT_FALSE(percents().empty());
                ASSERT_EQ(percents().back().value, 100.0f) << "the file ended";
                sendBang(patch::filePlayer::stop); // the player's own stop at 100, then its stop
                stop();
                send(patch::filePlayer::speed, 0);
                drag(75);
                playFromStop(0);
            } },
        { "0x chosen while paused, the handle dragged, then play", 75, 64, 0,
            [&] {
                playFromStop(100);
                render(0.3);
                sendBang(patch::filePlayer::pause);
                send(patch::filePlayer::speed, 0);
                drag(75);
                send(patch::filePlayer::speed, 0);
                sendBang(patch::filePlayer::unpause);
            } },
        { "0x chosen while playing, then the handle dragged", 75, 64, 0,
            [&] {
                playFromStop(100);
                render(0.3);
                send(patch::filePlayer::speed, 0);
                sendBang(patch::filePlayer::unpause);
                drag(75);
            } },
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        stop();
        render(0.3);
        events.clear();
        order.steps();
        render(0.5);
        readings.clear();
        events.clear();
        const long long from = framesRendered();
        const std::vector<float> out = render(1.5);

        const double frequency = takeNoteFrequency(order.note, order.cents);
        EXPECT_NEAR(fundamentalFrequency(out, sampleRate), frequency, frequency * 0.002) << "the note held";
        // The level of the note under the play-head, within the file.
        const size_t at = size_t(order.percent / 100 * double(take.size()));
        const double there = rms(take, at > 4800 ? at - 4800 : 0, at + 4800);
        EXPECT_NEAR(20 * std::log10(rms(out) / there), 0.0, 3.0) << "level of the held note";
        // Steady: no 10 ms stretch much quieter than the loudest (a hold that loops silence
        // with the note comes in bursts, one a grain).
        EXPECT_GT(steadiness(out, 480), 0.7) << "the held note comes in bursts";

        const std::vector<Reading> heard = readingsBetween(from, framesRendered());
        ASSERT_GT(heard.size(), 10u) << "the tuner reads the held note all along";
        for (const Reading& reading : heard)
            EXPECT_EQ(reading.note, order.note);
        EXPECT_NEAR(heard.back().cents, order.cents, 3.0);
        ASSERT_FALSE(percents().empty()) << "the player plays";
        EXPECT_NEAR(percents().back().value, order.percent, 0.01) << "the play-head stays where it was put";
    }
}

// At 1x what plays is the file itself, sample for sample, also after other speeds.
TEST_F(FilePlayerPatchTest, AtOneHundredPercentThePlainReadPlaysSampleForSample)
{
    std::vector<float> file(3 * 48000);
    uint32_t noise = 12345;
    for (float& sample : file) {
        noise = noise * 1664525u + 1013904223u;
        sample = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 24);
    }
    load(file, 48000);
    send(patch::filePlayer::speed, 100);
    sendBang(patch::filePlayer::play);
    // Where the output stands in the file: the one offset at which a stretch matches exactly.
    const auto exactFrom = [&](const std::vector<float>& out, size_t from) -> long long {
        for (long long offset = -64; offset < 3 * 48000; ++offset) {
            bool same = true;
            for (size_t i = from; i < from + 256 && same; ++i)
                same = static_cast<long long>(i) + offset >= 0
                    && out[i] == file[size_t(static_cast<long long>(i) + offset)];
            if (same)
                return offset;
        }
        return LLONG_MIN;
    };
    const auto checkExact = [&](const std::vector<float>& out, size_t from) {
        const long long offset = exactFrom(out, from);
        ASSERT_NE(offset, LLONG_MIN) << "no stretch of the file comes out as it is";
        size_t differing = 0;
        for (size_t i = from;
             i < out.size() && static_cast<long long>(i) + offset < static_cast<long long>(file.size()); ++i)
            differing += out[i] != file[size_t(static_cast<long long>(i) + offset)];
        EXPECT_EQ(differing, 0u);
    };
    checkExact(render(0.6), 960); // after the 5 ms fade-in

    send(patch::filePlayer::speed, 50);
    render(0.3);
    send(patch::filePlayer::speed, 100);
    checkExact(render(0.5), 2400); // after the 20 ms cross-fade back
}

// The tuner hears the file while it plays with the switch on: a paused, stopped or
// finished file sounds nothing and gives it back the microphone.
TEST_F(FilePlayerPatchTest, TheTunerHearsTheFileOnlyWhileItPlaysWithTheSwitchOn)
{
    microphone = sineFile(446.4, 10 * 48000, 48000); // A4, 24 cents sharp; whole periods
    for (float& sample : microphone)
        sample *= 0.6f;
    std::vector<float> take;
    addTakeNote(take, takeNoteFrequency(60, 20), 3.0, 0.25);
    load(take, 48000);
    listenToTheTuner();
    send(patch::filePlayer::speed, 100);
    const float microphoneNote = 69, fileNote = 60;

    render(0.6);
    EXPECT_EQ(noteReadLast(0.2), microphoneNote) << "at the start";
    send(patch::filePlayer::throughTuner, 1);
    render(0.6);
    EXPECT_EQ(noteReadLast(0.2), microphoneNote) << "switch on, nothing playing";
    sendBang(patch::filePlayer::play);
    render(0.6);
    EXPECT_EQ(noteReadLast(0.2), fileNote) << "playing";
    sendBang(patch::filePlayer::pause);
    render(0.6);
    EXPECT_EQ(noteReadLast(0.2), microphoneNote) << "paused";
    sendBang(patch::filePlayer::unpause);
    render(0.6);
    EXPECT_EQ(noteReadLast(0.2), fileNote) << "playing again";
    send(patch::filePlayer::throughTuner, 0);
    render(0.6);
    EXPECT_EQ(noteReadLast(0.2), microphoneNote) << "switch off while playing";
    send(patch::filePlayer::throughTuner, 1);
    render(0.3);
    EXPECT_EQ(noteReadLast(0.1), fileNote) << "switch on again";
    sendBang(patch::filePlayer::stop);
    render(0.6);
    EXPECT_EQ(noteReadLast(0.2), microphoneNote) << "stopped";
    sendBang(patch::filePlayer::play);
    render(0.6);
    ASSERT_EQ(noteReadLast(0.2), fileNote);
    events.clear();
    render(3.0);
    ASSERT_FALSE(percents().empty());
    EXPECT_EQ(percents().back().value, 100.0f);
    EXPECT_EQ(noteReadLast(0.2), microphoneNote) << "the file has ended";
}
