#pragma once

#include <cstdint>
#include <optional>
#include <portaudio.h>

// The buffer processor of PortAudio 19.6 as its shared library lays it out in memory.
// PortAudio keeps it to itself (no header installed, no symbols exported); we read one
// field of it to know whether a full-duplex stream adapts its host buffers to ours
// (PortAudio's AdaptingProcess, which reads a missing input buffer on ALSA: it converts
// from the null pointer that marks "no input" and crashes). The layout is copied from
// pa_process.h, pa_stream.h, pa_cpuload.h and pa_dither.h of Debian's portaudio19
// 19.6.0 source (MIT licence) and from the order of the first members of its ALSA stream
// (pa_linux_alsa.c); it holds for x86-64 and every other LP64 target. Nothing here is
// used unless the library says it is 19.6.0 and the stream's own markers match.
namespace portaudio19 {

constexpr int version = 0x130600; // Pa_GetVersion() of 19.6.0
constexpr unsigned long streamMagic = 0x18273645;

enum HostBufferSizeMode : int {
    fixedHostBufferSize,
    boundedHostBufferSize,
    unknownHostBufferSize,
    variableHostBufferSizePartialUsageAllowed,
};

struct ChannelDescriptor {
    void* data;
    unsigned int stride;
};

struct TriangularDitherGenerator {
    uint32_t previous;
    uint32_t randSeed1;
    uint32_t randSeed2;
};

struct BufferProcessor {
    unsigned long framesPerUserBuffer;
    unsigned long framesPerHostBuffer;
    HostBufferSizeMode hostBufferSizeMode;
    int useNonAdaptingProcess;
    int userOutputSampleFormatIsEqualToHost;
    int userInputSampleFormatIsEqualToHost;
    unsigned long framesPerTempBuffer;

    unsigned int inputChannelCount;
    unsigned int bytesPerHostInputSample;
    unsigned int bytesPerUserInputSample;
    int userInputIsInterleaved;
    void* inputConverter;
    void* inputZeroer;

    unsigned int outputChannelCount;
    unsigned int bytesPerHostOutputSample;
    unsigned int bytesPerUserOutputSample;
    int userOutputIsInterleaved;
    void* outputConverter;
    void* outputZeroer;

    unsigned long initialFramesInTempInputBuffer;
    unsigned long initialFramesInTempOutputBuffer;

    void* tempInputBuffer;
    void** tempInputBufferPtrs;
    unsigned long framesInTempInputBuffer;

    void* tempOutputBuffer;
    void** tempOutputBufferPtrs;
    unsigned long framesInTempOutputBuffer;

    PaStreamCallbackTimeInfo* timeInfo;
    PaStreamCallbackFlags callbackStatusFlags;

    int hostInputIsInterleaved;
    unsigned long hostInputFrameCount[2];
    ChannelDescriptor* hostInputChannels[2];
    int hostOutputIsInterleaved;
    unsigned long hostOutputFrameCount[2];
    ChannelDescriptor* hostOutputChannels[2];

    TriangularDitherGenerator ditherGenerator;
    double samplePeriod;
    PaStreamCallback* streamCallback;
    void* userData;
};

// What every stream begins with (PaUtilStreamRepresentation).
struct StreamRepresentation {
    unsigned long magic;
    void* nextOpenStream;
    void* streamInterface;
    PaStreamCallback* streamCallback;
    PaStreamFinishedCallback* streamFinishedCallback;
    void* userData;
    PaStreamInfo streamInfo;
    PaHostApiTypeId hostApiType;
};

// The first members of an ALSA stream (PaAlsaStream).
struct AlsaStreamHead {
    StreamRepresentation streamRepresentation;
    double cpuLoadMeasurer[3];
    BufferProcessor bufferProcessor;
};

// Whether an open ALSA full-duplex stream adapts host buffers to the callback's buffers;
// none when the stream is not one or its layout cannot be trusted (another PortAudio).
std::optional<bool> alsaDuplexStreamAdapts(PaStream* stream, int inputChannels, int outputChannels);

// The most frames one callback of an open ALSA stream brings; none as above.
std::optional<unsigned long> alsaFramesPerCallback(PaStream* stream, int inputChannels, int outputChannels);

} // namespace portaudio19
