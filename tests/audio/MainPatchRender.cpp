/*
 * Runs the application's tuner patch offline for tests, one block at a time. SetUp registers the
 * custom Pd objects, drops queued messages, checks that no playback array is still open, opens
 * audio at the test rate and only then opens the patch, and routes every watched float into
 * `events` with the frame count at its delivery. renderFrames optionally publishes the tempo
 * session and host time, feeds the looping microphone, keeps the left output channel and polls
 * after each block. TearDown clears the published session, removes the listener, stops audio and
 * closes the patch.
 */
#include "audio/MainPatchRender.h"

#include "audio/LinkTickContext.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/pd/VeltoroPdObjects.h"
#include "audio/pd/abl_link_tilde.h"

#include <algorithm>
#include <cmath>

void MainPatchRender::SetUp()
{
    veltoro_pd_objects_setup();
    abl_link_tilde_setup();
    PdDispatcher::shared().poll(); // drop whatever an earlier test left queued
    // The patch's playback array must be the only one by that name, or the file player
    // reads one array while the samples go to the other.
    ASSERT_LT(PdBase::shared().arraySize(patch::playbackArray::array), 0)
        << "an earlier test left a patch with a playback array open";
    // The engine runs at the test's rate before the patch opens: what the patch sets up as
    // it loads follows the rate it finds, whatever rate an earlier test left.
    ASSERT_TRUE(PdBase::shared().openAudio(1, 2, sampleRate));
    patch_ = PdBase::shared().openPatch("MAIN_TUNER.pd", VELTORO_SOURCE_RESOURCES);
    ASSERT_NE(patch_, nullptr);
    listener_.onFloat = [this](float value, const std::string& source) {
        events[source].push_back({ frames_, value });
    };
    PdBase::shared().computeAudio(true);
}

void MainPatchRender::TearDown()
{
    // Clears the session that renderFrames published, since renderFrames only publishes while
    // `tempoSession` is set.
    LinkTickContext::publishSessionState(nullptr);
    PdDispatcher::shared().removeAllListeners(&listener_);
    PdBase::shared().computeAudio(false);
    PdBase::shared().closePatch(patch_);
    // Drops messages queued while the patch closed, so the next test starts empty.
    PdDispatcher::shared().poll();
}

void MainPatchRender::watch(const std::string& source) { PdDispatcher::shared().addListener(&listener_, source); }

std::vector<float> MainPatchRender::render(double seconds) { return renderFrames(std::llround(seconds * sampleRate)); }

std::vector<float> MainPatchRender::renderFrames(long long frames)
{
    const int block = PdBase::blockSize();
    // Rounds up to whole blocks: with 64-frame blocks, 100 frames give 2 blocks and 128 returned
    // samples, so the result can be longer than asked.
    const long long blocks = (frames + block - 1) / block;
    std::vector<float> left(static_cast<size_t>(blocks * block));
    std::vector<float> input(static_cast<size_t>(block), 0.0f);
    std::vector<float> output(static_cast<size_t>(2 * block));
    for (long long b = 0; b < blocks; ++b) {
        if (tempoSession) {
            LinkTickContext::publishSessionState(tempoSession);
            // Taken before `frames_` advances, so the host time marks the start of the block about
            // to run.
            LinkTickContext::publishTickHostTime(hostTimeNow());
        }
        // Indexes by the total frames rendered, so the microphone keeps looping across separate
        // render calls instead of restarting.
        for (int i = 0; i < block && !microphone.empty(); ++i)
            input[size_t(i)] = microphone[size_t(frames_ + i) % microphone.size()];
        PdBase::shared().processFloat(1, input.data(), output.data());
        for (int i = 0; i < block; ++i)
            left[static_cast<size_t>(b * block + i)] = output[static_cast<size_t>(2 * i)];
        frames_ += block;
        // Polled after `frames_` advances, so each event carries the frame at the end of its
        // block.
        PdDispatcher::shared().poll();
    }
    return left;
}

uint64_t MainPatchRender::hostTimeNow() const
{
    // One second of offset plus elapsed time: 48000 frames give 2,000,000,000 ns. Multiplying
    // before dividing keeps whole nanoseconds.
    return 1000000000ULL + static_cast<uint64_t>(frames_) * 1000000000ULL / sampleRate;
}

void MainPatchRender::send(const std::string& receiver, float value) { PdBase::shared().sendFloat(value, receiver); }

void MainPatchRender::sendList(const std::string& receiver, const std::vector<float>& values)
{
    PdBase::shared().sendList(values, receiver);
}

void MainPatchRender::sendBang(const std::string& receiver) { PdBase::shared().sendBang(receiver); }

void MainPatchRender::sendSymbol(const std::string& receiver, const std::string& symbol)
{
    PdBase::shared().sendSymbol(symbol, receiver);
}

std::vector<float> MainPatchRender::valuesFrom(const std::string& source) const
{
    std::vector<float> values;
    const auto found = events.find(source);
    if (found != events.end())
        for (const Event& event : found->second)
            values.push_back(event.value);
    // A source that was never watched or never sent yields an empty vector.
    return values;
}
