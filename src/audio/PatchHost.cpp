#include "audio/PatchHost.h"

#include "audio/LinkTempoSession.h"
#include "audio/LinkTickContext.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "audio/pd/VeltoroPdObjects.h"
#include "audio/pd/abl_link_tilde.h"
#include "platform/AudioDevice.h"
#include "platform/HostClock.h"
#include "platform/Log.h"
#include "platform/Resources.h"

#include <QFileInfo>

extern "C" {
#include <z_ringbuffer.h>
}

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

const int theBlockSize = PdBase::blockSize();
const int theBlockSizeLog2 = [] {
    int log2 = 0;
    for (int size = theBlockSize; size >= 2; size /= 2)
        ++log2;
    return log2;
}();

// The engine's rings take a multiple of 256 bytes and keep one byte free.
int ringCapacity(int bytes) { return ((bytes + 1 + 255) / 256) * 256; }

// Counts the render callbacks in flight, so the main thread can wait them out.
class RenderScope {
public:
    explicit RenderScope(std::atomic<int>& inside)
        : inside_(inside)
    {
        inside_.fetch_add(1);
    }
    ~RenderScope() { inside_.fetch_sub(1); }

private:
    std::atomic<int>& inside_;
};

} // namespace

PatchHost::PatchHost() = default;

PatchHost::~PatchHost()
{
    closeRenderGate();
    releaseBuffers();
    if (LinkTickContext::session() == tempoSession_.get())
        LinkTickContext::setSession(nullptr);
}

int PatchHost::blockSize() { return theBlockSize; }

int PatchHost::blockSizeLog2() { return theBlockSizeLog2; }

void PatchHost::setupPd()
{
    if (patch_ || dispatcher_)
        return;
    PdBase& pd = PdBase::shared();
    pd.initialize();
    abl_link_tilde_setup();
    if (!tempoSession_)
        tempoSession_ = std::make_unique<LinkTempoSession>(120.0);
    LinkTickContext::setSession(tempoSession_.get());
    // The expression objects (expr, expr~, fexpr~) come with the engine's own
    // initialisation; ours register here.
    veltoro_pd_objects_setup();

    dispatcher_ = &PdDispatcher::shared();
    dispatcher_->startPolling();

    const QString path = Resources::path(QStringLiteral("MAIN_TUNER.pd"));
    if (path.isEmpty()) {
        qCWarning(lcAudio) << "MAIN_TUNER.pd not found in" << Resources::directory();
        return;
    }
    const QFileInfo file(path);
    patch_ = pd.openPatch(file.fileName().toStdString(), file.absolutePath().toStdString());
}

void PatchHost::setTempoSession(std::unique_ptr<TempoSession> session, bool active)
{
    const std::lock_guard lock(control_);
    // The gate stays as the device's thread left it: closed while it reconfigures.
    const bool wasClosed = gateClosed_.exchange(true);
    waitForRenderers();
    if (tempoSession_)
        tempoSession_->setActive(false);
    tempoSession_ = std::move(session);
    LinkTickContext::setSession(tempoSession_.get());
    tempoSessionActive_ = active || tempoSessionActive_;
    if (tempoSession_ && tempoSessionActive_)
        tempoSession_->setActive(true);
    if (!wasClosed)
        openRenderGate();
}

void PatchHost::setTempoSessionActive(bool active)
{
    const std::lock_guard lock(control_);
    tempoSessionActive_ = active;
    if (tempoSession_)
        tempoSession_->setActive(active);
}

void PatchHost::setProcessing(bool on) { PdBase::shared().computeAudio(on); }

void PatchHost::configure(
    int sampleRate, int inChannels, int outChannels, int maximumFrames, double outputLatencySeconds)
{
    const std::lock_guard lock(control_);
    closeRenderGate();
    releaseBuffers();
    samplerate_ = sampleRate;
    inChannels_ = std::max(inChannels, 1);
    outChannels_ = std::max(outChannels, 1);
    previewMixer_.setStreamFormat(sampleRate, outChannels_);

    const float ticksPerSecond = static_cast<float>(HostClock::ticksPerSecond());
    setOutputLatency(outputLatencySeconds);
    tickTime_ = sampleRate > 0
        ? static_cast<uint32_t>(ticksPerSecond * static_cast<float>(theBlockSize) / static_cast<float>(sampleRate))
        : 0u;

    // Sized from the largest callback the device can bring, so no callback is refused.
    maximumFrames_ = std::max(maximumFrames, theBlockSize);
    const int frames = maximumFrames_ + theBlockSize;
    inBuffer_.assign(static_cast<size_t>(frames) * static_cast<size_t>(inChannels_), 0.0f);
    // Partial-block callbacks leave at most a few blocks beside the callback's own bytes.
    const int ringFrames = maximumFrames_ + 4 * theBlockSize;
    inputRing_ = rb_create(ringCapacity(ringFrames * inChannels_ * static_cast<int>(sizeof(float))));
    outputRing_ = rb_create(ringCapacity(ringFrames * outChannels_ * static_cast<int>(sizeof(float))));
    copyInBuffer_.assign(static_cast<size_t>(theBlockSize * inChannels_), 0.0f);
    copyOutBuffer_.assign(static_cast<size_t>(theBlockSize * outChannels_), 0.0f);

    PdBase::shared().openAudio(inChannels_, outChannels_, sampleRate);
}

void PatchHost::setOutputLatency(double seconds)
{
    const float ticksPerSecond = static_cast<float>(HostClock::ticksPerSecond());
    outputLatency_.store(static_cast<uint32_t>(seconds * ticksPerSecond));
}

void PatchHost::releaseBuffers()
{
    const std::lock_guard lock(control_);
    inBuffer_.clear();
    inBuffer_.shrink_to_fit();
    copyInBuffer_.clear();
    copyOutBuffer_.clear();
    if (inputRing_)
        rb_free(inputRing_);
    if (outputRing_)
        rb_free(outputRing_);
    inputRing_ = outputRing_ = nullptr;
}

void PatchHost::closeRenderGate()
{
    const std::lock_guard lock(control_);
    gateClosed_.store(true);
    waitForRenderers();
}

void PatchHost::openRenderGate()
{
    const std::lock_guard lock(control_);
    gateClosed_.store(false);
}

void PatchHost::waitForRenderers() const
{
    while (renderersInside_.load() > 0)
        std::this_thread::yield();
}

void PatchHost::setInputTap(InputTap* tap)
{
    inputTap_.store(tap);
    // A callback that loaded the old tap is still inside; wait until it has left.
    waitForRenderers();
}

void PatchHost::receiveInput(uint64_t, int frames, const float* samples, int channels)
{
    RenderScope scope(renderersInside_);
    if (gateClosed_.load() || frames <= 0 || !samples || !device_)
        return;
    const double rate = device_->sampleRate();
    if (static_cast<int>(rate) == samplerate_.load(std::memory_order_relaxed) && channels == inChannels_) {
        if (!inBuffer_.empty()) {
            const size_t count
                = std::min(static_cast<size_t>(frames) * static_cast<size_t>(channels), inBuffer_.size());
            std::memcpy(inBuffer_.data(), samples, count * sizeof(float));
        }
        return;
    }
    if (formatChangeHandler_)
        formatChangeHandler_->formatChanged(channels, outChannels_);
}

void PatchHost::receiveCapture(uint64_t hostTime, int frames, const float* samples, int channels)
{
    RenderScope scope(renderersInside_);
    // The tap hears every frame captured, also in a format the patch does not run at yet: a
    // recording must not lose the time until the reconfiguration.
    if (gateClosed_.load() || frames <= 0 || !device_)
        return;
    if (InputTap* tap = inputTap_.load())
        tap->audioInput(samples, frames, channels, device_->sampleRate(), hostTime);
}

void PatchHost::renderOutput(uint64_t hostTime, int frames, float* samples, int channels)
{
    RenderScope scope(renderersInside_);
    renderPatch(hostTime, frames, samples, channels);
    // The device is replaced only while the gate is closed; a closed gate leaves the previews
    // waiting too.
    if (samples && !gateClosed_.load() && device_)
        previewMixer_.mixInto(samples, frames, channels, device_->sampleRate());
}

void PatchHost::renderPatch(uint64_t hostTime, int frames, float* samples, int channels)
{
    if (!samples || frames <= 0 || channels <= 0)
        return;
    const int byteCount = frames * channels * static_cast<int>(sizeof(float));
    std::memset(samples, 0, static_cast<size_t>(byteCount));
    if (gateClosed_.load() || inBuffer_.empty() || !device_)
        return;
    if (static_cast<int>(device_->sampleRate()) != samplerate_.load(std::memory_order_relaxed)
        || channels != outChannels_) {
        if (formatChangeHandler_)
            formatChangeHandler_->formatChanged(inChannels_, channels);
        return;
    }
    // Devices hand their cycles over in slices of at most the frames the buffers were sized
    // for (AudioDevice::runCycle); a caller that does not is given silence, never an overrun.
    if (frames > maximumFrames_)
        return;

    if (!device_->isInputEnabled()) // the microphone is off: the patch hears silence, not the last samples
        std::memset(inBuffer_.data(), 0, static_cast<size_t>(frames * inChannels_) * sizeof(float));

    PdBase& pd = PdBase::shared();
    const int outputBlockBytes = theBlockSize * outChannels_ * static_cast<int>(sizeof(float));
    const int inputBlockBytes = theBlockSize * inChannels_ * static_cast<int>(sizeof(float));
    const int inputBytes = frames * inChannels_ * static_cast<int>(sizeof(float));
    const int blocks = frames >> theBlockSizeLog2; // whole blocks in the callback

    TempoSessionState* state = tempoSession_ ? &tempoSession_->captureAudioSessionState() : nullptr;
    LinkTickContext::publishSessionState(state);
    uint64_t tickHostTime = hostTime + outputLatency_.load(std::memory_order_relaxed);
    const uint32_t tickTime = tickTime_.load(std::memory_order_relaxed);

    // Whole blocks run straight over the device's buffers, but only while the rings hold
    // nothing: once a partial callback has come, output rendered ahead and microphone
    // frames waiting for their tick sit in the rings, and they must be played and heard in
    // order. From then on every callback goes through the rings, whatever its size, so no
    // frame is dropped or played twice and the microphone stays exactly one block late.
    if (byteCount == blocks * outputBlockBytes && rb_available_to_read(inputRing_) == 0
        && rb_available_to_read(outputRing_) == 0) {
        const float* in = inBuffer_.data();
        float* out = samples;
        for (int block = 0; block < blocks; ++block) {
            tickHostTime += tickTime;
            LinkTickContext::publishTickHostTime(tickHostTime);
            pd.processFloat(1, in, out);
            in += theBlockSize * inChannels_;
            out += theBlockSize * outChannels_;
        }
    } else {
        // The input goes through its ring also while the microphone is off (inBuffer_
        // then holds silence), so switching it does not move the latency.
        char* copyIn = reinterpret_cast<char*>(copyInBuffer_.data());
        const char* copyOut = reinterpret_cast<const char*>(copyOutBuffer_.data());
        // Pad only as far as the ticks of this callback need, so every tick finds a whole
        // block of input. It pads once, on the first partial callback: the rings then
        // hold one block between them for good, and the input is one block late.
        const int missing = byteCount - rb_available_to_read(outputRing_);
        const int ticksNeeded = missing > 0 ? (missing + outputBlockBytes - 1) / outputBlockBytes : 0;
        while (rb_available_to_read(inputRing_) + inputBytes < ticksNeeded * inputBlockBytes) {
            if (rb_write_value_to_buffer(inputRing_, 0, inputBlockBytes) != 0)
                break;
        }
        rb_write_to_buffer(inputRing_, 1, reinterpret_cast<const char*>(inBuffer_.data()), inputBytes);
        while (rb_available_to_read(outputRing_) < byteCount && rb_available_to_read(inputRing_) >= inputBlockBytes) {
            tickHostTime += tickTime;
            LinkTickContext::publishTickHostTime(tickHostTime);
            rb_read_from_buffer(inputRing_, copyIn, inputBlockBytes);
            pd.processFloat(1, copyInBuffer_.data(), copyOutBuffer_.data());
            if (rb_write_to_buffer(outputRing_, 1, copyOut, outputBlockBytes) != 0)
                break; // never spin on a full ring
        }
        rb_read_from_buffer(outputRing_, reinterpret_cast<char*>(samples), byteCount);
    }
    if (tempoSession_)
        tempoSession_->commitAudioSessionState();
    LinkTickContext::publishSessionState(nullptr);
}
