#include "platform/DesktopAudioDevice.h"

#include "platform/AlsaAudioDevice.h"
#include "platform/JackAudioDevice.h"
#include "platform/Log.h"
#include "platform/PulseAudioDevice.h"

#include <QTimer>
#include <algorithm>

namespace {

// The sound server's own device names, as ALSA offers them.
bool isServerName(const QString& name)
{
    return name.isEmpty() || name == QLatin1String("default") || name == QLatin1String("pulse")
        || name == QLatin1String("pipewire");
}

constexpr std::array allBackends { DesktopAudioDevice::Backend::server, DesktopAudioDevice::Backend::jack,
    DesktopAudioDevice::Backend::alsa };

} // namespace

DesktopAudioDevice::DesktopAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options, Backends backends, QObject* parent)
    : AudioDevice(description, options, parent)
    , serverExpected_(std::move(backends.serverExpected))
    , jackAnswerWatch_(new QTimer(this))
    , inputWanted_(options.inputEnabled)
{
    const Factory* factories[] = { &backends.server, &backends.jack, &backends.alsa };
    for (Backend which : allBackends) {
        const Factory& factory = *factories[static_cast<std::size_t>(which)];
        if (factory)
            backends_[static_cast<std::size_t>(which)] = factory(description, options);
        if (backend(which))
            forwardSignals(which);
    }
    // The JACK clients on offer decide where a stored choice such as "system" plays, and
    // without a sound server where the default does: looked for at once, and waited for (a
    // moment) only when the choice may be one of them.
    if (AudioDevice* jack = backend(Backend::jack)) {
        if (isServerName(preferredOutputDevice()) && serverExpected_ && serverExpected_())
            jack->rescanDevicesLater();
        else
            jack->rescanDevices(nullptr);
    }
    active_ = chosenBackend();
    activeDevice_ = backend(active_);
    // A start refused while JACK's answer was awaited goes once it comes, or once JACK is
    // taken as not answering at all (a call of its that is stuck, which nothing announces).
    jackAnswerWatch_->setInterval(100);
    connect(jackAnswerWatch_, &QTimer::timeout, this, &DesktopAudioDevice::checkJackAnswered);
}

bool DesktopAudioDevice::mayBeJacks(const QString& output) const
{
    const AudioDevice* jack = backend(Backend::jack);
    const AudioDevice* alsa = backend(Backend::alsa);
    return jack && !isServerName(output) && !(alsa && alsa->outputDeviceNames().contains(output));
}

void DesktopAudioDevice::checkJackAnswered()
{
    const AudioDevice* jack = backend(Backend::jack);
    if (!jackAnswerOwed_ || (jack && jack->listsAwaited()))
        return;
    jackAnswerOwed_ = false;
    jackAnswerWatch_->stop();
    emit readyToStart();
}

DesktopAudioDevice::~DesktopAudioDevice()
{
    // The backends stop as they go, before this device's callbacks do.
    for (auto& device : backends_)
        device.reset();
}

void DesktopAudioDevice::forwardSignals(Backend which)
{
    AudioDevice* device = backend(which);
    auto fromActive = [this, which] { return which == active_; };
    // Another system's new list may hold the output choice (a JACK server that answered
    // only after the start, a card plugged in again): the stream in use then plays in the
    // wrong place, and a restart takes it to the right one.
    connect(device, &AudioDevice::deviceChanged, this, [this, fromActive] {
        if (fromActive() || routeOutdated())
            emit deviceChanged();
    });
    connect(device, &AudioDevice::interrupted, this, [this, fromActive] {
        if (fromActive())
            emit interrupted();
    });
    connect(device, &AudioDevice::readyToStart, this, [this, fromActive] {
        if (fromActive())
            emit readyToStart();
    });
    if (which == Backend::jack) {
        connect(device, &AudioDevice::deviceChanged, this, &DesktopAudioDevice::checkJackAnswered);
        connect(device, &AudioDevice::readyToStart, this, &DesktopAudioDevice::checkJackAnswered);
    }
}

DesktopAudioDevice::Backend DesktopAudioDevice::route(
    const QString& preferredOutput, bool serverExpected, const QStringList& jackOutputs, const QStringList& alsaOutputs)
{
    // Without a sound server, a JACK server that answers holds the card and is the desktop's
    // sound: the default plays through its system ports, as on any JACK desktop.
    const Backend byDefault = serverExpected ? Backend::server : jackOutputs.isEmpty() ? Backend::alsa : Backend::jack;
    if (isServerName(preferredOutput))
        return byDefault;
    if (preferredOutput == QLatin1String("jack") || jackOutputs.contains(preferredOutput))
        return Backend::jack;
    if (alsaOutputs.contains(preferredOutput))
        return Backend::alsa;
    // A remembered device that is gone (a JACK server that no longer runs, a card unplugged)
    // gives the default, as it would on any one audio system.
    return byDefault;
}

DesktopAudioDevice::Backend DesktopAudioDevice::chosenBackend() const
{
    const AudioDevice* jack = backend(Backend::jack);
    const AudioDevice* alsa = backend(Backend::alsa);
    const bool serverExpected = serverExpected_ && serverExpected_();
    const Backend which = route(preferredOutputDevice(), serverExpected,
        jack ? jack->outputDeviceNames() : QStringList(), alsa ? alsa->outputDeviceNames() : QStringList());
    // A backend that could not be made (or that a test leaves out) gives way
    // to the default without it, then to any that was.
    const Backend byDefault = serverExpected ? Backend::server : Backend::alsa;
    for (Backend fallback : { which, byDefault, Backend::alsa, Backend::server, Backend::jack }) {
        if (backend(fallback))
            return fallback;
    }
    return which;
}

AudioDevice* DesktopAudioDevice::current() const
{
    AudioDevice* active = backend(active_);
    if (active && active->isRunning())
        return active;
    return backend(chosenBackend());
}

bool DesktopAudioDevice::start(QString* error)
{
    refusedForJack_ = false;
    if (isRunning())
        return true;
    // A choice that no backend knows of may be a JACK client that came since JACK last looked;
    // without a sound server, the default may be a JACK server started since.
    const QString preferred = preferredOutputDevice();
    const bool serverExpected = serverExpected_ && serverExpected_();
    AudioDevice* jack = backend(Backend::jack);
    const bool mayBeJack = mayBeJacks(preferred) && !jack->outputDeviceNames().contains(preferred);
    const bool defaultMayBeJack
        = jack && isServerName(preferred) && !serverExpected && jack->outputDeviceNames().isEmpty();
    if ((mayBeJack || defaultMayBeJack) && !jack->listsAwaited())
        jack->rescanDevices(nullptr);
    const Backend next = chosenBackend();
    // JACK has not answered yet, however long it takes on a busy machine: the choice may be
    // one of its clients, so the sound goes nowhere else meanwhile, and readyToStart() follows
    // its answer (or the moment it is taken as not answering at all).
    if (mayBeJack && next != Backend::jack && jack->listsAwaited()) {
        refusedForJack_ = jackAnswerOwed_ = true;
        jackAnswerWatch_->start();
        if (error)
            *error = QStringLiteral("the JACK server \"%1\" has not answered yet").arg(JackAudioDevice::serverName());
        return false;
    }
    AudioDevice* device = backend(next);
    if (!device) {
        if (error)
            *error = QStringLiteral("no audio system to play through");
        return false;
    }
    // ALSA offers its own "default" only while no sound server is expected, which may have
    // changed since it last looked: its lists are read again (the cards' control devices, at once).
    if (next == Backend::alsa)
        device->rescanDevices(nullptr);
    // Only the one in use holds a client or a stream.
    for (Backend which : allBackends) {
        if (which != next && backend(which))
            backend(which)->stop();
    }
    if (next != active_)
        qCInfo(lcAudio) << "audio plays through"
                        << (next == Backend::server        ? "the sound server"
                                   : next == Backend::jack ? "JACK"
                                                           : "ALSA");
    active_ = next;
    activeDevice_ = device;
    device->setInputReceiver(inputReceiver_);
    device->setCaptureReceiver(captureReceiver_);
    device->setOutputRenderer(outputRenderer_);
    device->setInputEnabled(inputWanted_, nullptr);
    return device->start(error);
}

void DesktopAudioDevice::stop()
{
    jackAnswerOwed_ = false;
    jackAnswerWatch_->stop();
    for (auto& device : backends_) {
        if (device)
            device->stop();
    }
}

bool DesktopAudioDevice::isRunning() const
{
    const AudioDevice* active = backend(active_);
    return active && active->isRunning();
}

bool DesktopAudioDevice::rescanDevices(QString* error)
{
    // Each system looks on its own: none waits on another, and none stops another's stream.
    const Backend running = active_;
    bool rescanned = true;
    for (Backend which : allBackends) {
        if (AudioDevice* device = backend(which)) {
            QString why;
            if (!device->rescanDevices(&why) && which == running) {
                rescanned = false;
                if (error)
                    *error = why;
            }
        }
    }
    return rescanned;
}

void DesktopAudioDevice::rescanDevicesLater()
{
    for (auto& device : backends_) {
        if (device)
            device->rescanDevicesLater();
    }
}

bool DesktopAudioDevice::lookingForDevices() const
{
    return std::any_of(
        backends_.begin(), backends_.end(), [](const auto& device) { return device && device->lookingForDevices(); });
}

bool DesktopAudioDevice::choiceMeansDefault(const QString& name) const
{
    const AudioDevice* device = current();
    return device ? device->choiceMeansDefault(name) : name.isEmpty();
}

void DesktopAudioDevice::setPreferredBufferDuration(double seconds)
{
    for (auto& device : backends_) {
        if (device)
            device->setPreferredBufferDuration(seconds);
    }
}

double DesktopAudioDevice::sampleRate() const
{
    const AudioDevice* device = activeDevice_.load(std::memory_order_acquire);
    return device ? device->sampleRate() : description_.sampleRate;
}

int DesktopAudioDevice::maximumFramesPerCallback() const
{
    // Any backend may be the one that runs: buffers take the largest slice of all.
    int frames = 0;
    for (const auto& device : backends_) {
        if (device)
            frames = std::max(frames, device->maximumFramesPerCallback());
    }
    return frames > 0 ? frames : 4096;
}

double DesktopAudioDevice::outputLatency() const
{
    const AudioDevice* device = current();
    return device ? device->outputLatency() : 0.0;
}

double DesktopAudioDevice::inputLatency() const
{
    const AudioDevice* device = current();
    return device ? device->inputLatency() : 0.0;
}

double DesktopAudioDevice::inputSampleRate() const
{
    const AudioDevice* device = current();
    return device ? device->inputSampleRate() : 0.0;
}

AudioPortDescription DesktopAudioDevice::currentInputPort() const
{
    const AudioDevice* device = current();
    return device ? device->currentInputPort() : AudioPortDescription {};
}

AudioPortDescription DesktopAudioDevice::currentOutputPort() const
{
    const AudioDevice* device = current();
    return device ? device->currentOutputPort() : AudioPortDescription {};
}

QStringList DesktopAudioDevice::inputDeviceNames() const
{
    const AudioDevice* device = backend(chosenBackend());
    return device ? device->inputDeviceNames() : QStringList();
}

QStringList DesktopAudioDevice::outputDeviceNames() const
{
    // The sound server's names only while one is expected: without one they lead nowhere.
    const bool server = serverExpected_ && serverExpected_();
    QStringList names;
    for (Backend which : allBackends) {
        if (which == Backend::server && !server)
            continue;
        if (const AudioDevice* device = backend(which)) {
            for (const QString& name : device->outputDeviceNames()) {
                if (!names.contains(name))
                    names << name;
            }
        }
    }
    return names;
}

bool DesktopAudioDevice::startRefusedForNow() const
{
    if (refusedForJack_)
        return true;
    const AudioDevice* device = backend(active_);
    return device && device->startRefusedForNow();
}

bool DesktopAudioDevice::canReconnect() const
{
    const AudioDevice* device = backend(active_);
    return !device || device->canReconnect();
}

bool DesktopAudioDevice::routeOutdated() const
{
    if (chosenBackend() != active_)
        return true;
    const AudioDevice* active = backend(active_);
    return active && active->isRunning() && active->routeOutdated();
}

QString DesktopAudioDevice::interruptionReason() const
{
    const AudioDevice* device = backend(active_);
    return device ? device->interruptionReason() : QString();
}

QString DesktopAudioDevice::unansweredReason() const
{
    for (Backend which : allBackends) {
        const AudioDevice* device = backend(which);
        if (!device || (which == active_ && device->isRunning()))
            continue;
        if (QString reason = device->unansweredReason(); !reason.isEmpty())
            return reason;
    }
    return {};
}

bool DesktopAudioDevice::isInputEnabled() const
{
    const AudioDevice* device = activeDevice_.load(std::memory_order_acquire);
    return device ? device->isInputEnabled() : false;
}

bool DesktopAudioDevice::setInputEnabled(bool enabled, QString* error)
{
    AudioDevice* device = backend(active_);
    if (!device || !device->isRunning()) {
        inputWanted_ = enabled;
        return true;
    }
    if (!device->setInputEnabled(enabled, error))
        return false;
    inputWanted_ = enabled;
    return true;
}

QString DesktopAudioDevice::inputDropReason() const
{
    const AudioDevice* device = current();
    return device ? device->inputDropReason() : QString();
}

uint64_t DesktopAudioDevice::xrunCount() const
{
    // Every backend's gaps, so the count never goes back when another one takes over.
    uint64_t count = AudioDevice::xrunCount();
    for (const auto& device : backends_) {
        if (device)
            count += device->xrunCount();
    }
    return count;
}

namespace {

DesktopAudioDevice::Backends realBackends()
{
    using Made = std::unique_ptr<AudioDevice>;
    DesktopAudioDevice::Backends backends;
    backends.server = [](const AudioStreamDescription& d, const AudioDeviceOptions& o) -> Made {
        return std::make_unique<PulseAudioDevice>(d, o);
    };
    backends.jack = [](const AudioStreamDescription& d, const AudioDeviceOptions& o) -> Made {
        return std::make_unique<JackAudioDevice>(d, o);
    };
    // ALSA's default only where no sound server is expected: with one, it leads there anyway.
    backends.alsa = [](const AudioStreamDescription& d, const AudioDeviceOptions& o) -> Made {
        return std::make_unique<AlsaAudioDevice>(
            d, o, AlsaAudioDevice::machine([] { return !PulseAudioDevice::serverExpected(); }));
    };
    backends.serverExpected = &PulseAudioDevice::serverExpected;
    return backends;
}

} // namespace

std::unique_ptr<AudioDevice> makeDesktopAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options)
{
    return std::make_unique<DesktopAudioDevice>(description, options, realBackends());
}
