// PortAudio's buffer processor, driven the way its ALSA host API drives it for a duplex
// stream on ALSA's `jack` PCM, whose period is a multiple of the JACK server's: when the
// capture side falls a period behind the playback side, a cycle finds no common frames,
// and the next one has output but "no input". The shared library keeps the buffer
// processor to itself, so these tests link its code from the same PortAudio's static
// archive (tests/CMakeLists.txt) and declare the few functions they call; the processor's
// state is an opaque block of memory to them.
#include "support/ChildTestRun.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <portaudio.h>
#include <vector>

extern "C" {
// PortAudio's own allocation lives beside its front end, which the test must not link a
// second time: the buffer processor gets these.
void* PaUtil_AllocateMemory(long size) { return std::malloc(static_cast<size_t>(size)); }
void PaUtil_FreeMemory(void* block) { std::free(block); }

// What ALSA's host API tells the processor of its periods: a fixed size.
constexpr int paUtilFixedHostBufferSize = 0;

PaError PaUtil_InitializeBufferProcessor(void* processor, int inputChannelCount, PaSampleFormat userInputSampleFormat,
    PaSampleFormat hostInputSampleFormat, int outputChannelCount, PaSampleFormat userOutputSampleFormat,
    PaSampleFormat hostOutputSampleFormat, double sampleRate, PaStreamFlags streamFlags,
    unsigned long framesPerUserBuffer, unsigned long framesPerHostBuffer, int hostBufferSizeMode,
    PaStreamCallback* streamCallback, void* userData);
void PaUtil_TerminateBufferProcessor(void* processor);
void PaUtil_ResetBufferProcessor(void* processor);
void PaUtil_BeginBufferProcessing(void* processor, PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags);
unsigned long PaUtil_EndBufferProcessing(void* processor, int* callbackResult);
void PaUtil_SetInputFrameCount(void* processor, unsigned long frameCount);
void PaUtil_SetNoInput(void* processor);
void PaUtil_SetInterleavedInputChannels(
    void* processor, unsigned int firstChannel, void* data, unsigned int channelCount);
void PaUtil_SetOutputFrameCount(void* processor, unsigned long frameCount);
void PaUtil_SetInterleavedOutputChannels(
    void* processor, unsigned int firstChannel, void* data, unsigned int channelCount);
}

namespace {

// Room for the processor's state: a few hundred bytes in every 19.x.
struct alignas(64) ProcessorStorage {
    unsigned char bytes[16384] {};
};

// What the stream's callback saw.
struct ProcessorCallbacks {
    int count = 0;
    unsigned long frames = 0;
    unsigned long largest = 0;
    bool inputMissing = false;
    bool inputNotSilent = false;
};

int processorCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
    PaStreamCallbackFlags, void* user)
{
    auto* seen = static_cast<ProcessorCallbacks*>(user);
    ++seen->count;
    seen->frames += frames;
    seen->largest = std::max(seen->largest, frames);
    const auto* in = static_cast<const float*>(input);
    if (!in)
        seen->inputMissing = true;
    for (unsigned long i = 0; in && i < frames; ++i)
        seen->inputNotSilent = seen->inputNotSilent || in[i] != 0.0f;
    std::fill_n(static_cast<float*>(output), frames, 0.5f);
    return paContinue;
}

struct JackPcmRoute {
    const char* name;
    unsigned long serverPeriod; // the JACK server's
    unsigned long hostPeriod; // the `jack` PCM's: a multiple of the server's
    unsigned long userFrames; // what the stream asks for
    bool adaptingCrashes; // PortAudio's adapting path, kept as the fault it is
};

void PrintTo(const JackPcmRoute& route, std::ostream* out) { *out << route.name; }

class BufferProcessorOnTheJackPcm : public ::testing::TestWithParam<JackPcmRoute> { };

// A cycle with no common frames leaves the input's frame count at a whole host period;
// the next cycle has no input and one server period of output. A stream that asks for no
// buffer size (as our duplex stream does on ALSA) is never adapted: its callback gets the
// host's frames as they come, and silence for the missing input. A fixed buffer that is
// not a whole number of the host's periods (4096 frames against 4224 on a 384-frame
// server) takes PortAudio's adapting path, which converts from the null input pointer
// there and crashes: the cycles run in a child process, and that case checks the crash,
// so the fixture is known to reach the fault the other cases stay clear of.
TEST_P(BufferProcessorOnTheJackPcm, AMissingInputAfterACycleWithoutCommonFramesGivesSilence)
{
    const JackPcmRoute route = GetParam();
    if (!childtest::isTestChild()) {
        const childtest::Outcome child = childtest::runCurrentTest({}, 60000);
        ASSERT_TRUE(child.ran) << child.output.toStdString();
        // A crash ends the child by its signal, or, under AddressSanitizer, through the
        // sanitizer's report of it.
        if (route.adaptingCrashes)
            EXPECT_TRUE(child.exitCode == -1 || child.output.contains("AddressSanitizer: SEGV"))
                << "the adapting path no longer crashes:\n"
                << child.output.toStdString();
        else
            EXPECT_EQ(child.exitCode, 0) << "the buffer processor crashed or failed:\n" << child.output.toStdString();
        return;
    }
    childtest::announceStart();
    const unsigned long hostPeriod = route.hostPeriod;
    SCOPED_TRACE(testing::Message() << "our frames " << route.userFrames << ", host period " << hostPeriod);

    ProcessorStorage processor;
    ProcessorCallbacks seen;
    ASSERT_EQ(PaUtil_InitializeBufferProcessor(&processor, 1, paFloat32, paFloat32, 1, paFloat32, paFloat32, 44100.0,
                  paNoFlag, route.userFrames, hostPeriod, paUtilFixedHostBufferSize, &processorCallback, &seen),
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
    if (route.userFrames == paFramesPerBufferUnspecified) {
        EXPECT_EQ(seen.largest, hostPeriod) << "a stream that asks for no size gets the host's period as it is";
    }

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

// The host periods are what ALSA's `jack` PCM set for our duplex stream over a dummy
// server (1024 frames at 256, 1152 at 384, 4800 at 4800).
INSTANTIATE_TEST_SUITE_P(PortAudio, BufferProcessorOnTheJackPcm,
    ::testing::Values(JackPcmRoute { "server256NoSizeAsked", 256, 1024, paFramesPerBufferUnspecified, false },
        JackPcmRoute { "server384NoSizeAsked", 384, 1152, paFramesPerBufferUnspecified, false },
        JackPcmRoute { "server4800NoSizeAsked", 4800, 4800, paFramesPerBufferUnspecified, false },
        JackPcmRoute { "server128NoSizeAsked", 128, 3584, paFramesPerBufferUnspecified, false },
        JackPcmRoute { "server384Fixed4096Adapts", 384, 4224, 4096, true }),
    [](const ::testing::TestParamInfo<JackPcmRoute>& info) { return std::string(info.param.name); });

} // namespace
