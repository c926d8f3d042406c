// The microphone's frames between the capture and the render: each frame carries its own
// number, so what the render gets shows what was skipped, padded or kept in order.
#include "platform/MicrophoneBacklog.h"

#include "platform/HostClock.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int backlog = 2646;

// Feeds frames numbered from 1 on (0 stands for padded silence).
class NumberedCapture {
public:
    explicit NumberedCapture(MicrophoneBacklog& backlog)
        : backlog_(backlog)
    {
    }
    void capture(size_t frames)
    {
        std::vector<float> samples(frames);
        for (float& sample : samples)
            sample = float(++newest_);
        backlog_.push(samples.data(), frames);
    }
    size_t newest() const { return newest_; }

private:
    MicrophoneBacklog& backlog_;
    size_t newest_ = 0;
};

std::vector<float> take(MicrophoneBacklog& microphone, int frames)
{
    const float* chunk = microphone.take(frames, backlog);
    return std::vector<float>(chunk, chunk + frames);
}

// A backlog that grew while the render did not run (a stalled server), within the capacity
// or beyond it: the next chunk holds no frame further behind the newest than the backlog and
// the chunk, its frames in order, and the chunks after it go on from there without skipping
// again.
TEST(MicrophoneBacklog, AGrownBacklogIsSkippedOnceToWithinItsBound)
{
    for (const size_t grown : { size_t(44100), size_t(3 * 44100) }) {
        SCOPED_TRACE(grown);
        MicrophoneBacklog microphone(1, 16384, 65536);
        NumberedCapture capture(microphone);
        capture.capture(grown);
        const std::vector<float> chunk = take(microphone, 882);
        float last = 0;
        for (size_t i = 0; i < chunk.size(); ++i) {
            if (chunk[i] == 0.0f)
                continue; // silence for frames that were lost
            EXPECT_LE(capture.newest() - size_t(chunk[i]), size_t(backlog + 882)) << "at " << i;
            if (last != 0) {
                ASSERT_EQ(chunk[i], last + 1) << "at " << i;
            }
            last = chunk[i];
        }
        EXPECT_LE(microphone.lagFrames(), backlog + 882);

        last = 0;
        for (int cycle = 0; cycle < 50; ++cycle) {
            capture.capture(882);
            const std::vector<float> next = take(microphone, 882);
            if (last != 0) {
                ASSERT_EQ(next.front(), last + 1) << "a skip in cycle " << cycle;
            }
            EXPECT_LE(capture.newest() - size_t(next.front()), size_t(backlog + 882));
            last = next.back();
        }
    }
}

// A steady capture in 10-ms fragments beside a render of 20-ms chunks, the two out of step
// by up to a fragment either way, neither skips nor pads once it runs.
TEST(MicrophoneBacklog, ASteadyCaptureBesideTheRenderIsHandedOverWhole)
{
    MicrophoneBacklog microphone(1, 16384, 65536);
    NumberedCapture capture(microphone);
    capture.capture(441);
    float last = 0;
    const int jitter[] = { 0, 1, 2, 0, 2, 1, 0, 0, 2, 1 };
    for (int cycle = 0; cycle < 400; ++cycle) {
        // Two fragments a chunk, some of them late into the next chunk.
        capture.capture(441 * size_t(jitter[cycle % 10] == 2 ? 1 : 2));
        if (jitter[(cycle + 9) % 10] == 2)
            capture.capture(441);
        const std::vector<float> chunk = take(microphone, 882);
        if (cycle < 10) {
            last = chunk.back();
            continue;
        }
        ASSERT_EQ(chunk.front(), last + 1) << "a skip or silence in cycle " << cycle;
        for (size_t i = 1; i < chunk.size(); ++i)
            ASSERT_EQ(chunk[i], chunk[i - 1] + 1) << "cycle " << cycle << " at " << i;
        last = chunk.back();
    }
}

// Less than a chunk waiting: silence first, the newest frames last; a lost stretch of the
// capture comes as silence in its place; clear forgets what waits.
TEST(MicrophoneBacklog, AShortChunkIsPaddedBeforeTheNewestFramesAndAHoleIsSilence)
{
    MicrophoneBacklog microphone(1, 1024, 4096);
    NumberedCapture capture(microphone);
    capture.capture(100);
    const std::vector<float> chunk = take(microphone, 256);
    EXPECT_EQ(chunk[155], 0.0f);
    EXPECT_EQ(chunk[156], 1.0f);
    EXPECT_EQ(chunk[255], 100.0f);

    microphone.pushSilence(64);
    capture.capture(64);
    const std::vector<float> next = take(microphone, 128);
    EXPECT_EQ(next[63], 0.0f);
    EXPECT_EQ(next[64], 101.0f);

    capture.capture(500);
    microphone.clear();
    EXPECT_EQ(take(microphone, 16), std::vector<float>(16, 0.0f));
}

// Interleaved channels stay whole frames: a skip never splits one.
TEST(MicrophoneBacklog, SkippingKeepsTheChannelsOfAFrameTogether)
{
    MicrophoneBacklog microphone(2, 4096, 65536);
    std::vector<float> frames(2 * 20001);
    for (size_t frame = 0; frame < 20001; ++frame) {
        frames[2 * frame] = float(frame);
        frames[2 * frame + 1] = -float(frame);
    }
    microphone.push(frames.data(), 20001);
    const float* chunk = microphone.take(441, backlog);
    for (int frame = 0; frame < 441; ++frame)
        ASSERT_EQ(chunk[2 * frame + 1], -chunk[2 * frame]) << "frame " << frame;
}

} // namespace

namespace {

// What the capture sink (the take) got: the frames in order, 0 for silence.
struct Take {
    static void receive(void* context, uint64_t, const float* samples, size_t frames)
    {
        auto* take = static_cast<Take*>(context);
        for (size_t i = 0; i < frames; ++i)
            take->frames.push_back(samples ? samples[i] : 0.0f);
    }
    // The numbered frames are all there, once and in order, from 1 on; silence between them
    // counted.
    void expectEveryFrameOnceInOrder(size_t newest, size_t* silent = nullptr) const
    {
        size_t next = 1;
        size_t quiet = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i] == 0.0f) {
                ++quiet;
                continue;
            }
            ASSERT_EQ(size_t(frames[i]), next) << "at " << i;
            ++next;
        }
        EXPECT_EQ(next - 1, newest);
        if (silent)
            *silent = quiet;
        else
            EXPECT_EQ(quiet, 0u) << "silence where nothing was missing";
    }
    std::vector<float> frames;
};

// A capture and a render on clocks of their own, driven in the order their host times come:
// 10-ms fragments of the capture, 1024-frame chunks of the render.
struct TwoClocks {
    TwoClocks(MicrophoneBacklog& backlog, double captureSpeed, double renderSpeed)
        : backlog(backlog)
        , captureSpeed(captureSpeed)
        , renderSpeed(renderSpeed)
    {
    }
    static uint64_t ticks(double seconds) { return uint64_t(1000 + seconds * HostClock::ticksPerSecond()); }
    // Runs until `until` seconds; the capture delivers nothing of what comes between
    // `stallFrom` and `stallTo` (a server whose clock stood still).
    void run(double until, double stallFrom = -1, double stallTo = -1)
    {
        while (std::min(captureAt, renderAt) < until) {
            if (captureAt <= renderAt) {
                if (captureAt < stallFrom || captureAt >= stallTo)
                    push(441, captureAt);
                captureAt += 441 / (44100 * captureSpeed);
            } else {
                const float* chunk = backlog.take(1024, backlogFrames);
                for (int i = 0; i < 1024; ++i) {
                    if (chunk[i] != 0.0f) {
                        EXPECT_LE(newest - size_t(chunk[i]), size_t(backlogFrames + 1024));
                    }
                }
                renderAt += 1024 / (44100 * renderSpeed);
            }
        }
    }
    void push(size_t frames, double at)
    {
        std::vector<float> samples(frames);
        for (float& sample : samples)
            sample = float(++newest);
        backlog.push(samples.data(), frames, ticks(at));
    }

    MicrophoneBacklog& backlog;
    double captureSpeed;
    double renderSpeed;
    double captureAt = 0;
    double renderAt = 0.005;
    size_t newest = 0;
    const int backlogFrames = 2646;
};

} // namespace

// A microphone on a clock a little faster or slower than the output's: the patch skips or
// is padded to stay near the newest frame, and counts it; the take gets every frame the
// capture delivered, once, in order, and never the render's padding.
TEST(MicrophoneBacklog, TheTakeGetsEveryCapturedFrameOnceWhateverTheRendersClock)
{
    struct Case {
        const char* name;
        double captureSpeed;
        double renderSpeed;
    };
    for (const Case& c : { Case { "capture faster", 1.01, 0.99 }, Case { "capture slower", 0.99, 1.01 } }) {
        SCOPED_TRACE(c.name);
        MicrophoneBacklog microphone(1, 16384, 65536);
        Take take;
        microphone.setCaptureSink(&Take::receive, &take);
        TwoClocks clocks(microphone, c.captureSpeed, c.renderSpeed);
        clocks.run(60.0);
        ASSERT_NO_FATAL_FAILURE(take.expectEveryFrameOnceInOrder(clocks.newest));
        EXPECT_EQ(microphone.gapFrames(), 0u);
        if (c.captureSpeed > c.renderSpeed) {
            EXPECT_GT(microphone.skippedFrames(), 44100u) << "about 2 % of a minute";
            EXPECT_LT(microphone.paddedFrames(), 4096u);
        } else {
            EXPECT_GT(microphone.paddedFrames(), 44100u);
            EXPECT_LT(microphone.skippedFrames(), 4096u);
        }
    }
}

// The capture stops for 0.4 s (a stalled server). One that kept recording hands the frames
// over late, in a burst: the take gets them and no silence. One whose clock stood still
// (PipeWire's) never delivers them: the take gets 0.4 s of silence where they are missing,
// so that what follows keeps its place, and counts it.
TEST(MicrophoneBacklog, AStallIsSilenceInTheTakeOnlyWhereItsFramesNeverCame)
{
    for (const bool keptThrough : { true, false }) {
        SCOPED_TRACE(keptThrough ? "kept through" : "stood still");
        MicrophoneBacklog microphone(1, 16384, 65536);
        Take take;
        microphone.setCaptureSink(&Take::receive, &take);
        TwoClocks clocks(microphone, 1.0, 1.0);
        if (keptThrough) {
            clocks.run(1.0);
            // Nothing for 0.4 s, then all of it at once.
            clocks.captureAt = 1.4;
            clocks.push(size_t(0.4 * 44100), 1.4);
            clocks.run(3.0);
        } else {
            clocks.run(3.0, 1.0, 1.4);
        }
        size_t silent = 0;
        ASSERT_NO_FATAL_FAILURE(take.expectEveryFrameOnceInOrder(clocks.newest, &silent));
        if (keptThrough) {
            EXPECT_EQ(silent, 0u);
        } else {
            EXPECT_NEAR(double(silent), 0.4 * 44100, 2 * 441);
            // Where it was missing: right after the last frame before the stall.
            const auto first = std::find(take.frames.begin(), take.frames.end(), 0.0f);
            ASSERT_NE(first, take.frames.begin());
            EXPECT_NEAR(double(*(first - 1)), 1.0 * 44100, 441);
        }
        EXPECT_EQ(microphone.gapFrames(), silent);
        // The take is as long as the time that passed.
        EXPECT_NEAR(double(take.frames.size()), 3.0 * 44100, 3 * 441);
    }
}

// A microphone on a clock half a percent slower than the host's falls behind it by 0.3 s a
// minute: that is its pace, not frames lost. A stall after a minute whose frames all come
// late adds no silence to the take.
TEST(MicrophoneBacklog, AMicrophoneOnASlowerClockIsNotTakenForOneThatLostFramesAtAStall)
{
    MicrophoneBacklog microphone(1, 16384, 65536);
    Take take;
    microphone.setCaptureSink(&Take::receive, &take);
    TwoClocks clocks(microphone, 0.995, 1.0);
    clocks.run(60.0);
    // Nothing for 0.4 s, then all of it at once.
    const double resumedAt = clocks.captureAt + 0.4;
    clocks.push(size_t(0.4 * 44100 * 0.995), resumedAt);
    clocks.captureAt = resumedAt + 441 / (44100 * 0.995);
    clocks.run(63.0);
    size_t silent = 0;
    ASSERT_NO_FATAL_FAILURE(take.expectEveryFrameOnceInOrder(clocks.newest, &silent));
    EXPECT_EQ(silent, 0u);
    EXPECT_EQ(microphone.gapFrames(), 0u);
}

// A hole the server reports is silence for the patch and the take alike, in its place.
TEST(MicrophoneBacklog, AReportedHoleIsSilenceInTheTake)
{
    MicrophoneBacklog microphone(1, 4096, 65536);
    Take take;
    microphone.setCaptureSink(&Take::receive, &take);
    std::vector<float> first(441, 1.0f);
    std::vector<float> second(441, 2.0f);
    microphone.push(first.data(), first.size(), TwoClocks::ticks(0.01));
    microphone.pushSilence(441, TwoClocks::ticks(0.02));
    microphone.push(second.data(), second.size(), TwoClocks::ticks(0.03));
    ASSERT_EQ(take.frames.size(), 3 * 441u);
    EXPECT_EQ(take.frames[440], 1.0f);
    EXPECT_EQ(take.frames[441], 0.0f);
    EXPECT_EQ(take.frames[881], 0.0f);
    EXPECT_EQ(take.frames[882], 2.0f);
    EXPECT_EQ(microphone.gapFrames(), 441u);
}

namespace {

// A server that delivers the microphone in fragments of 2048 frames (a graph run at that
// quantum) and stops for half a second at 5 s. Either it kept recording then (its frames
// come late), or its clock stood still (they never come); after the stop it hands what it
// kept over at once or slowly, and in bursts of several fragments or one by one. Each frame
// carries its number; the take's frames are checked against the time they were played.
struct SlowHandOver {
    const char* name;
    double lostSeconds; // of the stop, never recorded
    double pace; // how much faster than real time the backlog drains after the stop (0: at once)
    int burst; // fragments delivered together
};

void PrintTo(const SlowHandOver& c, std::ostream* os) { *os << c.name; }

class MicrophoneBacklogHandedOverSlowly : public ::testing::TestWithParam<SlowHandOver> { };

TEST_P(MicrophoneBacklogHandedOverSlowly, TheTakeHoldsEachMomentOnceWhereItWasPlayed)
{
    const SlowHandOver c = GetParam();
    constexpr double rate = 44100;
    constexpr size_t fragment = 2048;
    constexpr double stopFrom = 5.0;
    constexpr double stopTo = 5.5;
    constexpr double until = 20.0;
    MicrophoneBacklog microphone(1, 16384, 65536);
    Take take;
    microphone.setCaptureSink(&Take::receive, &take);

    // When each fragment was recorded whole (after the stop, later by what was lost), and
    // when it is delivered.
    struct Fragment {
        double recorded;
        double delivered;
    };
    std::vector<Fragment> fragments;
    size_t firstAfterStop = 0; // the number of the first frame recorded after the stop
    for (size_t k = 0;; ++k) {
        double recorded = double((k + 1) * fragment) / rate;
        if (recorded >= stopFrom) {
            recorded += c.lostSeconds;
            if (firstAfterStop == 0)
                firstAfterStop = k * fragment + 1;
        }
        if (recorded > until)
            break;
        double delivered = recorded + 0.002;
        if (recorded >= stopFrom) {
            const double drained = c.pace > 0 ? stopTo + (recorded - stopFrom) / c.pace : stopTo;
            delivered = std::max(delivered, drained);
        }
        fragments.push_back({ recorded, delivered });
    }
    // Delivered in bursts: each fragment comes with the last of its group.
    for (size_t k = 0; k < fragments.size(); ++k) {
        const size_t last = std::min(fragments.size() - 1, k - k % size_t(c.burst) + size_t(c.burst) - 1);
        fragments[k].delivered = std::max(fragments[k].delivered, fragments[last].delivered);
    }
    size_t number = 0;
    for (const Fragment& f : fragments) {
        std::vector<float> samples(fragment);
        for (float& sample : samples)
            sample = float(++number);
        microphone.push(samples.data(), fragment, TwoClocks::ticks(f.delivered));
    }
    // A while on at the real pace, so that whatever was held has settled.
    const double last = fragments.back().recorded;
    for (double at = last + double(fragment) / rate; at < last + 2.0; at += double(fragment) / rate) {
        std::vector<float> samples(fragment);
        for (float& sample : samples)
            sample = float(++number);
        microphone.push(samples.data(), fragment, TwoClocks::ticks(at + 0.002));
    }
    const double played = last + 2.0;

    size_t silent = 0;
    ASSERT_NO_FATAL_FAILURE(take.expectEveryFrameOnceInOrder(number, &silent));
    EXPECT_NEAR(double(silent) / rate, c.lostSeconds, 0.1) << "silence only for what was never recorded";
    EXPECT_NEAR(double(take.frames.size()) / rate, played, 0.1) << "the take against the time that passed";
    // Each frame where it was played: its number, and after the stop the time lost too. Those
    // recorded before the stop but delivered with the first ones after it may sit on either
    // side of the silence: nothing tells when in their delivery the stop came.
    const size_t straddling = firstAfterStop - std::min(firstAfterStop, size_t(c.burst - 1) * fragment);
    double worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < take.frames.size(); ++i) {
        const float value = take.frames[i];
        if (value == 0.0f || (size_t(value) >= straddling && size_t(value) < firstAfterStop))
            continue;
        const double expected = double(value) - 1 + (size_t(value) >= firstAfterStop ? c.lostSeconds * rate : 0.0);
        if (std::abs(double(i) - expected) > worst) {
            worst = std::abs(double(i) - expected);
            worstAt = i;
        }
    }
    EXPECT_LE(worst / rate, 0.1) << "frame " << take.frames[worstAt] << " sits " << worst / rate
                                 << " s from where it was played";
}

INSTANTIATE_TEST_SUITE_P(Servers, MicrophoneBacklogHandedOverSlowly,
    ::testing::Values(SlowHandOver { "KeptAndHandedOverAtOnce", 0.0, 0.0, 1 },
        SlowHandOver { "KeptAndHandedOverSlowly", 0.0, 1.2, 1 },
        SlowHandOver { "KeptAndHandedOverSlowlyInBursts", 0.0, 1.1, 4 },
        SlowHandOver { "KeptAndHandedOverAtOnceInBursts", 0.0, 0.0, 4 },
        SlowHandOver { "LostWhileTheClockStoodStill", 0.5, 0.0, 1 },
        SlowHandOver { "LostThenWhatCameAfterHandedOverSlowlyInBursts", 0.5, 1.2, 2 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
