/*
 * Hands out a fixed set of slots to preview sources and adds their rendered sound into the
 * stream's buffer. Each slot's atomic state goes from vacant to claimed to playing, then on to
 * rateChanged or leaving, and back to vacant. attach and detach change it on the control side, and
 * mixInto changes it on the render side. The inside flag lets detach wait out a render in progress
 * before it clears the source pointer.
 */
#include "audio/PreviewMixer.h"

#include <algorithm>
#include <cmath>
#include <thread>

int PreviewMixer::attach(Source* source, double rate)
{
    for (int index = 0; index < slotCount; ++index) {
        Slot& slot = slots_[static_cast<std::size_t>(index)];
        int expected = vacant;
        // Only one attach can win the compare-exchange on a vacant slot. Source and rate are
        // written before the playing store makes them visible to mixInto.
        if (!slot.state.compare_exchange_strong(expected, claimed))
            continue;
        slot.source = source;
        slot.rate = rate;
        slot.state.store(playing);
        return index;
    }
    return -1;
}

void PreviewMixer::detach(int index)
{
    if (index < 0 || index >= slotCount)
        return;
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    // Sequentially consistent on both sides: either the render thread sees the slot leaving,
    // or this sees it inside and waits for it to come out.
    slot.state.store(leaving);
    while (slot.inside.load())
        std::this_thread::yield();
    slot.source = nullptr;
    slot.state.store(vacant);
}

void PreviewMixer::setStreamFormat(double rate, int channels)
{
    streamRate_.store(rate, std::memory_order_relaxed);
    streamChannels_.store(channels, std::memory_order_relaxed);
}

void PreviewMixer::mixInto(float* samples, int frames, int channels, double rate)
{
    setStreamFormat(rate, channels);
    cycles_.fetch_add(1, std::memory_order_relaxed);
    if (!samples || frames <= 0 || channels <= 0)
        return;
    const int rendered = std::min(channels, maximumChannels);
    for (Slot& slot : slots_) {
        if (slot.state.load(std::memory_order_relaxed) != playing)
            continue;
        // This is re-checked after inside is raised, so a detach that stored leaving in between is
        // caught here.
        slot.inside.store(true);
        if (slot.state.load() != playing) {
            slot.inside.store(false);
            continue;
        }
        // A difference above half a hertz counts as another rate, 44100 against 48000 for example.
        // The compare-exchange makes sure the source is told only once.
        if (std::abs(slot.rate - rate) > 0.5) {
            int expected = playing;
            if (slot.state.compare_exchange_strong(expected, rateChanged))
                slot.source->previewRateChanged();
            slot.inside.store(false);
            continue;
        }
        // 600 frames, for example, are rendered as 256, 256 and 88. Only the first `rendered`
        // channels of each output frame receive sound.
        for (int done = 0; done < frames;) {
            const int chunk = std::min(frames - done, chunkFrames);
            slot.source->renderPreview(chunk, scratch_, rendered);
            float* out = samples + static_cast<std::ptrdiff_t>(done) * channels;
            for (int frame = 0; frame < chunk; ++frame) {
                for (int channel = 0; channel < rendered; ++channel)
                    out[frame * channels + channel] += scratch_[frame * rendered + channel];
            }
            done += chunk;
        }
        slot.inside.store(false);
    }
}
