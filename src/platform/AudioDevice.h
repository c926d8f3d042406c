#pragma once

#include "platform/RealtimeMessageQueue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>

// Samples are always 32-bit float, interleaved.
struct AudioStreamDescription {
    double sampleRate = 44100.0;
    int channels = 1;
};

struct AudioDeviceOptions {
    bool inputEnabled = true;
    bool outputEnabled = true;
    // Run at the hardware's rate when it differs from the one asked for.
    bool useHardwareSampleRate = true;
};

// A device the stream uses (the microphone's port for the low-rate check), and where it
// meets the desktop's sound server, whose ports of that device the audio settings list.
struct AudioPortDescription {
    enum class Type { BuiltIn, Wired, BluetoothHandsFree, BluetoothA2DP, Other };
    // Through the server itself (ALSA's "default", "pulse" and "pipewire" devices play into
    // the server's default sink and record from its default source); straight on a sound
    // card that the server drives too (ALSA's "NAME: DESCRIPTION (hw:CARD,DEVICE)"); or
    // nowhere the server knows (JACK, OSS, ALSA's other plugins).
    enum class ServerRoute { none, serverDefault, soundCard };
    QString name;
    Type type = Type::Other;
    ServerRoute route = ServerRoute::none;
    int card = -1; // the ALSA card and device of a soundCard route
    int cardDevice = -1;
    bool isValid() const { return !name.isEmpty(); }
    bool isBluetooth() const { return type == Type::BluetoothHandsFree || type == Type::BluetoothA2DP; }

    // The route of an ALSA device, from the name it is offered by ("CARD: DEVICE (hw:C,D)").
    static AudioPortDescription fromAlsaName(const QString& name);
};

// The audio controller: one stream of microphone input and speaker output.
//
// Thread rules: every member is called on the device's owner thread (the thread it
// lives on: the audio-control thread in the application, never the window's, since a
// start, stop or rescan may wait on the audio system) except sampleRate(),
// isInputEnabled(), postToMain() and the two callbacks, which run on the render thread
// (or, for a driven device, on the thread that drives it), and the preferred devices,
// which any thread may read and set. The callbacks are registered before start() and not
// changed while the device runs. Its signals are emitted on the owner thread.
//
// Per render cycle the device calls the input receiver with the microphone frames
// (only while input is enabled), then the output renderer with the buffer to fill.
// Both get the cycle's host time (HostClock ticks) and the device's current channel
// count, which may differ from the one asked for after a device change.
//
// The capture receiver (the recorder's feed) gets every frame the microphone captured,
// once, in capture order, with silence (samples nullptr) only where the audio system's own
// timing shows that time passed without frames. A device whose cycle brings its capture
// hands it the cycle's microphone frames; one whose capture runs apart from its render (the
// sound server's record stream) hands over what the capture brings as it comes, while the
// input receiver gets what the render takes of it (skipped or padded to stay near the
// newest frame).
class AudioDevice : public QObject {
    Q_OBJECT
public:
    using InputReceiver = std::function<void(uint64_t hostTime, int frames, const float* samples, int channels)>;
    using OutputRenderer = std::function<void(uint64_t hostTime, int frames, float* samples, int channels)>;

    AudioDevice(
        const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent = nullptr);
    ~AudioDevice() override;

    // The format asked for, with the rate the device runs at.
    AudioStreamDescription description() const;
    const AudioDeviceOptions& options() const { return options_; }

    virtual void setPreferredBufferDuration(double seconds) = 0;
    // Current hardware sample rate. Real-time safe.
    virtual double sampleRate() const = 0;
    // The largest frame count the input receiver and the output renderer are given in one
    // call; buffers are sized from it. A device's own cycle may be of any size: it reaches
    // them in slices of at most this many frames (see runCycle). Fixed while the device lives,
    // except through setPreferredBufferDuration before a start.
    virtual int maximumFramesPerCallback() const = 0;
    virtual double outputLatency() const = 0;
    virtual double inputLatency() const = 0;
    // Sample rate and port of the microphone that is in use.
    virtual double inputSampleRate() const = 0;
    virtual AudioPortDescription currentInputPort() const = 0;
    // The output device the stream plays through (or would, while stopped); an invalid
    // port when there is none.
    virtual AudioPortDescription currentOutputPort() const = 0;

    // The devices the audio system offers for each direction, by name, as it knew them
    // when it last looked (see rescanDevices).
    virtual QStringList inputDeviceNames() const = 0;
    virtual QStringList outputDeviceNames() const = 0;
    // Looks for devices again; a running stream goes on. False, with a reason, when the
    // audio system refused to look.
    virtual bool rescanDevices(QString* error) = 0;
    // Looks for devices again without waiting for the answer: deviceChanged() tells when the
    // lists change. While a look is under way, lookingForDevices().
    virtual void rescanDevicesLater()
    {
        QString ignored;
        rescanDevices(&ignored);
    }
    virtual bool lookingForDevices() const { return false; }
    // Whether the audio system's answer to a look at its devices is still to come (a server
    // slow to answer): until it comes, the lists are not its word on what it offers now. False
    // once it answered, and once what the look waits on is taken as not answering at all.
    virtual bool listsAwaited() const { return false; }
    // Whether a stored choice of device by that name means the system's default here (an empty
    // one always; JACK takes "jack", ALSA's JACK device, as its own ports).
    virtual bool choiceMeansDefault(const QString& name) const { return name.isEmpty(); }

    // The musician's choice of device for each direction, by name; empty for the system's
    // default. Kept in the user defaults (written there on the main thread) for the next start. It takes effect when
    // the stream next opens; a remembered device that is gone by then gives the default.
    static QString preferredInputDevice();
    static QString preferredOutputDevice();
    static void setPreferredInputDevice(const QString& name);
    static void setPreferredOutputDevice(const QString& name);
    // The name to open: the preferred one when the system offers it, else empty (the default).
    static QString resolvedDevice(const QString& preferred, const QStringList& offered);

    // Starts the stream; on failure returns false and a short reason.
    virtual bool start(QString* error) = 0;
    // Whether the last start() failed only for the moment (an earlier stream still closes, or
    // the sound server has not answered yet): readyToStart() follows once it may go. Also
    // for a start inside setInputEnabled or rescanDevices.
    virtual bool startRefusedForNow() const { return false; }
    // Stops the stream. Never waits on a stream that no longer answers for more than
    // about a second.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // False once a stream that ended on its own cannot be opened again in this run
    // (the audio system has no way back to it): trying again is then pointless.
    virtual bool canReconnect() const { return true; }
    // Why the stream last ended on its own (interrupted()), in the musician's words: "the JACK
    // server "default" does not answer", say. Empty when it did not, or the device cannot tell.
    virtual QString interruptionReason() const { return {}; }
    // Why an audio system the device looks at does not answer now (a JACK server stalled, the
    // store its clients share locked), in the musician's words; a device chosen there cannot
    // be found until it does. Empty while every system answers, or the device cannot tell.
    virtual QString unansweredReason() const { return {}; }
    // Whether the running stream, or the last start, went somewhere other than where the
    // musician's output choice goes now (a device list that came late offers the choice):
    // the next start goes there. deviceChanged() tells when this may have become so.
    virtual bool routeOutdated() const { return false; }

    // Real-time safe.
    virtual bool isInputEnabled() const = 0;
    virtual bool setInputEnabled(bool enabled, QString* error) = 0;
    // Why the running stream has no microphone although input was on when it started (none
    // found, or it would not open with the output, which then runs alone); empty when the
    // stream runs as asked.
    virtual QString inputDropReason() const { return {}; }

    void setInputReceiver(InputReceiver receiver) { inputReceiver_ = std::move(receiver); }
    void setCaptureReceiver(InputReceiver receiver) { captureReceiver_ = std::move(receiver); }
    void setOutputRenderer(OutputRenderer renderer) { outputRenderer_ = std::move(renderer); }

    // Render thread: hands a small copied record to a handler on the device's owner thread
    // (its event loop delivers it).
    bool postToMain(RealtimeMessageQueue::Handler handler, const void* record, std::size_t size)
    {
        return messages_.post(handler, record, size);
    }
    // Owner thread: delivers what the render thread posted (also runs from the event loop).
    void deliverPendingMessages() { messages_.deliverPending(); }

    // How many times, since the device was made, the audio system told of a gap it made or
    // saw: an output it could not be given in time (underrun), microphone frames it had to
    // drop (overrun), or a server that stopped answering. A gap in the sound where this did
    // not move is ours; one where it moved may be the machine's. Any thread.
    virtual uint64_t xrunCount() const { return xruns_.load(std::memory_order_relaxed); }

    // The largest slice of a render cycle for a buffer of `seconds` at `rate`: whole blocks of
    // 64 frames, so that the renderer never needs its rings, a power of two of them (a size
    // devices take as their period), nearest the duration, at most 256 blocks.
    static int sliceFramesFor(double seconds, double rate);

signals:
    // The route changed: another device chosen, rate or port, input turned on or off, or
    // the stream opened again.
    void deviceChanged();
    // The running stream stopped on its own, without stop() (the output went away,
    // say): the desktop's audio interruption. The device no longer runs.
    void interrupted();
    // A start that could not go a moment ago may go now: an earlier stream's close ended, or
    // a sound server that was away or did not answer takes clients again. A lost device is
    // tried again at once rather than on its next turn.
    void readyToStart();

protected:
    // One cycle of the device, of any frame count, handed to the capture receiver (unless
    // the device hands its capture over apart: `inputIsCapture` false) and the input
    // receiver (when `input` is given and they are registered) and then to the output
    // renderer, in slices of at most `sliceFrames` frames, each stamped with the host time of
    // its first frame at `rate`. Without a renderer the output is silence. Render thread: no
    // allocation, no lock.
    void runCycle(uint64_t hostTime, int frames, const float* input, int inputChannels, float* output,
        int outputChannels, double rate, int sliceFrames, bool inputIsCapture = true);

    // Counts a gap the audio system reported (see xrunCount). Real-time safe.
    void countXrun() { xruns_.fetch_add(1, std::memory_order_relaxed); }

    AudioStreamDescription description_;
    AudioDeviceOptions options_;
    InputReceiver inputReceiver_;
    InputReceiver captureReceiver_;
    OutputRenderer outputRenderer_;

private:
    RealtimeMessageQueue messages_;
    std::atomic<uint64_t> xruns_ { 0 };
};
