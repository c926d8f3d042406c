// PortAudio's buffer processor, driven the way its ALSA host API drives it for our duplex
// stream on ALSA's `jack` PCM, whose period is a multiple of the JACK server's: when the
// capture side falls a period behind the playback side, a cycle finds no common frames,
// and the next one has output but "no input". The shared library keeps the buffer
// processor to itself, so these tests link its code from the same PortAudio's static
// archive (tests/CMakeLists.txt) and declare the few functions they call.
#include "platform/PortAudioBufferProcessor.h"

#include "platform/PortAudioDevice.h"
#include "support/ChildTestRun.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

extern "C" {
// PortAudio's own allocation lives beside its front end, which the test must not link a
// second time: the buffer processor gets these.
void* PaUtil_AllocateMemory(long size) { return std::malloc(static_cast<size_t>(size)); }
void PaUtil_FreeMemory(void* block) { std::free(block); }

PaError PaUtil_InitializeBufferProcessor(portaudio19::BufferProcessor* processor, int inputChannelCount,
    PaSampleFormat userInputSampleFormat, PaSampleFormat hostInputSampleFormat, int outputChannelCount,
    PaSampleFormat userOutputSampleFormat, PaSampleFormat hostOutputSampleFormat, double sampleRate,
    PaStreamFlags streamFlags, unsigned long framesPerUserBuffer, unsigned long framesPerHostBuffer,
    portaudio19::HostBufferSizeMode hostBufferSizeMode, PaStreamCallback* streamCallback, void* userData);
void PaUtil_TerminateBufferProcessor(portaudio19::BufferProcessor* processor);
void PaUtil_ResetBufferProcessor(portaudio19::BufferProcessor* processor);
void PaUtil_BeginBufferProcessing(
    portaudio19::BufferProcessor* processor, PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags);
unsigned long PaUtil_EndBufferProcessing(portaudio19::BufferProcessor* processor, int* callbackResult);
void PaUtil_SetInputFrameCount(portaudio19::BufferProcessor* processor, unsigned long frameCount);
void PaUtil_SetNoInput(portaudio19::BufferProcessor* processor);
void PaUtil_SetInterleavedInputChannels(
    portaudio19::BufferProcessor* processor, unsigned int firstChannel, void* data, unsigned int channelCount);
void PaUtil_SetOutputFrameCount(portaudio19::BufferProcessor* processor, unsigned long frameCount);
void PaUtil_SetInterleavedOutputChannels(
    portaudio19::BufferProcessor* processor, unsigned int firstChannel, void* data, unsigned int channelCount);
}

namespace {

// What the stream's callback saw.
struct ProcessorCallbacks {
    int count = 0;
    unsigned long frames = 0;
    bool inputMissing = false;
    bool inputNotSilent = false;
};

int processorCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
    PaStreamCallbackFlags, void* user)
{
    auto* seen = static_cast<ProcessorCallbacks*>(user);
    ++seen->count;
    seen->frames += frames;
    const auto* in = static_cast<const float*>(input);
    if (!in)
        seen->inputMissing = true;
    for (unsigned long i = 0; in && i < frames; ++i)
        seen->inputNotSilent = seen->inputNotSilent || in[i] != 0.0f;
    std::fill_n(static_cast<float*>(output), frames, 0.5f);
    return paContinue;
}

// The period ALSA's `jack` PCM sets when asked for `frames`: the nearest multiple of the
// server's period.
unsigned long jackPcmPeriod(unsigned long frames, unsigned long serverPeriod)
{
    const unsigned long below = std::max(serverPeriod, frames / serverPeriod * serverPeriod);
    return frames - below <= below + serverPeriod - frames ? below : below + serverPeriod;
}

// The frames our duplex stream asks for on a device that is not a JACK server's own.
unsigned long framesWeAskFor()
{
    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    device.setPreferredBufferDuration(0.08);
    return static_cast<unsigned long>(device.maximumFramesPerCallback());
}

struct JackPcmRoute {
    const char* name;
    unsigned long serverPeriod; // the JACK server's
    bool hostChoosesPeriod; // we ask for no size, as a stream reopened when ours is not taken
};

void PrintTo(const JackPcmRoute& route, std::ostream* out) { *out << route.name; }

class BufferProcessorOnTheJackPcm : public ::testing::TestWithParam<JackPcmRoute> { };

// A cycle with no common frames leaves the input's frame count at a whole host period;
// the next cycle has no input and one server period of output. The callback then gets
// silence for the missing input; PortAudio's adapting path (our old 3520 frames against
// the 3584 of the `jack` PCM) converts from the null input pointer there and crashes, so
// the cycles run in a child process.
TEST_P(BufferProcessorOnTheJackPcm, AMissingInputAfterACycleWithoutCommonFramesGivesSilence)
{
    if (!childtest::isTestChild()) {
        const childtest::Outcome child = childtest::runCurrentTest({}, 60000);
        ASSERT_TRUE(child.ran) << child.output.toStdString();
        EXPECT_EQ(child.exitCode, 0) << "the buffer processor crashed or failed:\n" << child.output.toStdString();
        return;
    }
    childtest::announceStart();
    const JackPcmRoute route = GetParam();
    const unsigned long ours = framesWeAskFor();
    const unsigned long userFrames = route.hostChoosesPeriod ? paFramesPerBufferUnspecified : ours;
    const unsigned long hostPeriod = jackPcmPeriod(ours, route.serverPeriod);
    SCOPED_TRACE(testing::Message() << "our frames " << userFrames << ", host period " << hostPeriod);

    portaudio19::BufferProcessor processor {};
    ProcessorCallbacks seen;
    ASSERT_EQ(PaUtil_InitializeBufferProcessor(&processor, 1, paFloat32, paFloat32, 1, paFloat32, paFloat32, 44100.0,
                  paNoFlag, userFrames, hostPeriod, portaudio19::fixedHostBufferSize, &processorCallback, &seen),
        paNoError);
    PaUtil_ResetBufferProcessor(&processor);
    std::vector<float> capture(hostPeriod, 0.0f), playback(hostPeriod, 0.0f);
    PaStreamCallbackTimeInfo time {};
    int result = paContinue;

    // A whole period each way.
    PaUtil_BeginBufferProcessing(&processor, &time, 0);
    PaUtil_SetInterleavedInputChannels(&processor, 0, capture.data(), 1);
    PaUtil_SetInputFrameCount(&processor, hostPeriod);
    PaUtil_SetInterleavedOutputChannels(&processor, 0, playback.data(), 1);
    PaUtil_SetOutputFrameCount(&processor, hostPeriod);
    EXPECT_EQ(PaUtil_EndBufferProcessing(&processor, &result), hostPeriod);

    // No common frames: both counts are set to 0 (a whole host period to PortAudio), and
    // nothing is processed.
    PaUtil_BeginBufferProcessing(&processor, &time, 0);
    PaUtil_SetInterleavedInputChannels(&processor, 0, capture.data(), 1);
    PaUtil_SetInterleavedOutputChannels(&processor, 0, playback.data(), 1);
    PaUtil_SetInputFrameCount(&processor, 0);
    PaUtil_SetOutputFrameCount(&processor, 0);

    // Capture is not ready: no input, one server period of output.
    seen = ProcessorCallbacks {};
    std::fill(playback.begin(), playback.end(), 0.0f);
    PaUtil_BeginBufferProcessing(&processor, &time, paInputUnderflow);
    PaUtil_SetNoInput(&processor);
    PaUtil_SetInterleavedOutputChannels(&processor, 0, playback.data(), 1);
    PaUtil_SetOutputFrameCount(&processor, route.serverPeriod);
    EXPECT_EQ(PaUtil_EndBufferProcessing(&processor, &result), route.serverPeriod);
    EXPECT_EQ(result, paContinue);
    EXPECT_GT(seen.count, 0);
    EXPECT_EQ(seen.frames, route.serverPeriod) << "the callback renders the output there is room for";
    EXPECT_FALSE(seen.inputMissing);
    EXPECT_FALSE(seen.inputNotSilent) << "a missing input is silence";
    EXPECT_EQ(playback[0], 0.5f);
    EXPECT_EQ(playback[route.serverPeriod - 1], 0.5f);
    PaUtil_TerminateBufferProcessor(&processor);
}

INSTANTIATE_TEST_SUITE_P(PortAudio, BufferProcessorOnTheJackPcm,
    ::testing::Values(JackPcmRoute { "server256", 256, false }, JackPcmRoute { "server128", 128, false },
        JackPcmRoute { "server1024", 1024, false }, JackPcmRoute { "server384HostChooses", 384, true }),
    [](const ::testing::TestParamInfo<JackPcmRoute>& info) { return std::string(info.param.name); });

} // namespace
