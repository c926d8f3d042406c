#include "audio/AudioService.h"

#include "audio/LinkTempoSession.h"
#include "audio/LinkTickContext.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "audio/pd/VeltoroPdObjects.h"
#include "audio/pd/abl_link_tilde.h"
#include "platform/AlertPresenter.h"
#include "platform/ErrorReporter.h"
#include "platform/HostClock.h"
#include "platform/Log.h"
#include "platform/MonoAudioFileDecoder.h"
#include "platform/PortAudioDevice.h"
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QFileInfo>

extern "C" {
#include <z_ringbuffer.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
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

AudioService& AudioService::sharedInstance()
{
    static AudioService* service = new AudioService; // lives as long as the process
    return *service;
}

int AudioService::blockSize() { return theBlockSize; }

int AudioService::blockSizeLog2() { return theBlockSizeLog2; }

AudioService::AudioService()
{
    deviceFactory_ = [](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
        return std::make_unique<PortAudioDevice>(description, options);
    };
}

AudioService::~AudioService() { releaseBuffers(); }

void AudioService::setupPd()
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

void AudioService::setDeviceFactory(DeviceFactory factory) { deviceFactory_ = std::move(factory); }

void AudioService::setTempoSession(std::unique_ptr<TempoSession> session)
{
    closeRenderGate();
    if (tempoSession_)
        tempoSession_->setActive(false);
    tempoSession_ = std::move(session);
    LinkTickContext::setSession(tempoSession_.get());
    if (tempoSession_ && audioRunning_)
        tempoSession_->setActive(true);
    openRenderGate();
}

void AudioService::setupAudio(bool enableInput)
{
    if (controller_) {
        stopAudio();
        closeRenderGate();
        controller_.reset();
    }
    closeRenderGate();
    releaseBuffers();
    isReconfiguring_ = false;

    AudioStreamDescription description;
    description.sampleRate = 44100.0;
    description.channels = 1;
    AudioDeviceOptions options;
    options.inputEnabled = true;
    options.outputEnabled = true;
    options.useHardwareSampleRate = true;
    controller_ = deviceFactory_(description, options);
    if (!controller_) {
        qCWarning(lcAudio) << "no audio controller";
        return;
    }
    controller_->setPreferredBufferDuration(preferredBufferDuration);
    configureSampleRate(static_cast<int>(controller_->sampleRate()), 1, 1);

    controller_->setInputReceiver([this](uint64_t hostTime, int frames, const float* samples, int channels) {
        receiveInput(hostTime, frames, samples, channels);
    });
    controller_->setOutputRenderer([this](uint64_t hostTime, int frames, float* samples, int channels) {
        renderOutput(hostTime, frames, samples, channels);
    });
    if (!enableInput)
        disableInput();
    startAudio();
}

void AudioService::configureSampleRate(int sampleRate, int inChannels, int outChannels)
{
    if (tempoSession_)
        tempoSession_->setActive(false);
    PdBase& pd = PdBase::shared();
    pd.computeAudio(false);

    closeRenderGate();
    releaseBuffers();
    samplerate_ = sampleRate;
    inChannels_ = std::max(inChannels, 1);
    outChannels_ = std::max(outChannels, 1);

    const float ticksPerSecond = static_cast<float>(HostClock::ticksPerSecond());
    updateOutputLatency();
    tickTime_ = sampleRate > 0
        ? static_cast<uint32_t>(ticksPerSecond * static_cast<float>(theBlockSize) / static_cast<float>(sampleRate))
        : 0;

    // Sized from the largest callback the device can bring, so no callback is refused.
    maximumFrames_ = controller_ ? std::max(controller_->maximumFramesPerCallback(), theBlockSize) : 16384;
    const int frames = maximumFrames_ + theBlockSize;
    inBuffer_.assign(static_cast<size_t>(frames) * static_cast<size_t>(inChannels_), 0.0f);
    // Partial-block callbacks leave at most a few blocks beside the callback's own bytes.
    const int ringFrames = maximumFrames_ + 4 * theBlockSize;
    inputRing_ = rb_create(ringCapacity(ringFrames * inChannels_ * static_cast<int>(sizeof(float))));
    outputRing_ = rb_create(ringCapacity(ringFrames * outChannels_ * static_cast<int>(sizeof(float))));
    copyInBuffer_.assign(static_cast<size_t>(theBlockSize * inChannels_), 0.0f);
    copyOutBuffer_.assign(static_cast<size_t>(theBlockSize * outChannels_), 0.0f);

    pd.openAudio(inChannels_, outChannels_, sampleRate);
    isReconfiguring_ = false;
    openRenderGate();
}

void AudioService::updateOutputLatency()
{
    const float ticksPerSecond = static_cast<float>(HostClock::ticksPerSecond());
    const double latency = controller_ ? controller_->outputLatency() : 0.0;
    outputLatency_.store(static_cast<uint32_t>(latency * ticksPerSecond));
}

void AudioService::releaseBuffers()
{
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

void AudioService::closeRenderGate()
{
    gateClosed_.store(true);
    while (renderersInside_.load() > 0)
        std::this_thread::yield();
}

void AudioService::openRenderGate() { gateClosed_.store(false); }

void AudioService::startAudio()
{
    qCInfo(lcAudio) << "start audio";
    if (!controller_)
        return;
    QString error;
    if (!controller_->start(&error)) {
        qCWarning(lcAudio).noquote() << QStringLiteral("audio error %1").arg(error);
        reportNonFatal(error);
        return;
    }
    updateOutputLatency();
    PdBase::shared().computeAudio(true);
    if (tempoSession_)
        tempoSession_->setActive(true);
    startObserving();
    audioRunning_ = true;
}

void AudioService::stopAudio()
{
    PdBase::shared().computeAudio(false);
    if (controller_)
        controller_->stop();
    if (tempoSession_)
        tempoSession_->setActive(false);
    stopObserving();
    audioRunning_ = false;
}

void AudioService::startObserving()
{
    stopObserving();
    if (QCoreApplication* app = QCoreApplication::instance())
        terminateConnection_
            = connect(app, &QCoreApplication::aboutToQuit, this, &AudioService::applicationWillTerminate);
    if (controller_)
        routeConnection_
            = connect(controller_.get(), &AudioDevice::deviceChanged, this, &AudioService::audioRouteChanged);
}

void AudioService::stopObserving()
{
    disconnect(terminateConnection_);
    disconnect(routeConnection_);
}

void AudioService::applicationWillTerminate()
{
    isTerminating_ = true;
    stopAudio();
}

void AudioService::audioRouteChanged()
{
    if (!controller_)
        return;
    // A desktop has no earpiece to override; only the microphone check remains.
    QMetaObject::invokeMethod(this, &AudioService::handleLowSampleRate, Qt::QueuedConnection);
}

void AudioService::handleLowSampleRate()
{
    if (!controller_)
        return;
    const double rate = controller_->inputSampleRate();
    if (rate > 16000.0)
        return;
    const AudioPortDescription port = controller_->currentInputPort();
    if (!port.isValid() || port.name == lastInputPortDescription_.name)
        return;
    lastInputPortDescription_ = port;

    Alert alert;
    alert.title = QString::asprintf("Lower Quality Microphone Detected (Samplerate %.0f)", rate);
    if (port.isBluetooth()) {
        alert.message = QStringLiteral("Would you like to disable microphone input to allow for better audio output? "
                                       "This will disable the tuner.");
        alert.actions.push_back({ QStringLiteral("No"), Alert::ActionStyle::Cancel, {} });
        alert.actions.push_back({ QStringLiteral("Yes"), Alert::ActionStyle::Default, [this] { disableInput(); } });
    } else {
        alert.message = QStringLiteral("Tuning quality and accuracy may suffer.");
        alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    }
    AlertPresenter::current().present(alert);
}

void AudioService::enableInput()
{
    if (!controller_ || controller_->isInputEnabled())
        return;
    QString error;
    if (!controller_->setInputEnabled(true, &error))
        reportNonFatal(error);
}

void AudioService::disableInput()
{
    if (!controller_ || !controller_->isInputEnabled())
        return;
    QString error;
    if (!controller_->setInputEnabled(false, &error))
        reportNonFatal(error);
}

bool AudioService::isLinkEnabled() const { return tempoSession_ && tempoSession_->isEnabled(); }

bool AudioService::isLinkConnected() const { return tempoSession_ && tempoSession_->isConnected(); }

void AudioService::setInputTap(InputTap* tap)
{
    inputTap_.store(tap);
    // A callback that loaded the old tap is still inside; wait until it has left.
    while (renderersInside_.load() > 0)
        std::this_thread::yield();
}

void AudioService::reportNonFatal(const QString& text) { ErrorReporter::recordError(QStringLiteral("audio"), text); }

void AudioService::playAudioFile(const QString& path)
{
    // The rate is not known before decoding; cap at the highest common rate.
    const int64_t limit = static_cast<int64_t>(maximumPlaybackSeconds) * 192000;
    MonoAudioFileDecoder::Result decoded = MonoAudioFileDecoder::decode(path, limit);
    if (!decoded.ok) {
        qCWarning(lcAudio).noquote() << "cannot play file:" << decoded.error;
        return;
    }
    const size_t cap = static_cast<size_t>(maximumPlaybackSeconds) * static_cast<size_t>(decoded.sampleRate);
    if (decoded.samples.size() > cap || decoded.truncated) {
        qCWarning(lcAudio) << "playing the first" << maximumPlaybackSeconds << "s of" << path;
        decoded.samples.resize(std::min(decoded.samples.size(), cap));
    }
    // The patch sizes "array99" from the float it is sent, and above 2^24 a float
    // skips counts: a size rounded down would leave the last chunk no room, and it
    // would be dropped whole. Keep only what a representable size holds.
    float size = static_cast<float>(decoded.samples.size());
    if (static_cast<double>(size) > static_cast<double>(decoded.samples.size()))
        size = std::nextafter(size, 0.0f);
    const int count = static_cast<int>(size);

    PdSender& pd = PdSender::current();
    pd.sendFloat(static_cast<float>(count), "playbackSizeFromApp");
    // Each write holds the engine's lock; short writes let audio blocks run between them.
    for (int offset = 0; offset < count; offset += playbackChunkFrames) {
        const int chunk = std::min(playbackChunkFrames, count - offset);
        pd.copyArray(decoded.samples.data() + offset, chunk, "array99", offset);
        std::this_thread::yield();
    }
    pd.sendFloat(static_cast<float>(decoded.sampleRate), "playAudioFileSampleRateFromApp");
    pd.sendBang("playAudioFromApp");
}

void AudioService::analyzeAudioFile(const QString& path)
{
    if (controller_)
        controller_->stop();
    if (inChannels_ != 1 || outChannels_ != 1) {
        qCWarning(lcAudio) << "cannot analyze: the patch does not run mono";
        return;
    }
    std::thread([path] {
        const int64_t limit = static_cast<int64_t>(maximumPlaybackSeconds) * 192000;
        MonoAudioFileDecoder::Result decoded = MonoAudioFileDecoder::decode(path, limit);
        if (!decoded.ok) {
            qCWarning(lcAudio).noquote() << "cannot analyze file:" << decoded.error;
            return;
        }
        qCInfo(lcAudio) << "start analyzing";
        const auto started = std::chrono::steady_clock::now();
        const size_t ticks = decoded.samples.size() / static_cast<size_t>(theBlockSize);
        float* samples = decoded.samples.data();
        for (size_t tick = 0; tick < ticks; ++tick) {
            float* block = samples + tick * static_cast<size_t>(theBlockSize);
            PdBase::shared().processFloat(1, block, block);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        qCInfo(lcAudio).noquote() << QString::asprintf("stop analyzing = %f", seconds);
    }).detach();
}

void AudioService::requestReconfiguration(int inChannels, int outChannels)
{
    if (isTerminating_.load() || isReconfiguring_.exchange(true))
        return;
    const ReconfigurationRequest request { inChannels, outChannels, this };
    if (!controller_->postToMain(&AudioService::reconfigureOnMainThread, &request, sizeof request))
        isReconfiguring_ = false; // the queue was full: ask again on the next callback
}

void AudioService::reconfigureOnMainThread(const void* record, std::size_t size)
{
    if (!record || size != sizeof(ReconfigurationRequest)) {
        qCWarning(lcAudio) << "null";
        return;
    }
    ReconfigurationRequest request;
    std::memcpy(&request, record, sizeof request);
    AudioService* service = request.service;
    if (!service || !service->controller_) {
        qCWarning(lcAudio) << "null";
        return;
    }
    service->configureSampleRate(
        static_cast<int>(service->controller_->sampleRate()), request.inChannels, request.outChannels);
    qCInfo(lcAudio) << "reconfiguring";
    // Configuration switches processing and the tempo session off; audio that was
    // running must go on at the new format, or the tuner and tones fall silent.
    if (service->audioRunning_) {
        PdBase::shared().computeAudio(true);
        if (service->tempoSession_)
            service->tempoSession_->setActive(true);
    }
}

void AudioService::receiveInput(uint64_t hostTime, int frames, const float* samples, int channels)
{
    RenderScope scope(renderersInside_);
    if (gateClosed_.load() || frames <= 0 || !samples)
        return;
    const double rate = controller_->sampleRate();
    if (static_cast<int>(rate) == samplerate_ && channels == inChannels_) {
        if (!inBuffer_.empty()) {
            const size_t count
                = std::min(static_cast<size_t>(frames) * static_cast<size_t>(channels), inBuffer_.size());
            std::memcpy(inBuffer_.data(), samples, count * sizeof(float));
        }
        if (InputTap* tap = inputTap_.load())
            tap->audioInput(samples, frames, channels, rate, hostTime);
        return;
    }
    requestReconfiguration(channels, outChannels_);
}

void AudioService::renderOutput(uint64_t hostTime, int frames, float* samples, int channels)
{
    RenderScope scope(renderersInside_);
    if (!samples || frames <= 0 || channels <= 0)
        return;
    const int byteCount = frames * channels * static_cast<int>(sizeof(float));
    std::memset(samples, 0, static_cast<size_t>(byteCount));
    if (gateClosed_.load() || inBuffer_.empty())
        return;
    if (static_cast<int>(controller_->sampleRate()) != samplerate_ || channels != outChannels_) {
        requestReconfiguration(inChannels_, channels);
        return;
    }
    // Larger than the buffers were sized for (the device broke its promise): silence.
    if (frames > maximumFrames_)
        return;

    const bool inputOn = controller_->isInputEnabled();
    if (!inputOn) // the microphone is off: the patch hears silence, not the last samples
        std::memset(inBuffer_.data(), 0, static_cast<size_t>(frames * inChannels_) * sizeof(float));

    PdBase& pd = PdBase::shared();
    const int outputBlockBytes = theBlockSize * outChannels_ * static_cast<int>(sizeof(float));
    const int inputBlockBytes = theBlockSize * inChannels_ * static_cast<int>(sizeof(float));
    const int inputBytes = frames * inChannels_ * static_cast<int>(sizeof(float));
    const int blocks = frames >> theBlockSizeLog2; // whole blocks in the callback

    TempoSessionState* state = tempoSession_ ? &tempoSession_->captureAudioSessionState() : nullptr;
    LinkTickContext::publishSessionState(state);
    uint64_t tickHostTime = hostTime + outputLatency_.load(std::memory_order_relaxed);

    if (byteCount == blocks * outputBlockBytes) {
        const float* in = inBuffer_.data();
        float* out = samples;
        for (int block = 0; block < blocks; ++block) {
            tickHostTime += tickTime_;
            LinkTickContext::publishTickHostTime(tickHostTime);
            pd.processFloat(1, in, out);
            in += theBlockSize * inChannels_;
            out += theBlockSize * outChannels_;
        }
        if (tempoSession_)
            tempoSession_->commitAudioSessionState();
        if (rb_available_to_read(inputRing_) > 0)
            rb_clear_buffer(inputRing_);
        if (rb_available_to_read(outputRing_) > 0)
            rb_clear_buffer(outputRing_);
    } else {
        char* copyIn = reinterpret_cast<char*>(copyInBuffer_.data());
        const float* copyOut = copyOutBuffer_.data();
        if (inputOn) {
            // Pad only as far as the ticks of this callback need, so every tick finds a
            // whole block of input and the input stays delayed by one block at most.
            const int missing = byteCount - rb_available_to_read(outputRing_);
            const int ticksNeeded = missing > 0 ? (missing + outputBlockBytes - 1) / outputBlockBytes : 0;
            while (rb_available_to_read(inputRing_) + inputBytes < ticksNeeded * inputBlockBytes) {
                if (rb_write_value_to_buffer(inputRing_, 0, inputBlockBytes) != 0)
                    break;
            }
            rb_write_to_buffer(inputRing_, 1, reinterpret_cast<const char*>(inBuffer_.data()), inputBytes);
            while (rb_available_to_read(outputRing_) < byteCount) {
                tickHostTime += tickTime_;
                LinkTickContext::publishTickHostTime(tickHostTime);
                rb_read_from_buffer(inputRing_, copyIn, inputBlockBytes);
                pd.processFloat(1, copyInBuffer_.data(), copyOutBuffer_.data());
                if (rb_write_to_buffer(outputRing_, 1, reinterpret_cast<const char*>(copyOut), outputBlockBytes) != 0)
                    break; // never spin on a full ring
            }
        } else {
            while (rb_available_to_read(outputRing_) < byteCount) {
                tickHostTime += tickTime_;
                LinkTickContext::publishTickHostTime(tickHostTime);
                pd.processFloat(1, inBuffer_.data(), copyOutBuffer_.data());
                if (rb_write_to_buffer(outputRing_, 1, reinterpret_cast<const char*>(copyOut), outputBlockBytes) != 0)
                    break;
            }
        }
        if (tempoSession_)
            tempoSession_->commitAudioSessionState();
        rb_read_from_buffer(outputRing_, reinterpret_cast<char*>(samples), byteCount);
    }
    LinkTickContext::publishSessionState(nullptr);
}
