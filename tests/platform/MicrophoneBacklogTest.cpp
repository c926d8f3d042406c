// The microphone's frames between the capture and the render: each frame carries its own
// number, so what the render gets shows what was skipped, padded or kept in order.
#include "platform/MicrophoneBacklog.h"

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

// What the patch skips is still the musician's sound: every frame the capture delivered
// reaches either the sink (the recorder) or a chunk, each once and in order, while a backlog
// is skipped; frames forgotten by clear() (a stream opened anew) reach neither.
TEST(MicrophoneBacklog, SkippedFramesReachTheSinkInOrderAndClearedOnesDoNot)
{
    MicrophoneBacklog microphone(1, 16384, 65536);
    std::vector<float> kept;
    microphone.setSkippedSink(
        [](void* context, const float* samples, size_t frames) {
            auto* into = static_cast<std::vector<float>*>(context);
            into->insert(into->end(), samples, samples + frames);
        },
        &kept);
    NumberedCapture capture(microphone);
    capture.capture(44100);
    for (int i = 0; i < 8; ++i) {
        const std::vector<float> chunk = take(microphone, 882);
        kept.insert(kept.end(), chunk.begin(), chunk.end());
        capture.capture(882);
    }
    ASSERT_FALSE(kept.empty());
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], float(i + 1)) << "frame " << i << " of " << kept.size();

    const size_t before = kept.size();
    microphone.clear();
    EXPECT_EQ(kept.size(), before) << "a cleared backlog is not the take's";
    EXPECT_EQ(microphone.waitingFrames(), 0u);
}
