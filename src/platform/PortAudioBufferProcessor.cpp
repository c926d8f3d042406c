/*
 * Finds PortAudio's private buffer processor inside an open ALSA stream, using the layout the
 * header declares, and reads from it whether a duplex stream adapts and how many frames a callback
 * brings. Both functions share one lookup that yields nothing unless the library version, stream
 * magic, stream-info address, host API and channel counts all agree.
 */
#include "platform/PortAudioBufferProcessor.h"

namespace portaudio19 {

namespace {

    // The buffer processor of an open ALSA stream with these channel counts, once the
    // library's version and the stream's own markers say the layout above is its layout.
    const BufferProcessor* alsaBufferProcessor(PaStream* stream, int inputChannels, int outputChannels)
    {
        if (!stream || Pa_GetVersion() != version)
            return nullptr;
        const auto* head = static_cast<const AlsaStreamHead*>(stream);
        // The stream info must sit at the exact address PortAudio returns for it, which confirms
        // the offsets before it.
        if (head->streamRepresentation.magic != streamMagic
            || &head->streamRepresentation.streamInfo != Pa_GetStreamInfo(stream)
            || head->streamRepresentation.hostApiType != paALSA)
            return nullptr;
        const BufferProcessor& processor = head->bufferProcessor;
        // A zero host buffer, or a flag other than 0 or 1, means these bytes are no live
        // processor.
        if (processor.inputChannelCount != static_cast<unsigned>(inputChannels)
            || processor.outputChannelCount != static_cast<unsigned>(outputChannels)
            || processor.framesPerHostBuffer == 0
            || (processor.useNonAdaptingProcess != 0 && processor.useNonAdaptingProcess != 1))
            return nullptr;
        return &processor;
    }

} // namespace

std::optional<bool> alsaDuplexStreamAdapts(PaStream* stream, int inputChannels, int outputChannels)
{
    const BufferProcessor* processor = alsaBufferProcessor(stream, inputChannels, outputChannels);
    // Adapting concerns only full duplex, so both directions need channels.
    if (!processor || inputChannels <= 0 || outputChannels <= 0)
        return std::nullopt;
    return processor->useNonAdaptingProcess == 0;
}

std::optional<unsigned long> alsaFramesPerCallback(PaStream* stream, int inputChannels, int outputChannels)
{
    const BufferProcessor* processor = alsaBufferProcessor(stream, inputChannels, outputChannels);
    if (!processor || processor->framesPerTempBuffer == 0)
        return std::nullopt;
    return processor->framesPerTempBuffer;
}

} // namespace portaudio19
