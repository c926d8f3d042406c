#pragma once

#include "platform/AudioDevice.h"

#include <array>
#include <functional>
#include <memory>

class QTimer;

// The audio controller on the desktop: one device that plays through whichever audio system
// the musician's output choice belongs to, chosen again at each start (route):
//  - the desktop's sound server for its own names ("", "default", "pulse", "pipewire")
//    while a server is expected to run;
//  - JACK for a client the JACK backend offers ("system"...) and for "jack" (ALSA's jack
//    device, which older choices name: they keep working, on the server's own ports);
//  - where no server is expected, the server's names go to JACK's system ports while a JACK
//    server answers (it holds the card on a desktop whose sound is JACK), else to ALSA;
//  - ALSA for the sound cards (and its own "default", offered while no server is expected).
// A choice neither the sound server nor ALSA offers may be a JACK client that JACK has not
// listed yet: while JACK's answer is awaited (a server slow to answer on a busy machine), a
// start is refused for now rather than sent elsewhere, and readyToStart() follows the answer,
// or the moment JACK is taken as not answering at all (a stopped server, a locked store: see
// JackAudioDevice::stuckCallMs), when the default plays until JACK answers.
// The output devices offered are all three systems' (each name once; the sound server's only
// while one is expected), the microphones those of the system the output choice goes to (on
// JACK its capture ports' clients: "system" and the programs that play into it). No
// backend waits on another: each lists, opens and closes on its own, and one whose server
// does not answer holds nobody but itself. The backends are made from factories given at
// construction; only the one in use runs, the others are stopped (no client, no stream). Its
// callbacks, signals and getters are the backend's, xrunCount the sum of all of them.
//
// Thread rules: as AudioDevice; the backends belong to the same thread.
class DesktopAudioDevice : public AudioDevice {
    Q_OBJECT
public:
    using Factory
        = std::function<std::unique_ptr<AudioDevice>(const AudioStreamDescription&, const AudioDeviceOptions&)>;
    enum class Backend { server, jack, alsa };
    struct Backends {
        Factory server; // the desktop's sound server
        Factory jack; // a JACK server through libjack
        Factory alsa; // the sound cards through libasound
        std::function<bool()> serverExpected; // a sound server should be there
    };

    DesktopAudioDevice(const AudioStreamDescription& description, const AudioDeviceOptions& options, Backends backends,
        QObject* parent = nullptr);
    ~DesktopAudioDevice() override;

    // Where an output choice plays, given whether a sound server is expected and the JACK
    // clients (none while no JACK server answers) and ALSA devices on offer; a choice none
    // offers plays on the default.
    static Backend route(const QString& preferredOutput, bool serverExpected, const QStringList& jackOutputs,
        const QStringList& alsaOutputs);
    // The backend the next start goes to (the musician's output choice now), and the one that
    // runs or ran last.
    Backend chosenBackend() const;
    Backend activeBackend() const { return active_; }
    AudioDevice* backend(Backend which) const { return backends_[static_cast<std::size_t>(which)].get(); }

    void setPreferredBufferDuration(double seconds) override;
    double sampleRate() const override;
    int maximumFramesPerCallback() const override;
    double outputLatency() const override;
    double inputLatency() const override;
    double inputSampleRate() const override;
    AudioPortDescription currentInputPort() const override;
    AudioPortDescription currentOutputPort() const override;
    QStringList inputDeviceNames() const override;
    QStringList outputDeviceNames() const override;
    bool rescanDevices(QString* error) override;
    void rescanDevicesLater() override;
    bool lookingForDevices() const override;
    bool choiceMeansDefault(const QString& name) const override;

    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override;
    bool canReconnect() const override;
    bool routeOutdated() const override;
    QString interruptionReason() const override;
    // A system not in use whose look does not end: the musician's choice may be there.
    QString unansweredReason() const override;
    bool startRefusedForNow() const override;
    bool isInputEnabled() const override;
    bool setInputEnabled(bool enabled, QString* error) override;
    QString inputDropReason() const override;
    uint64_t xrunCount() const override;

private:
    // The backend a getter speaks for: the running one, else the one a start would use.
    AudioDevice* current() const;
    void forwardSignals(Backend which);
    // An output choice that may be a JACK client: no sound server's name, no ALSA device.
    bool mayBeJacks(const QString& output) const;
    void checkJackAnswered();

    std::function<bool()> serverExpected_;
    std::array<std::unique_ptr<AudioDevice>, 3> backends_;
    Backend active_ = Backend::alsa;
    // Render thread: the backend in use (its rate, its input switch).
    std::atomic<AudioDevice*> activeDevice_ { nullptr };
    // The last start was refused until JACK answers, and readyToStart() is owed then.
    bool refusedForJack_ = false;
    bool jackAnswerOwed_ = false;
    QTimer* jackAnswerWatch_;
    bool inputWanted_;
};

// The desktop device with its real backends: the sound server (PulseAudioDevice), JACK
// (JackAudioDevice) and ALSA (AlsaAudioDevice).
std::unique_ptr<AudioDevice> makeDesktopAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options);
