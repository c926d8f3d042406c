#include "platform/PortAudioDevice.h"

#include "platform/HostClock.h"
#include "platform/JackAudioDevice.h"
#include "platform/Log.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <portaudio.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// ALSA prints probing failures of every card straight to stderr; we report our own errors.
void quietAlsa(const char*, int, const char*, int, const char*, ...) { }

QString paText(PaError error) { return QString::fromUtf8(Pa_GetErrorText(error)); }

PaError startPortAudio()
{
    snd_lib_error_set_handler(quietAlsa);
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

// A JACK server went away under one of our streams: PortAudio's JACK layer stays
// without a server for the rest of the process, and stopping PortAudio would stop the
// process (its JACK layer asserts that the dead client deactivates).
std::atomic<bool> jackServerLost { false };

// PortAudio must not be entered by two threads at once. Its JACK layer runs every stream
// on one JACK client and hands each open, start, stop and close to JACK's process thread
// through one shared condition: a close on one thread and an open on another wake each
// other's waits, a stream is freed while JACK still processes it, and the two threads'
// requests to the server get each other's replies (the crashes seen under load). Every
// call that opens, starts, stops or closes a stream, or restarts PortAudio, passes this
// gate; a close that runs on a thread of its own holds it until it is done.
//
// But a close can never return: the ALSA plugin of a sound server that was killed waits
// for good for its dead connection inside Pa_CloseStream. Such a close of an ALSA stream is
// let go (abandoned) once it has run for hungCloseMs, and the next call goes through beside
// it. That is safe for what may follow: PortAudio's front end takes a stream off its list of
// open streams first thing in Pa_CloseStream, and what hangs is ALSA's teardown of that
// stream's own PCM handle, which a new stream, on a handle of its own, never touches.
// Restarting PortAudio is not safe beside it (Pa_Terminate takes down the ALSA layer and
// its configuration under the hung close), so no restart runs while an abandoned close has
// not returned. A JACK close is never let go: the JACK layer shares everything between
// streams, and its closes end once their server runs again.
class StreamCallsGate {
public:
    struct Close {
        bool onJack = false;
        std::chrono::steady_clock::time_point began;
        bool abandoned = false;
    };

    static StreamCallsGate& shared()
    {
        static StreamCallsGate gate;
        return gate;
    }

    // A call of the devices' thread: waits for the gate at most waitMs.
    bool enter(int waitMs)
    {
        std::unique_lock lock(mutex_);
        return waitForTurn(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
    }
    void leave()
    {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }

    // A stream let go, whose closing thread is about to begin: a restart waits for it.
    void closeLetGo()
    {
        const std::lock_guard lock(mutex_);
        ++unfinishedCloses_;
    }
    // The closing thread waits as long as it takes, then holds the gate while it closes.
    void enterToClose(const std::shared_ptr<Close>& close)
    {
        std::unique_lock lock(mutex_);
        waitForTurn(lock, std::nullopt);
        close->began = std::chrono::steady_clock::now();
        closing_ = close;
    }
    // False when the close was let go meanwhile (it no longer held the gate).
    bool leaveClose(const std::shared_ptr<Close>& close)
    {
        {
            const std::lock_guard lock(mutex_);
            if (close->abandoned) {
                --abandonedCloses_;
                return false;
            }
            held_ = false;
            closing_.reset();
            --unfinishedCloses_;
        }
        changed_.notify_all();
        return true;
    }

    // Closes let go whose threads have not finished, not counting abandoned ones.
    int unfinishedCloses()
    {
        const std::lock_guard lock(mutex_);
        return unfinishedCloses_;
    }
    // Closes abandoned that have not returned (maybe never will).
    int abandonedCloses()
    {
        const std::lock_guard lock(mutex_);
        return abandonedCloses_;
    }

private:
    bool waitForTurn(std::unique_lock<std::mutex>& lock, std::optional<std::chrono::steady_clock::time_point> deadline)
    {
        using Clock = std::chrono::steady_clock;
        for (;;) {
            if (!held_) {
                held_ = true;
                return true;
            }
            Clock::time_point wakeAt = deadline.value_or(Clock::time_point::max());
            if (closing_ && !closing_->onJack) {
                const Clock::time_point hungAt
                    = closing_->began + std::chrono::milliseconds(PortAudioDevice::hungCloseMs);
                if (Clock::now() >= hungAt) {
                    qCWarning(lcAudio)
                        << "an audio stream has been closing for"
                        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closing_->began).count()
                        << "ms; it is left to close on its own";
                    closing_->abandoned = true;
                    closing_.reset();
                    --unfinishedCloses_;
                    ++abandonedCloses_;
                    // The gate passes on to this call.
                    return true;
                }
                wakeAt = std::min(wakeAt, hungAt);
            }
            if (deadline && Clock::now() >= *deadline)
                return false;
            // A close that has already run longer than a call waits is a stalled one: a call
            // gives up on it at once rather than wait the whole time for nothing.
            if (deadline && closing_
                && Clock::now() - closing_->began > std::chrono::milliseconds(PortAudioDevice::closeWaitMs))
                return false;
            if (wakeAt == Clock::time_point::max())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, wakeAt);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::shared_ptr<Close> closing_; // the close holding the gate, if one does
    int unfinishedCloses_ = 0;
    int abandonedCloses_ = 0;
};

// The gate held for the scope of a call of the devices' thread, if it could be had.
class StreamCalls {
public:
    explicit StreamCalls(int waitMs)
        : held_(StreamCallsGate::shared().enter(waitMs))
    {
    }
    ~StreamCalls() { unlock(); }
    StreamCalls(const StreamCalls&) = delete;
    StreamCalls& operator=(const StreamCalls&) = delete;
    bool owns_lock() const { return held_; }
    void unlock()
    {
        if (std::exchange(held_, false))
            StreamCallsGate::shared().leave();
    }

private:
    bool held_;
};

const QString stillClosing = QStringLiteral("an earlier audio stream is still closing; try again in a moment");
const QString jackServerGone = QStringLiteral(
    "the JACK server went away; the audio system cannot look for devices again until Veltoro starts again");
const QString closeNeverReturned = QStringLiteral("an audio stream of a sound server that went away never finished "
                                                  "closing, and new devices can be looked for only after Veltoro "
                                                  "starts again");

// Runs on each closing thread as its close begins (a test makes a close hang with it).
std::function<void()>& beforeCloseHook()
{
    static std::function<void()> hook;
    return hook;
}

// Closing threads that have not ended yet.
std::atomic<int> closingThreads { 0 };

// The devices alive, each told on its own thread when a close has ended. A device joins
// and leaves on its own thread; the closing threads read the list.
struct LiveDevices {
    std::mutex mutex;
    std::vector<PortAudioDevice*> devices;
};

LiveDevices& liveDevices()
{
    static LiveDevices live;
    return live;
}

// On any thread: each device alive hears closeEnded() on its own thread. Posted while the
// device is on the list, so while it lives; a device destroyed before its turn drops what
// was posted to it.
void tellDevicesCloseEnded()
{
    LiveDevices& live = liveDevices();
    const std::lock_guard lock(live.mutex);
    for (PortAudioDevice* device : live.devices) {
        QMetaObject::invokeMethod(
            device,
            [device] {
                emit device->closeEnded();
                emit device->readyToStart();
            },
            Qt::QueuedConnection);
    }
}

// Whether the sound server behind an ALSA device answers an open of it within waitMs. Asked
// only once a close was let go (a killed server left it hanging): a server that was stopped
// rather than killed holds every open of its plugin until it runs again, which must not be
// the window's thread. So the open is tried on a thread of its own, and one still waiting
// counts as no answer; when it ends, the devices are told as after a close, to try again.
bool soundServerAnswers(const QByteArray& pcmName, int waitMs)
{
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
    };
    static std::atomic<bool> probing { false };
    if (probing.exchange(true))
        return false;
    auto probe = std::make_shared<Probe>();
    std::thread([probe, pcmName] {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, pcmName.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0)
            snd_pcm_close(pcm);
        bool waitedFor = false;
        {
            const std::lock_guard lock(probe->mutex);
            probe->answered = true;
            waitedFor = probe.use_count() > 1;
        }
        probe->done.notify_all();
        probing = false;
        if (!waitedFor)
            tellDevicesCloseEnded();
    }).detach();
    std::unique_lock lock(probe->mutex);
    return probe->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return probe->answered; });
}

// The frames of one callback on a JACK server: a common period of a server, four blocks.
constexpr int jackFramesPerBuffer = 256;

bool isOnJack(PaDeviceIndex device)
{
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    const PaHostApiInfo* hostApi = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    return hostApi && hostApi->type == paJACK;
}

constexpr PaHostApiIndex anyHostApi = -1;

bool hasChannels(const PaDeviceInfo* info, bool input)
{
    return info && (input ? info->maxInputChannels : info->maxOutputChannels) > 0;
}

// The names of the devices with channels in one direction (on one host API, or any),
// first occurrence only.
QStringList deviceNames(bool input, PaHostApiIndex hostApi = anyHostApi)
{
    QStringList names;
    if (!PortAudioDevice::initializeLibrary(nullptr))
        return names;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!hasChannels(info, input) || (hostApi != anyHostApi && info->hostApi != hostApi))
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

std::optional<QString> PortAudioDevice::restartRefusal()
{
    if (jackServerLost.load())
        return jackServerGone;
    if (StreamCallsGate::shared().abandonedCloses() > 0)
        return closeNeverReturned;
    if (StreamCallsGate::shared().unfinishedCloses() > 0)
        return stillClosing;
    return std::nullopt;
}

bool PortAudioDevice::restartLibrary(QString* error)
{
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (jackServerLost.load())
        return refuse(jackServerGone);
    const StreamCalls calls(closeWaitMs);
    if (!calls.owns_lock())
        return refuse(stillClosing);
    // Entering may have let a hung close go; and a stream let go is closed by its own
    // thread, never here: a JACK abort on a stalled server, or a close on a dead sound
    // server, would hold the window up. Once the closes have ended, a restart goes through.
    if (const std::optional<QString> refusal = restartRefusal())
        return refuse(*refusal);
    std::optional<PaError>& state = libraryState();
    if (state && *state == paNoError)
        Pa_Terminate();
    state = startPortAudio();
    if (*state != paNoError)
        return refuse(paText(*state));
    return true;
}

namespace {

// The device of that name with channels in one direction (on one host API, or any).
PaDeviceIndex offeredDevice(const QString& name, bool input, PaHostApiIndex hostApi)
{
    if (name.isEmpty())
        return paNoDevice;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (hasChannels(info, input) && (hostApi == anyHostApi || info->hostApi == hostApi)
            && QString::fromUtf8(info->name) == name)
            return i;
    }
    return paNoDevice;
}

// The host API a stream on the chosen output runs on: a microphone must be on the same one.
PaHostApiIndex hostApiOf(PaDeviceIndex output)
{
    const PaDeviceInfo* info = output == paNoDevice ? nullptr : Pa_GetDeviceInfo(output);
    return info ? info->hostApi : Pa_GetDefaultHostApi();
}

// A host API's own default microphone; paNoDevice when it has none.
PaDeviceIndex defaultMicrophone(PaHostApiIndex hostApi)
{
    const PaHostApiInfo* info = hostApi < 0 ? nullptr : Pa_GetHostApiInfo(hostApi);
    const PaDeviceIndex device = info ? info->defaultInputDevice : paNoDevice;
    return device != paNoDevice && hasChannels(Pa_GetDeviceInfo(device), true) ? device : paNoDevice;
}

int ignoreAudio(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void*)
{
    return paComplete;
}

// Whether a microphone opens on its own, without the output (never started: closed at once).
bool opensAlone(const PaStreamParameters& input, double rate)
{
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, &input, nullptr, rate, paFramesPerBufferUnspecified, paNoFlag, &ignoreAudio, nullptr)
        != paNoError)
        return false;
    Pa_CloseStream(stream);
    return true;
}

QString deviceNameOf(PaDeviceIndex device)
{
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    return info ? QString::fromUtf8(info->name) : QString();
}

// Why there is no microphone beside the output, in the musician's words.
QString missingMicrophoneReason(bool onJack, PaDeviceIndex output)
{
    const QString none = onJack ? QStringLiteral("the JACK server has no microphone of its own")
                                : QStringLiteral("no microphone was found");
    const QString preferred = AudioDevice::preferredInputDevice();
    if (preferred.isEmpty())
        return none;
    if (offeredDevice(preferred, true, anyHostApi) != paNoDevice)
        return QStringLiteral("the chosen microphone \u201C%1\u201D cannot run together with the output "
                              "\u201C%2\u201D, and %3")
            .arg(preferred, deviceNameOf(output), none);
    return QStringLiteral("the chosen microphone \u201C%1\u201D is not there, and %2").arg(preferred, none);
}

// Why a microphone would not open beside the output, in the musician's words (PortAudio's
// own text, "Unanticipated host error" for a JACK client gone or a device without a
// capture side, goes to the log). The stream-calls lock is held.
QString microphoneFailureReason(PaError result, const PaStreamParameters& input, PaDeviceIndex output, double rate)
{
    const QString microphone = deviceNameOf(input.device);
    if (result != paBadIODeviceCombination && !opensAlone(input, rate))
        return QStringLiteral("the microphone \u201C%1\u201D cannot record: it is gone, it has no capture device, "
                              "or another program holds it")
            .arg(microphone);
    return QStringLiteral("the microphone \u201C%1\u201D cannot run together with the output \u201C%2\u201D")
        .arg(microphone, deviceNameOf(output));
}

// A latency PortAudio could not measure is left unset: its JACK layer gives a microphone
// whose ports report less latency than one period some 97000 s (an unsigned difference
// gone below zero).
bool isMeasuredLatency(double seconds) { return std::isfinite(seconds) && seconds >= 0.0 && seconds < 10.0; }

} // namespace

int PortAudioDevice::chosenDevice(bool input)
{
    if (!initializeLibrary(nullptr))
        return paNoDevice;
    if (!input) {
        const PaDeviceIndex output = offeredDevice(preferredOutputDevice(), false, anyHostApi);
        return output != paNoDevice ? output : Pa_GetDefaultOutputDevice();
    }
    // PortAudio opens no stream across two host APIs ("Illegal combination of I/O devices"),
    // so the microphone is looked for beside the output: the chosen one, and when it is not
    // there (a JACK client not started yet, a device gone, or one of another host API) that
    // host API's own default microphone (a JACK server's capture ports), not PortAudio's
    // default, which is ALSA's.
    const PaHostApiIndex hostApi = hostApiOf(chosenDevice(false));
    const PaDeviceIndex chosen = offeredDevice(preferredInputDevice(), true, hostApi);
    return chosen != paNoDevice ? chosen : defaultMicrophone(hostApi);
}

// What the callbacks reach. The device is taken out before the stream is let go, so a
// callback that still comes (a stream that only seemed dead) touches nothing of it; whoever
// closes the stream frees this once PortAudio has closed it.
struct PortAudioDevice::CallbackTarget {
    std::atomic<PortAudioDevice*> device;
    std::atomic<int> inside { 0 };
    std::atomic<quint64> cycles { 0 };
    // PortAudio ended the stream itself (JACK's shutdown ends one without this).
    std::atomic<bool> finished { false };
    int outputChannels = 1;
    // Slices of the cycles for the receiver and the renderer: what their buffers hold.
    int sliceFrames = 4096;
};

namespace {

// Closes a stream that was let go; true when it was closed, false when it was left as it
// is because its JACK server went away. PortAudio's JACK layer stops the process when it
// closes a stream whose server has gone (it asserts that the dead server unregistered the
// stream's ports), and a server can go while a close waits for it. So a JACK stream is
// stopped first, and closed only when JACK's process thread ended it: JACK's shutdown
// wakes the stop too, but without the finished callback.
bool closeStream(PaStream* stream, const std::atomic<bool>& finished, bool onJack, PaError* error)
{
    *error = paNoError;
    if (onJack) {
        if (Pa_IsStreamStopped(stream) != 1)
            *error = Pa_AbortStream(stream);
        if (*error == paNoError && !finished.load()) {
            jackServerLost = true;
            return false;
        }
    }
    if (*error == paNoError)
        *error = Pa_CloseStream(stream);
    return true;
}

} // namespace

// On the stream's closing thread, once it holds the gate (or held it, when the close was
// abandoned meanwhile).
void PortAudioDevice::closeLetGoStream(PaStream* stream, CallbackTarget* target, bool onJack)
{
    PaError error = paNoError;
    const bool closed = closeStream(stream, target->finished, onJack, &error);
    if (!closed)
        qCWarning(lcAudio) << "the JACK server went away while the audio stream closed; it is left unclosed";
    else if (error != paNoError)
        qCWarning(lcAudio).noquote() << "the audio stream could not be closed:" << paText(error);
    // A stream PortAudio did not close may still call back (PortAudio's JACK layer does
    // when a long-stalled server resumes): its target stays, for good.
    if (closed && error == paNoError)
        delete target;
}

void PortAudioDevice::setBeforeCloseForTesting(std::function<void()> hook) { beforeCloseHook() = std::move(hook); }

int PortAudioDevice::closingThreadsForTesting() { return closingThreads.load(); }

PortAudioDevice::PortAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent)
    : AudioDevice(description, options, parent)
    , watchdog_(new QTimer(this))
    , streamRate_(description.sampleRate)
    , inputEnabled_(options.inputEnabled)
{
    sliceFrames_ = framesPerBufferFor(description_.sampleRate);
    watchdog_->setInterval(watchIntervalMs);
    connect(watchdog_, &QTimer::timeout, this, &PortAudioDevice::watchStream);
    LiveDevices& live = liveDevices();
    const std::lock_guard lock(live.mutex);
    live.devices.push_back(this);
}

PortAudioDevice::~PortAudioDevice()
{
    {
        LiveDevices& live = liveDevices();
        const std::lock_guard lock(live.mutex);
        std::erase(live.devices, this);
    }
    stop();
}

void PortAudioDevice::prepareEnvironment()
{
    // Never start a JACK server as a side effect of probing.
    setenv("JACK_NO_START_SERVER", "1", 0);
    // No JACK client of PortAudio's may ever be in the process: its JACK host API, and ALSA's
    // `jack` PCM that its ALSA layer probes, crash in Pa_Terminate once their server died and
    // hold the caller in jack_client_open while a server does not answer. Both open the
    // server JACK_DEFAULT_SERVER names, so it names one that no server uses, and
    // JackAudioDevice opens the musician's server by the name remembered here.
    // A process of ours that started this one passes the name on; it is not the musician's.
    static const char* const noServer = "veltoro-no-jack-server-here";
    const char* server = getenv("JACK_DEFAULT_SERVER");
    const bool named = server && *server && std::strcmp(server, noServer) != 0;
    JackAudioDevice::setServerName(named ? QString::fromLocal8Bit(server) : QString());
    setenv("JACK_DEFAULT_SERVER", noServer, 1);
    // PortAudio's ALSA layer takes this as the frames per callback of a stream that asks for
    // none, which would send our duplex stream down the adapting path (see openStream).
    unsetenv("PA_ALSA_PERIODSIZE");
}

bool PortAudioDevice::canReconnect() const { return !jackServerLost.load(); }

void PortAudioDevice::setPreferredBufferDuration(double seconds)
{
    if (seconds <= 0)
        return;
    preferredBufferDuration_ = seconds;
    sliceFrames_ = framesPerBufferFor(description_.sampleRate);
}

int PortAudioDevice::framesPerBufferFor(double rate) const
{
    // Whole blocks of 64 frames, so the renderer never needs its rings, and a power of two
    // of them: a size devices take as their period.
    const double wanted = std::max(1.0, preferredBufferDuration_ * rate / 64.0);
    int blocks = 1;
    while (blocks * 2 <= wanted && blocks < maximumBlocksPerBuffer)
        blocks *= 2;
    if (blocks < maximumBlocksPerBuffer && wanted - blocks > blocks * 2 - wanted)
        blocks *= 2;
    return blocks * 64;
}

int PortAudioDevice::maximumFramesPerCallback() const { return sliceFrames_; }

double PortAudioDevice::inputSampleRate() const
{
    if (!initializeLibrary(nullptr))
        return 0.0;
    const PaDeviceIndex device = chosenDevice(true);
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    return info ? info->defaultSampleRate : 0.0;
}

// A device by its name and, for one of ALSA's, where it meets the sound server.
AudioPortDescription PortAudioDevice::describedDevice(int device)
{
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info)
        return {};
    const QString name = QString::fromUtf8(info->name);
    const PaHostApiInfo* hostApi = Pa_GetHostApiInfo(info->hostApi);
    if (hostApi && hostApi->type == paALSA)
        return AudioPortDescription::fromAlsaName(name);
    AudioPortDescription port;
    port.name = name;
    return port;
}

AudioPortDescription PortAudioDevice::currentInputPort() const
{
    if (!initializeLibrary(nullptr))
        return {};
    // The microphone the running stream opened (another than the chosen one when that one
    // was gone), else the one it would open.
    AudioPortDescription port = describedDevice(stream_ && streamHasInput_ ? openedInput_ : chosenDevice(true));
    // ALSA names Bluetooth devices after BlueZ; a headset microphone is a hands-free profile.
    const QString lower = port.name.toLower();
    if (lower.contains("bluez") || lower.contains("bluetooth"))
        port.type = AudioPortDescription::Type::BluetoothHandsFree;
    return port;
}

AudioPortDescription PortAudioDevice::currentOutputPort() const
{
    if (!initializeLibrary(nullptr))
        return {};
    return describedDevice(chosenDevice(false));
}

QStringList PortAudioDevice::inputDeviceNames() const
{
    // Only microphones that can run with the output: one of another host API never opens.
    if (!initializeLibrary(nullptr))
        return {};
    return deviceNames(true, hostApiOf(chosenDevice(false)));
}

QStringList PortAudioDevice::outputDeviceNames() const { return deviceNames(false); }

bool PortAudioDevice::rescanDevices(QString* error)
{
    // A restart that cannot go now leaves the running stream as it is.
    if (const std::optional<QString> refusal = restartRefusal()) {
        if (error)
            *error = *refusal;
        return false;
    }
    const bool wasRunning = isRunning();
    stop();
    // Refused only while this stream's own close still runs: the stream stays stopped, and
    // the caller tries again once the close has ended (closeEnded).
    if (!restartLibrary(error))
        return false;
    if (!wasRunning)
        return true;
    // start() reports the new stream as a route change.
    return start(error);
}

bool PortAudioDevice::start(QString* error)
{
    startRefusedForNow_ = false;
    if (stream_)
        return true;
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    StreamCalls calls(closeWaitMs);
    if (!calls.owns_lock()) {
        startRefusedForNow_ = true; // closeEnded() and readyToStart() follow
        return fail(stillClosing);
    }
    QString initError;
    if (!initializeLibrary(&initError))
        return fail(QStringLiteral("audio system unavailable: %1").arg(initError));

    const PaDeviceIndex outputDevice = chosenDevice(false);
    if (outputDevice == paNoDevice)
        return fail(QStringLiteral("no audio output device"));
    // After a close was let go, the server behind the device may not answer at all: an open
    // would wait on it here (see soundServerAnswers).
    if (StreamCallsGate::shared().abandonedCloses() > 0
        && describedDevice(outputDevice).route == AudioPortDescription::ServerRoute::serverDefault
        && !soundServerAnswers(QByteArray(Pa_GetDeviceInfo(outputDevice)->name), closeWaitMs)) {
        startRefusedForNow_ = true; // readyToStart() follows once the server answers
        return fail(QStringLiteral("the sound server does not answer"));
    }
    // A JACK server's own ports: the server's period decides the latency. Elsewhere the
    // device's buffer is asked to hold the preferred duration: its low default latency
    // (8.7 ms on a 384-frame period) drops out beside a busy processor.
    const bool onJack = isOnJack(outputDevice);
    PaStreamParameters outputParameters {};
    outputParameters.device = outputDevice;
    outputParameters.channelCount = description_.channels;
    outputParameters.sampleFormat = paFloat32;
    outputParameters.suggestedLatency
        = onJack ? Pa_GetDeviceInfo(outputDevice)->defaultLowOutputLatency : preferredBufferDuration_;

    PaStreamParameters inputParameters {};
    const bool wantInput = inputEnabled_.load();
    const PaDeviceIndex inputDevice = wantInput ? chosenDevice(true) : paNoDevice;
    inputDropReason_.clear();
    if (wantInput && inputDevice == paNoDevice) {
        inputDropReason_ = missingMicrophoneReason(onJack, outputDevice);
        qCWarning(lcAudio).noquote() << QStringLiteral("no microphone (%1); running output only").arg(inputDropReason_);
    }
    if (inputDevice != paNoDevice) {
        inputParameters.device = inputDevice;
        inputParameters.channelCount = description_.channels;
        inputParameters.sampleFormat = paFloat32;
        inputParameters.suggestedLatency
            = onJack ? Pa_GetDeviceInfo(inputDevice)->defaultLowInputLatency : preferredBufferDuration_;
    }
    const PaStreamParameters* inputs = inputDevice != paNoDevice ? &inputParameters : nullptr;

    double rate = description_.sampleRate;
    if (Pa_IsFormatSupported(inputs, &outputParameters, rate) != paFormatIsSupported) {
        if (!options_.useHardwareSampleRate)
            return fail(QStringLiteral("the device does not run at %1 Hz").arg(rate));
        rate = Pa_GetDeviceInfo(outputDevice)->defaultSampleRate;
    }
    PaStream* stream = nullptr;
    auto* target = new CallbackTarget;
    target->device = this;
    target->outputChannels = description_.channels;
    target->sliceFrames = sliceFrames_;
    PaError result = inputs ? openStream(&stream, inputs, &outputParameters, rate, onJack, target) : paNoError;
    PaDeviceIndex openedInput = inputs ? inputDevice : paNoDevice;
    if (inputs && result != paNoError) {
        const PaError chosenFailure = result;
        const QString reason = microphoneFailureReason(result, inputParameters, outputDevice, rate);
        // The chosen microphone is gone since PortAudio last looked (a JACK client ended), or
        // will not open: the output's own default microphone is tried before none.
        const PaDeviceIndex fallback = defaultMicrophone(hostApiOf(outputDevice));
        if (fallback != paNoDevice && fallback != inputDevice) {
            qCWarning(lcAudio).noquote() << QStringLiteral(
                "the microphone \u201C%1\u201D did not open (%2); trying \u201C%3\u201D")
                                                .arg(deviceNameOf(inputDevice), paText(result), deviceNameOf(fallback));
            inputParameters.device = fallback;
            inputParameters.suggestedLatency
                = onJack ? Pa_GetDeviceInfo(fallback)->defaultLowInputLatency : preferredBufferDuration_;
            result = openStream(&stream, inputs, &outputParameters, rate, onJack, target);
            openedInput = fallback;
        }
        if (result != paNoError) {
            // No microphone runs with this output: the output runs alone, and the musician
            // is told why (see inputDropReason()).
            qCWarning(lcAudio).noquote() << QStringLiteral(
                "the microphone cannot be opened with the output (%1); running output only")
                                                .arg(paText(chosenFailure));
            inputDropReason_ = reason;
            inputs = nullptr;
            openedInput = paNoDevice;
        }
    }
    if (!inputs)
        result = openStream(&stream, nullptr, &outputParameters, rate, onJack, target);
    if (result != paNoError) {
        delete target;
        return fail(QStringLiteral("cannot open the audio stream: %1").arg(paText(result)));
    }
    streamOnJack_ = onJack;

    const PaStreamInfo* info = Pa_GetStreamInfo(stream);
    streamRate_.store(info ? info->sampleRate : rate);
    outputLatency_ = info && isMeasuredLatency(info->outputLatency) ? info->outputLatency : 0.0;
    const bool inputLatencyKnown = inputs && info && isMeasuredLatency(info->inputLatency);
    inputLatency_ = inputLatencyKnown ? info->inputLatency : 0.0;
    QString opened = QStringLiteral("audio stream at %1 Hz, output latency %2 ms")
                         .arg(streamRate_.load())
                         .arg(outputLatency_ * 1000.0, 0, 'f', 1);
    if (inputLatencyKnown)
        opened += QStringLiteral(", input latency %1 ms").arg(inputLatency_ * 1000.0, 0, 'f', 1);
    else if (!inputs)
        opened += QStringLiteral(", no microphone");
    qCInfo(lcAudio).noquote() << opened;
    streamHasInput_ = inputs != nullptr;
    openedInput_ = openedInput;
    if (!streamHasInput_)
        inputEnabled_.store(false);
    stream_ = stream;
    target_ = target;
    stopping_ = false;
    Pa_SetStreamFinishedCallback(stream, &PortAudioDevice::streamFinishedCallback);
    result = Pa_StartStream(stream);
    if (result != paNoError) {
        calls.unlock(); // the close takes it
        releaseStream(Release::closeAndWait);
        return fail(QStringLiteral("cannot start the audio stream: %1").arg(paText(result)));
    }
    lastCycles_ = 0;
    sinceLastCycle_.start();
    watchdog_->start();
    // A new stream is a new route: its observers check the microphone once it runs.
    QMetaObject::invokeMethod(this, &AudioDevice::deviceChanged, Qt::QueuedConnection);
    return true;
}

// PortAudio's buffer processor adapts the device's periods to a fixed buffer of ours when
// one is not a whole number of the other, and its adapting path for full duplex reads a
// missing input: when ALSA's capture side falls a period behind (a JACK client comes, goes
// or is late), PortAudio marks "no input" by clearing the input's pointer but not its frame
// count, and the adapting path converts from the null pointer (19.6 crashes there, 19.7
// too). A stream that asks for no buffer size (paFramesPerBufferUnspecified) is never
// adapted, in any PortAudio: its callbacks bring the device's own periods, and runCycle
// slices them for the renderer. So a stream asks for none, and the preferred duration goes
// in as its suggested latency. An output-only stream does the same: given a fixed buffer of
// ours, PortAudio's ALSA layer sizes the device's buffer in whole buffers of ours rather than
// by the latency asked (4096 frames gave 186 ms where the duplex stream gets about 70), and
// Output Only must cost no latency. Only on a JACK server, whose cycles wait for no client, does a
// stream keep a fixed buffer: a callback that gathered the device's whole buffer (80 ms)
// would have to do its work within one period (6 ms at 256 frames), and on a busy machine
// it misses it, so the server skips our cycles and their sound is lost. There the callback
// takes about a period's frames, and the work of a buffer is spread over its periods.
PaError PortAudioDevice::openStream(PaStream** stream, const PaStreamParameters* inputs,
    const PaStreamParameters* outputs, double rate, bool onJack, CallbackTarget* target) const
{
    const unsigned long frames = onJack ? jackFramesPerBuffer : paFramesPerBufferUnspecified;
    return Pa_OpenStream(stream, inputs, outputs, rate, frames, paNoFlag, &PortAudioDevice::renderCallback, target);
}

void PortAudioDevice::stop()
{
    if (!stream_)
        return;
    stopping_ = true;
    // A JACK stream that is no longer active has lost its server (JACK's shutdown is the
    // only thing that ends one we did not let go), even if the watchdog has not seen it yet.
    if (streamOnJack_ && !jackServerLost.load() && Pa_IsStreamActive(stream_) != 1)
        jackServerLost = true;
    releaseStream(streamOnJack_ && jackServerLost.load() ? Release::abandon : Release::closeAndWait);
}

void PortAudioDevice::releaseStream(Release how)
{
    watchdog_->stop();
    PaStream* stream = std::exchange(stream_, nullptr);
    CallbackTarget* target = std::exchange(target_, nullptr);
    if (!stream)
        return;
    // From here on no callback reaches this device; one already inside ends first.
    target->device.store(nullptr);
    QElapsedTimer waited;
    waited.start();
    while (target->inside.load() != 0 && waited.elapsed() < closeWaitMs)
        std::this_thread::yield();

    if (how == Release::abandon) {
        // PortAudio's JACK layer cannot close a stream whose server is gone: it waits ten
        // minutes for a process thread that no longer runs, and when JACK's shutdown wakes
        // it instead, it asserts that the dead server unregistered the stream's ports. The
        // stream and its target stay as they are (the layer is dead for the rest of the run).
        qCInfo(lcAudio) << "the audio stream's JACK server is gone; the stream is left unclosed";
        return;
    }

    struct Closing {
        std::mutex mutex;
        std::condition_variable done;
        bool closed = false;
    };
    auto closing = std::make_shared<Closing>();
    const int waitMs = how == Release::closeAndWait ? closeWaitMs : 0;
    auto close = std::make_shared<StreamCallsGate::Close>();
    close->onJack = streamOnJack_;
    StreamCallsGate::shared().closeLetGo();
    closingThreads.fetch_add(1);
    std::thread([stream, target, close, closing, waitMs, hook = beforeCloseHook()] {
        QElapsedTimer took;
        took.start();
        StreamCallsGate& gate = StreamCallsGate::shared();
        gate.enterToClose(close);
        if (hook)
            hook();
        closeLetGoStream(stream, target, close->onJack);
        if (!gate.leaveClose(close))
            qCInfo(lcAudio) << "an audio stream left to close on its own closed after" << took.elapsed() << "ms";
        else if (took.elapsed() > waitMs)
            qCInfo(lcAudio) << "the audio stream left behind closed after" << took.elapsed() << "ms";
        {
            std::lock_guard lock(closing->mutex);
            closing->closed = true;
            closing->done.notify_all();
        }
        closingThreads.fetch_sub(1);
        // The devices may open again, or restart PortAudio, now.
        tellDevicesCloseEnded();
    }).detach();
    if (waitMs == 0)
        return;
    std::unique_lock lock(closing->mutex);
    if (!closing->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return closing->closed; }))
        qCInfo(lcAudio) << "the audio stream did not close within" << waitMs << "ms; it is left behind";
}

bool PortAudioDevice::setInputEnabled(bool enabled, QString* error)
{
    const bool wasRunning = isRunning();
    if (wasRunning && enabled && !streamHasInput_) {
        // The running stream has no input side: reopen it with the microphone.
        stop();
        inputEnabled_.store(true);
        bool started = start(error);
        if (started && !streamHasInput_) {
            // Running again, but without the microphone.
            if (error)
                *error = inputDropReason_;
            started = false;
        }
        emit deviceChanged();
        return started;
    }
    if (wasRunning && !enabled && streamHasInput_) {
        // Output only closes the capture, so the sound server lets the microphone go (and the
        // desktop's microphone-in-use indicator goes out): the stream reopens without it.
        stop();
        inputEnabled_.store(false);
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
    auto* target = static_cast<CallbackTarget*>(user);
    target->inside.fetch_add(1);
    target->finished.store(true);
    PortAudioDevice* self = target->device.load();
    if (self && !self->stopping_.load()) {
        // Queued to the device itself: dropped if the device is gone by then.
        QMetaObject::invokeMethod(
            self, [self] { self->streamEndedOnItsOwn(QStringLiteral("the stream finished")); }, Qt::QueuedConnection);
    }
    target->inside.fetch_sub(1);
}

void PortAudioDevice::watchStream()
{
    if (!stream_ || !target_) {
        watchdog_->stop();
        return;
    }
    const quint64 cycles = target_->cycles.load(std::memory_order_relaxed);
    if (cycles != lastCycles_) {
        lastCycles_ = cycles;
        sinceLastCycle_.restart();
    }
    if (Pa_IsStreamActive(stream_) != 1)
        streamEndedOnItsOwn(QStringLiteral("the stream is no longer active"));
    else if (sinceLastCycle_.elapsed() > stallLimitMs)
        streamEndedOnItsOwn(QStringLiteral("no audio for %1 ms").arg(sinceLastCycle_.elapsed()), true);
}

void PortAudioDevice::streamEndedOnItsOwn(const QString& how, bool stalled)
{
    if (!stream_ || stopping_.load())
        return;
    qCWarning(lcAudio).noquote() << "the audio stream ended on its own:" << how;
    if (!streamOnJack_) {
        // Not waited for: a killed sound server's stream never closes, and the reopen comes
        // later anyway.
        releaseStream(Release::closeWithoutWaiting);
    } else if (stalled) {
        // JACK stopped calling us (a starved or suspended server) but has not shut us
        // down: the stream closes once JACK runs again, and a new one can open after that.
        releaseStream(Release::closeWithoutWaiting);
    } else {
        // A JACK stream ends on its own only when its server shuts the client down.
        jackServerLost = true;
        releaseStream(Release::abandon);
    }
    emit interrupted();
}

int PortAudioDevice::renderCallback(const void* input, void* output, unsigned long frames,
    const PaStreamCallbackTimeInfo*, unsigned long statusFlags, void* user)
{
    auto* target = static_cast<CallbackTarget*>(user);
    target->inside.fetch_add(1, std::memory_order_acq_rel);
    PortAudioDevice* self = target->device.load(std::memory_order_acquire);
    if (!self) {
        // Let go: silence, and PortAudio may end the stream.
        std::memset(output, 0, frames * static_cast<unsigned long>(target->outputChannels) * sizeof(float));
        target->inside.fetch_sub(1, std::memory_order_release);
        return paAbort;
    }
    target->cycles.fetch_add(1, std::memory_order_relaxed);
    // PortAudio tells of an xrun in the first callback after it. Priming output is no gap:
    // it fills the device's buffer before the stream starts.
    if (statusFlags & (paInputUnderflow | paInputOverflow | paOutputUnderflow | paOutputOverflow))
        self->countXrun();
    const int channels = self->description_.channels;
    const bool inputOn = input && self->inputEnabled_.load(std::memory_order_relaxed);
    self->runCycle(HostClock::now(), static_cast<int>(frames), inputOn ? static_cast<const float*>(input) : nullptr,
        channels, static_cast<float*>(output), channels, self->streamRate_.load(std::memory_order_relaxed),
        target->sliceFrames);
    target->inside.fetch_sub(1, std::memory_order_release);
    return paContinue;
}
