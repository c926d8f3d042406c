#pragma once

#include "platform/AlsaPcms.h"
#include "platform/AudioDevice.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QTimer;

// The audio controller on ALSA's own devices, through libasound: the sound cards' PCMs (a
// `plug` over each `hw` device, opened by a definition of our own, so that no plugin of the
// machine's configuration ever runs in the process), and ALSA's "default" where the machine
// has no sound server (it may be dmix on a card).
//
// The stream runs on a thread of its own, the render thread: it waits on the PCMs' poll
// descriptors, reads whatever the microphone captured into a MicrophoneBacklog and, whenever
// the output can take sound, renders as many frames as it can take (the periods as they come,
// in slices of at most maximumFramesPerCallback()). The output keeps about the preferred
// buffer duration; the card's own rate is used (the microphone, on another card, is resampled
// to it). A PCM that keeps no time of its own (ALSA's null device, a file) is played and
// recorded at the pace of the clock. What a PCM's poll tells of trouble is read through its
// state, as alsa-lib's own loop does: a suspended card is resumed (started anew where it
// cannot be), underruns and overruns are recovered and counted (xrunCount(), logged at the
// stop; so are writes further apart than the output's buffer, and an output that stops
// taking sound), and a card that goes away ends the stream (interrupted(), with interruptionReason());
// the thread never turns without waiting. The device watches for cards that come and go: its
// lists follow by themselves, a lost card that returns brings readyToStart(), and a running
// stream whose output or microphone choice came back since its start is outdated
// (routeOutdated()). Output Only closes the capture alone while the output plays on.
//
// Threads: the device belongs to the thread that made it, which runs a Qt event loop; every
// member is called there and every signal is emitted there, except what AudioDevice allows
// other threads. No call waits for a PCM for longer than openWaitMs or stopWaitMs: a PCM that
// does not answer (a plugin of a server that stalls) is opened and closed on a thread of its
// own, and the start is refused for now until it answers.
class AlsaAudioDevice : public AudioDevice {
    Q_OBJECT
public:
    // Where the device finds its PCMs: the list, in order (the first with a side is that side's
    // default, unless "default" is listed), and the folder whose changes are cards plugged in
    // or out (empty: none is watched).
    struct Sources {
        std::function<QList<AlsaPcm>()> pcms;
        QString hotplugFolder;
    };
    // The machine's cards, and ALSA's "default" while `offerDefault` says so (no sound server
    // is expected) and it can be offered (AlsaPcms::defaultUsable).
    static Sources machine(std::function<bool()> offerDefault);

    AlsaAudioDevice(const AudioStreamDescription& description, const AudioDeviceOptions& options, Sources sources,
        QObject* parent = nullptr);
    ~AlsaAudioDevice() override;

    // The longest wait of the owner's thread for PCMs to open, and for the stream to stop.
    static constexpr int openWaitMs = 1000;
    static constexpr int stopWaitMs = 500;
    // An output that takes no sound for this long has stopped answering: the stream ends.
    static constexpr int stallLimitMs = 2000;
    // How long after a change among the cards the lists are read again (the system makes a
    // card's devices one after the other).
    static constexpr int relistDelayMs = 300;

    void setPreferredBufferDuration(double seconds) override;
    double sampleRate() const override { return rate_.load(std::memory_order_relaxed); }
    int maximumFramesPerCallback() const override { return sliceFrames_; }
    double outputLatency() const override { return outputLatency_; }
    double inputLatency() const override { return inputLatency_; }
    double inputSampleRate() const override;
    AudioPortDescription currentInputPort() const override;
    AudioPortDescription currentOutputPort() const override;
    QStringList inputDeviceNames() const override;
    QStringList outputDeviceNames() const override;
    // Reads the lists again; a running stream goes on as it is. Always true.
    bool rescanDevices(QString* error) override;

    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override { return stream_ != nullptr; }
    bool startRefusedForNow() const override { return startRefusedForNow_; }
    bool routeOutdated() const override;
    bool isInputEnabled() const override { return inputEnabled_.load(std::memory_order_relaxed); }
    bool setInputEnabled(bool enabled, QString* error) override;
    QString inputDropReason() const override { return inputDropReason_; }
    QString interruptionReason() const override { return interruptionReason_; }

    struct Stream;
    struct Opening;

private:
    struct Ended {
        AlsaAudioDevice* device;
        quint64 generation;
        int cause;
    };
    static void streamEnded(const void* record, std::size_t size);
    void endedOnItsOwn(quint64 generation, int cause);
    void relist();
    // Lets the stream go: no cycle reaches this device once it returns.
    void releaseStream();
    // Closes the capture the render thread let go of, if it did.
    static void closeDroppedCapture(Stream& stream);
    // Opens PCMs on a thread of its own and waits for them at most openWaitMs; a late answer
    // brings readyToStart().
    std::shared_ptr<Opening> open(const AlsaPcm* output, const AlsaPcm* input, unsigned rate);
    bool takeOpening(const std::shared_ptr<Opening>& opening, QString* error);
    const AlsaPcm* chosen(bool input) const;
    const AlsaPcm* named(const QString& name, bool input) const;
    QStringList namesOf(bool input) const;
    QString missingMicrophoneReason() const;

    Sources sources_;
    QList<AlsaPcm> pcms_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* relistTimer_;
    std::shared_ptr<Stream> stream_;
    std::shared_ptr<Opening> waitingOpening_; // a start's open that did not answer in time
    quint64 generations_ = 0;
    bool startRefusedForNow_ = false;
    QString lostOutput_; // the output the last stream lost with its card, until it is back
    QString interruptionReason_;
    // What the running stream was started for (the resolved choices), and what it opened.
    QString streamOutput_;
    QString streamWantedInput_;
    QString streamInput_;
    std::atomic<double> rate_;
    double inputRate_ = 0.0;
    std::atomic<bool> inputEnabled_;
    QString inputDropReason_;
    double preferredBufferDuration_ = 0.08;
    int sliceFrames_ = 4096;
    double outputLatency_ = 0.0;
    double inputLatency_ = 0.0;
    uint64_t xrunsAtStart_ = 0; // the count when the running stream started
};
