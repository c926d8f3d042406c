#include "platform/PortAudioDevice.h"

#include "platform/HostClock.h"
#include "platform/Log.h"

#include <alsa/asoundlib.h>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <portaudio.h>
#include <unistd.h>

namespace {

// ALSA prints probing failures of every card straight to stderr; we report our own errors.
void quietAlsa(const char*, int, const char*, int, const char*, ...) { }

QString paText(PaError error) { return QString::fromUtf8(Pa_GetErrorText(error)); }

PaError startPortAudio()
{
    snd_lib_error_set_handler(quietAlsa);
    // Never start a JACK server as a side effect of probing.
    setenv("JACK_NO_START_SERVER", "1", 0);
    // The JACK client library reports a missing server on stderr and has no
    // handler we can reach through PortAudio: mute stderr while the host APIs probe.
    fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr >= 0 && devNull >= 0)
        dup2(devNull, STDERR_FILENO);
    const PaError initialized = Pa_Initialize();
    if (savedStderr >= 0 && devNull >= 0)
        dup2(savedStderr, STDERR_FILENO);
    if (devNull >= 0)
        close(devNull);
    if (savedStderr >= 0)
        close(savedStderr);
    return initialized;
}

// The result of the last start of PortAudio; none before the first.
std::optional<PaError>& libraryState()
{
    static std::optional<PaError> state;
    return state;
}

// The names of the devices with channels in one direction, first occurrence only.
QStringList deviceNames(bool input)
{
    QStringList names;
    if (!PortAudioDevice::initializeLibrary(nullptr))
        return names;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || (input ? info->maxInputChannels : info->maxOutputChannels) <= 0)
            continue;
        const QString name = QString::fromUtf8(info->name);
        if (!names.contains(name))
            names << name;
    }
    return names;
}

} // namespace

bool PortAudioDevice::initializeLibrary(QString* error)
{
    std::optional<PaError>& state = libraryState();
    if (!state)
        state = startPortAudio();
    if (*state != paNoError && error)
        *error = paText(*state);
    return *state == paNoError;
}

bool PortAudioDevice::restartLibrary(QString* error)
{
    std::optional<PaError>& state = libraryState();
    if (state && *state == paNoError)
        Pa_Terminate();
    state = startPortAudio();
    if (*state != paNoError && error)
        *error = paText(*state);
    return *state == paNoError;
}

int PortAudioDevice::chosenDevice(bool input)
{
    if (!initializeLibrary(nullptr))
        return paNoDevice;
    const QString preferred = input ? preferredInputDevice() : preferredOutputDevice();
    if (!preferred.isEmpty()) {
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (info && (input ? info->maxInputChannels : info->maxOutputChannels) > 0
                && QString::fromUtf8(info->name) == preferred)
                return i;
        }
    }
    return input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
}

PortAudioDevice::PortAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent)
    : AudioDevice(description, options, parent)
    , streamRate_(description.sampleRate)
    , inputEnabled_(options.inputEnabled)
{
}

PortAudioDevice::~PortAudioDevice() { stop(); }

void PortAudioDevice::setPreferredBufferDuration(double seconds)
{
    if (seconds > 0)
        preferredBufferDuration_ = seconds;
}

int PortAudioDevice::framesPerBufferFor(double rate) const
{
    // Whole blocks of 64 frames, so the renderer never needs its rings.
    const int blocks = static_cast<int>(std::lround(preferredBufferDuration_ * rate / 64.0));
    return std::max(1, blocks) * 64;
}

int PortAudioDevice::maximumFramesPerCallback() const
{
    return framesPerBuffer_ > 0 ? framesPerBuffer_ : framesPerBufferFor(description_.sampleRate);
}

double PortAudioDevice::inputSampleRate() const
{
    if (!initializeLibrary(nullptr))
        return 0.0;
    const PaDeviceIndex device = chosenDevice(true);
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    return info ? info->defaultSampleRate : 0.0;
}

AudioPortDescription PortAudioDevice::currentInputPort() const
{
    AudioPortDescription port;
    if (!initializeLibrary(nullptr))
        return port;
    const PaDeviceIndex device = chosenDevice(true);
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info)
        return port;
    port.name = QString::fromUtf8(info->name);
    // ALSA names Bluetooth devices after BlueZ; a headset microphone is a hands-free profile.
    const QString lower = port.name.toLower();
    if (lower.contains("bluez") || lower.contains("bluetooth"))
        port.type = AudioPortDescription::Type::BluetoothHandsFree;
    return port;
}

AudioPortDescription PortAudioDevice::currentOutputPort() const
{
    AudioPortDescription port;
    const PaDeviceIndex device = chosenDevice(false);
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info)
        port.name = QString::fromUtf8(info->name);
    return port;
}

QStringList PortAudioDevice::inputDeviceNames() const { return deviceNames(true); }

QStringList PortAudioDevice::outputDeviceNames() const { return deviceNames(false); }

bool PortAudioDevice::rescanDevices(QString* error)
{
    const bool wasRunning = isRunning();
    stop();
    if (!restartLibrary(error))
        return false;
    if (!wasRunning)
        return true;
    // start() reports the new stream as a route change.
    return start(error);
}

bool PortAudioDevice::start(QString* error)
{
    if (stream_)
        return true;
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QString initError;
    if (!initializeLibrary(&initError))
        return fail(QStringLiteral("audio system unavailable: %1").arg(initError));

    const PaDeviceIndex outputDevice = chosenDevice(false);
    if (outputDevice == paNoDevice)
        return fail(QStringLiteral("no audio output device"));
    PaStreamParameters outputParameters {};
    outputParameters.device = outputDevice;
    outputParameters.channelCount = description_.channels;
    outputParameters.sampleFormat = paFloat32;
    outputParameters.suggestedLatency = Pa_GetDeviceInfo(outputDevice)->defaultLowOutputLatency;

    PaStreamParameters inputParameters {};
    const bool wantInput = inputEnabled_.load();
    const PaDeviceIndex inputDevice = wantInput ? chosenDevice(true) : paNoDevice;
    if (wantInput && inputDevice == paNoDevice)
        qCWarning(lcAudio) << "no microphone found; running output only";
    if (inputDevice != paNoDevice) {
        inputParameters.device = inputDevice;
        inputParameters.channelCount = description_.channels;
        inputParameters.sampleFormat = paFloat32;
        inputParameters.suggestedLatency = Pa_GetDeviceInfo(inputDevice)->defaultLowInputLatency;
    }
    const PaStreamParameters* inputs = inputDevice != paNoDevice ? &inputParameters : nullptr;

    double rate = description_.sampleRate;
    if (Pa_IsFormatSupported(inputs, &outputParameters, rate) != paFormatIsSupported) {
        if (!options_.useHardwareSampleRate)
            return fail(QStringLiteral("the device does not run at %1 Hz").arg(rate));
        rate = Pa_GetDeviceInfo(outputDevice)->defaultSampleRate;
    }
    const int frames = framesPerBufferFor(rate);
    PaStream* stream = nullptr;
    PaError result = Pa_OpenStream(&stream, inputs, &outputParameters, rate, static_cast<unsigned long>(frames),
        paNoFlag, &PortAudioDevice::renderCallback, this);
    if (result != paNoError)
        return fail(QStringLiteral("cannot open the audio stream: %1").arg(paText(result)));

    const PaStreamInfo* info = Pa_GetStreamInfo(stream);
    streamRate_.store(info ? info->sampleRate : rate);
    outputLatency_ = info ? info->outputLatency : 0.0;
    inputLatency_ = info ? info->inputLatency : 0.0;
    framesPerBuffer_ = frames;
    streamHasInput_ = inputs != nullptr;
    if (!streamHasInput_)
        inputEnabled_.store(false);
    stream_ = stream;
    stopping_ = false;
    Pa_SetStreamFinishedCallback(stream, &PortAudioDevice::streamFinishedCallback);
    result = Pa_StartStream(stream);
    if (result != paNoError) {
        Pa_CloseStream(stream);
        stream_ = nullptr;
        return fail(QStringLiteral("cannot start the audio stream: %1").arg(paText(result)));
    }
    // A new stream is a new route: its observers check the microphone once it runs.
    QMetaObject::invokeMethod(this, &AudioDevice::deviceChanged, Qt::QueuedConnection);
    return true;
}

void PortAudioDevice::stop()
{
    if (!stream_)
        return;
    stopping_ = true;
    Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
}

bool PortAudioDevice::setInputEnabled(bool enabled, QString* error)
{
    const bool wasRunning = isRunning();
    if (wasRunning && enabled && !streamHasInput_) {
        // The running stream has no input side: reopen it with the microphone.
        stop();
        inputEnabled_.store(true);
        const bool started = start(error);
        emit deviceChanged();
        return started;
    }
    const bool changed = enabled != inputEnabled_.load();
    inputEnabled_.store(enabled);
    if (changed)
        emit deviceChanged();
    return true;
}

// Runs on PortAudio's thread whenever the stream ends, also after our own stop().
void PortAudioDevice::streamFinishedCallback(void* user)
{
    auto* self = static_cast<PortAudioDevice*>(user);
    if (self->stopping_.load())
        return;
    // Queued to the device itself: dropped if the device is gone by then.
    QMetaObject::invokeMethod(self, &PortAudioDevice::streamEndedOnItsOwn, Qt::QueuedConnection);
}

void PortAudioDevice::streamEndedOnItsOwn()
{
    if (!stream_ || stopping_.load() || Pa_IsStreamActive(stream_) == 1)
        return;
    Pa_CloseStream(stream_);
    stream_ = nullptr;
    emit interrupted();
}

int PortAudioDevice::renderCallback(
    const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*, unsigned long, void* user)
{
    auto* self = static_cast<PortAudioDevice*>(user);
    const uint64_t hostTime = HostClock::now();
    const int count = static_cast<int>(frames);
    const int channels = self->description_.channels;
    if (input && self->inputEnabled_.load(std::memory_order_relaxed) && self->inputReceiver_)
        self->inputReceiver_(hostTime, count, static_cast<const float*>(input), channels);
    if (self->outputRenderer_)
        self->outputRenderer_(hostTime, count, static_cast<float*>(output), channels);
    else
        std::memset(output, 0, frames * static_cast<unsigned long>(channels) * sizeof(float));
    return paContinue;
}
