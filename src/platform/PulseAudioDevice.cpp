#include "platform/PulseAudioDevice.h"

#include "platform/HostClock.h"
#include "platform/Log.h"
#include "platform/MicrophoneBacklog.h"
#include "platform/PulseAudioPorts.h"
#include "platform/PulseEventLoop.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <list>
#include <pulse/pulseaudio.h>
#include <vector>

namespace {

const QString notAnswering = QStringLiteral("The sound server does not answer.");
const QString noServer = QStringLiteral("No sound server runs for this user.");
const QString stillConnecting = QStringLiteral("The sound server has not taken the connection yet.");

// What the last connection of a device found where libpulse looks for a server: -1 before
// any answer, 0 nothing there, 1 a server that took the connection.
std::atomic<int> serverFound { -1 };
const QString defaultDeviceName = QStringLiteral("default");

// The longest chunk of one request handed to the render at once; a larger request comes
// in several. Also the size of the microphone's scratch buffer.
constexpr int scratchFrames = 16384;
// What the microphone's backlog holds at most (a second); the render keeps it far shorter.
constexpr int microphoneCapacityFrames = 65536;
// The microphone's fragments, asked of the server.
constexpr double recordFragmentSeconds = 0.010;

QString pulseText(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

// libpulse's last error on the connection, or `otherwise` where it has none (a stream the
// server ended, or one it has not answered for, leaves the connection's error at "OK").
QString contextError(pa_context* context, const QString& otherwise)
{
    const int error = context ? pa_context_errno(context) : PA_ERR_CONNECTIONTERMINATED;
    return error != PA_OK ? pulseText(pa_strerror(error)) : otherwise;
}

const QString refusedStream = QStringLiteral("the sound server refused the stream");

// A number the server keeps as text in a device's properties; -1 when it has none.
int numberProperty(const pa_proplist* properties, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        bool ok = false;
        const int value = pulseText(pa_proplist_gets(properties, key)).toInt(&ok);
        if (ok)
            return value;
    }
    return -1;
}

bool isFinished(pa_stream* stream)
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

} // namespace

// libpulse's side. Its callbacks run on libpulse's thread with the loop's lock held; the
// owner takes the lock to reach the context and the streams. The render runs in the
// playback stream's write callback and touches only the render members below.
struct PulseAudioDevice::Connection : PulseAudioPorts::Server {
    // One of the server's sinks or sources.
    struct Device {
        QString name;
        QString description;
        int card = -1;
        int cardDevice = -1;
        double rate = 0.0;
        bool operator==(const Device&) const = default;
    };

    explicit Connection(PulseAudioDevice* owner)
        : owner(owner)
        , microphone(
              owner->description_.channels, scratchFrames, microphoneCapacityFrames, owner->description_.sampleRate)
    {
        microphone.setCaptureSink(&Connection::captured, this);
    }

    // Posts to the owner's thread; dropped when the owner has gone by then.
    template <typename Function> void post(Function function)
    {
        QMetaObject::invokeMethod(owner, std::move(function), Qt::QueuedConnection);
    }

    size_t frameBytes() const { return sizeof(float) * static_cast<size_t>(owner->description_.channels); }
    uint32_t bytesFor(double seconds) const
    {
        return static_cast<uint32_t>(seconds * owner->description_.sampleRate) * static_cast<uint32_t>(frameBytes());
    }

    // --- the context ---

    static void contextState(pa_context* context, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        const quint64 generation = self->generation;
        PulseAudioDevice* owner = self->owner;
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_AUTHORIZING:
        case PA_CONTEXT_SETTING_NAME:
            // A server took the connection (it may still not answer).
            if (!std::exchange(self->reached, true))
                self->post([owner, generation] { owner->serverReached(generation); });
            break;
        case PA_CONTEXT_READY:
            self->ready = true;
            self->reached = true;
            pa_context_set_subscribe_callback(context, &Connection::serverEvent, self);
            if (pa_operation* operation = pa_context_subscribe(context,
                    pa_subscription_mask_t(
                        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
                pa_operation_unref(operation);
            // Ready for a start once the devices are known, so that a stored choice is found.
            self->refresh();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            const bool wasReady = std::exchange(self->ready, false);
            const bool reached = self->reached;
            const QString why = contextError(context, QStringLiteral("the connection ended"));
            self->post([owner, generation, wasReady, reached, why] {
                owner->contextLost(generation, wasReady, reached, why);
            });
            break;
        }
        default:
            break;
        }
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void serverEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* user)
    {
        static_cast<Connection*>(user)->refresh();
    }

    // --- the server's devices ---

    // Reads the devices again; a request while one runs is answered by one more read after
    // it, so a burst of events costs two reads.
    void refresh()
    {
        if (!context || !ready)
            return;
        if (pending > 0) {
            again = true;
            return;
        }
        pending = 1;
        if (pa_operation* operation = pa_context_get_server_info(context, &Connection::serverInfo, this))
            pa_operation_unref(operation);
        else
            pending = 0;
    }

    static void serverInfo(pa_context* context, const pa_server_info* info, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        self->sinks.clear();
        self->sources.clear();
        self->portSinks.clear();
        self->portSources.clear();
        self->pending = 0;
        self->defaultSink = info ? pulseText(info->default_sink_name) : QString();
        self->defaultSource = info ? pulseText(info->default_source_name) : QString();
        if (pa_operation* operation = pa_context_get_sink_info_list(context, &Connection::sinkInfo, self)) {
            pa_operation_unref(operation);
            ++self->pending;
        }
        if (pa_operation* operation = pa_context_get_source_info_list(context, &Connection::sourceInfo, self)) {
            pa_operation_unref(operation);
            ++self->pending;
        }
        if (self->pending == 0)
            self->devicesRead();
    }

    template <typename Info> static Device deviceFrom(const Info* info)
    {
        return { pulseText(info->name), pulseText(info->description),
            numberProperty(info->proplist, { "alsa.card", "api.alsa.pcm.card", "api.alsa.card" }),
            numberProperty(info->proplist, { "alsa.device", "api.alsa.pcm.device" }),
            static_cast<double>(info->sample_spec.rate) };
    }

    // A device with its ports, for the port lists (PulseAudioPorts).
    template <typename Info>
    static AudioPortDevice portDeviceFrom(const Info* info, bool input, const QString& defaultName)
    {
        AudioPortDevice device;
        device.name = pulseText(info->name);
        device.description = pulseText(info->description);
        device.activePort = info->active_port ? pulseText(info->active_port->name) : QString();
        device.isDefault = device.name == defaultName;
        device.alsaCard = numberProperty(info->proplist, { "alsa.card", "api.alsa.pcm.card", "api.alsa.card" });
        device.alsaDevice = numberProperty(info->proplist, { "alsa.device", "api.alsa.pcm.device" });
        for (uint32_t index = 0; index < info->n_ports; ++index) {
            const auto* port = info->ports[index];
            const QString name = pulseText(port->name);
            if (port->available == PA_PORT_AVAILABLE_NO && name != device.activePort)
                continue;
            device.ports.append(
                { name, pulseText(port->description), input && name.contains(QLatin1String("internal-mic")) });
        }
        return device;
    }

    static void sinkInfo(pa_context*, const pa_sink_info* info, int last, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        if (info && last == 0) {
            self->sinks.append(deviceFrom(info));
            self->portSinks.append(portDeviceFrom(info, false, self->defaultSink));
        }
        if (last != 0 && --self->pending == 0)
            self->devicesRead();
    }

    static void sourceInfo(pa_context*, const pa_source_info* info, int last, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        // An output's monitor is no microphone.
        if (info && last == 0 && info->monitor_of_sink == PA_INVALID_INDEX) {
            self->sources.append(deviceFrom(info));
            self->portSources.append(portDeviceFrom(info, true, self->defaultSource));
        }
        if (last != 0 && --self->pending == 0)
            self->devicesRead();
    }

    void devicesRead()
    {
        known = { sinks, sources, defaultSink, defaultSource, portSources, portSinks };
        devicesKnown = true;
        PulseAudioDevice* target = owner;
        post([target, generation = generation, lists = known] {
            Connection& connection = *target->connection_;
            if (generation != connection.generation)
                return; // a server connection gone since
            const bool first = connection.ownerTakes(lists);
            if (first)
                target->contextReady(generation);
        });
        followDefaults();
        if (std::exchange(again, false))
            refresh();
    }

    // Streams opened on the default follow a new default device, whether or not the
    // server moves them itself.
    void followDefaults()
    {
        if (playback && playbackFollowsDefault && pa_stream_get_state(playback) == PA_STREAM_READY
            && !defaultSink.isEmpty() && pulseText(pa_stream_get_device_name(playback)) != defaultSink) {
            if (pa_operation* operation = pa_context_move_sink_input_by_name(
                    context, pa_stream_get_index(playback), defaultSink.toUtf8().constData(), nullptr, nullptr))
                pa_operation_unref(operation);
        }
        if (record && recordFollowsDefault && pa_stream_get_state(record) == PA_STREAM_READY && !defaultSource.isEmpty()
            && pulseText(pa_stream_get_device_name(record)) != defaultSource) {
            if (pa_operation* operation = pa_context_move_source_output_by_name(
                    context, pa_stream_get_index(record), defaultSource.toUtf8().constData(), nullptr, nullptr))
                pa_operation_unref(operation);
        }
    }

    // The devices as read last on libpulse's thread, for the owner.
    struct Lists {
        QList<Device> sinks;
        QList<Device> sources;
        QString defaultSink;
        QString defaultSource;
        QList<AudioPortDevice> portInputs;
        QList<AudioPortDevice> portOutputs;
    };

    // Owner thread: takes the devices read; true when they are the first since the context
    // became ready. Tells of a change.
    bool ownerTakes(const Lists& lists)
    {
        const bool first = !std::exchange(ownerDevicesRead, true);
        const bool changed = ownerSinks != lists.sinks || ownerSources != lists.sources
            || ownerDefaultSink != lists.defaultSink || ownerDefaultSource != lists.defaultSource;
        ownerSinks = lists.sinks;
        ownerSources = lists.sources;
        ownerDefaultSink = lists.defaultSink;
        ownerDefaultSource = lists.defaultSource;
        if (changed) // told once the call that took them (a start, say) has returned
            QMetaObject::invokeMethod(owner, &AudioDevice::deviceChanged, Qt::QueuedConnection);
        // Outside any lock of libpulse's (a start takes them with it held); not once the server
        // went meanwhile (its loss already told the lists it has no devices).
        QMetaObject::invokeMethod(
            owner,
            [self = this, read = generation, input = lists.portInputs, output = lists.portOutputs] {
                if (self->generation == read && self->ownerDevicesRead)
                    PulseAudioPorts::serverDevices(self, input, output);
            },
            Qt::QueuedConnection);
        return first;
    }

    // --- the streams ---

    pa_stream* newStream(bool input, const QByteArray& device)
    {
        const pa_sample_spec spec { PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(owner->description_.sampleRate),
            static_cast<uint8_t>(owner->description_.channels) };
        pa_stream* stream = pa_stream_new(context, input ? "Microphone" : "Sound", &spec, nullptr);
        if (!stream)
            return nullptr;
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(-1);
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
        const char* deviceName = device.isEmpty() ? nullptr : device.constData();
        pa_stream_set_state_callback(stream, &Connection::streamState, this);
        pa_stream_set_suspended_callback(stream, &Connection::suspendedChanged, this);
        pa_stream_set_moved_callback(stream, &Connection::moved, this);
        pa_stream_set_buffer_attr_callback(stream, &Connection::grantChanged, this);
        int connected = 0;
        if (input) {
            attributes.fragsize = bytesFor(recordFragmentSeconds);
            pa_stream_set_read_callback(stream, &Connection::readable, this);
            pa_stream_set_overflow_callback(stream, &Connection::gapReported, this);
            record = stream;
            recordSerial = ++serials;
            recordFollowsDefault = device.isEmpty();
            connected = pa_stream_connect_record(stream, deviceName, &attributes, flags);
        } else {
            attributes.tlength = bytesFor(bufferSeconds);
            pa_stream_set_write_callback(stream, &Connection::writeRequested, this);
            pa_stream_set_underflow_callback(stream, &Connection::gapReported, this);
            lastWriteTicks = 0;
            writes.store(0);
            playback = stream;
            playbackSerial = ++serials;
            playbackFollowsDefault = device.isEmpty();
            connected = pa_stream_connect_playback(stream, deviceName, &attributes, flags, nullptr, nullptr);
        }
        suspendedWhilePlaying = false;
        if (connected < 0) {
            dropStream(input ? record : playback);
            return nullptr;
        }
        return stream;
    }

    static void forgetCallbacks(pa_stream* stream)
    {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_set_buffer_attr_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    }

    // A stream given up. One the server has not answered for yet cannot be disconnected
    // (libpulse has no channel for it): left alone, the server would create it once it
    // answers and keep it running for a reader that is gone. Such a stream is kept until
    // the server answers for it, then disconnected (see leavingState).
    void dropStream(pa_stream*& stream)
    {
        pa_stream* old = std::exchange(stream, nullptr);
        if (!old)
            return;
        forgetCallbacks(old);
        if (&stream == &playback)
            outputLatency.store(0.0);
        else
            inputLatency.store(0.0);
        if (pa_stream_get_state(old) == PA_STREAM_CREATING) {
            leaving.push_back({ old, &stream == &record, this });
            pa_stream_set_state_callback(old, &Connection::leavingState, &leaving.back());
            return;
        }
        if (!isFinished(old))
            pa_stream_disconnect(old);
        pa_stream_unref(old);
    }

    // A stream given up while the server had not answered for it yet.
    struct Leaving {
        pa_stream* stream;
        bool input;
        Connection* connection;
    };

    static void leavingState(pa_stream* stream, void* user)
    {
        auto* left = static_cast<Leaving*>(user);
        Connection* self = left->connection;
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_CREATING)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (state == PA_STREAM_READY)
            pa_stream_disconnect(stream);
        const bool input = left->input;
        self->leaving.remove_if([left](const Leaving& kept) { return &kept == left; });
        pa_stream_unref(stream);
        PulseAudioDevice* owner = self->owner;
        const quint64 generation = self->generation;
        self->post([owner, generation, input] { owner->streamLeft(generation, input); });
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    // Streams of a direction given up that the server has not answered for yet.
    bool anyLeaving(bool input) const
    {
        return std::any_of(
            leaving.begin(), leaving.end(), [input](const Leaving& left) { return left.input == input; });
    }

    void dropContext()
    {
        dropStream(playback);
        dropStream(record);
        // The streams the server never answered for end with the connection.
        for (const Leaving& left : leaving) {
            pa_stream_set_state_callback(left.stream, nullptr, nullptr);
            pa_stream_unref(left.stream);
        }
        leaving.clear();
        ready = false;
        reached = false;
        devicesKnown = false;
        pending = 0;
        again = false;
        pa_context* old = std::exchange(context, nullptr);
        if (!old)
            return;
        refuseChoices();
        pa_context_set_state_callback(old, nullptr, nullptr);
        pa_context_set_subscribe_callback(old, nullptr, nullptr);
        pa_context_disconnect(old);
        pa_context_unref(old);
    }

    static void streamState(pa_stream* stream, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        const bool input = stream == self->record;
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            self->granted(stream);
        if (isFinished(stream)) {
            PulseAudioDevice* owner = self->owner;
            const quint64 serial = input ? self->recordSerial : self->playbackSerial;
            const QString why = contextError(self->context, QStringLiteral("the sound server ended it"));
            if (input)
                self->post([owner, serial, why] { owner->microphoneLost(serial, why); });
            else
                self->post([owner, serial, why] { owner->streamLost(serial, why); });
        }
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void grantChanged(pa_stream* stream, void* user) { static_cast<Connection*>(user)->granted(stream); }

    // What the server granted a stream that runs.
    void granted(pa_stream* stream)
    {
        const pa_buffer_attr* attributes = pa_stream_get_buffer_attr(stream);
        if (!attributes)
            return;
        const double bytesPerSecond = owner->description_.sampleRate * static_cast<double>(frameBytes());
        const int frameSize = static_cast<int>(frameBytes());
        if (stream == playback) {
            outputLatency.store(attributes->tlength / bytesPerSecond);
            requestFrames.store(std::max(64, static_cast<int>(attributes->minreq) / frameSize));
        } else if (stream == record) {
            inputLatency.store(attributes->fragsize / bytesPerSecond);
            fragmentFrames.store(std::max(64, static_cast<int>(attributes->fragsize) / frameSize));
        }
        PulseAudioDevice* target = owner;
        post([target] { emit target->deviceChanged(); });
    }

    static void moved(pa_stream*, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        PulseAudioDevice* target = self->owner;
        self->post([target] { emit target->deviceChanged(); });
    }

    // A sink or source suspended while the stream played, and resumed: the stream may come
    // back silent (PipeWire goes on asking without playing), so the owner checks it.
    static void suspendedChanged(pa_stream* stream, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        if (pa_stream_is_suspended(stream) == 1) {
            if (self->writes.load() > 0)
                self->suspendedWhilePlaying = true;
            self->suspended = true;
            return;
        }
        self->suspended = false;
        self->lastWriteTicks = 0;
        if (!std::exchange(self->suspendedWhilePlaying, false))
            return;
        PulseAudioDevice* owner = self->owner;
        const quint64 generation = self->generation;
        const quint64 writes = self->writes.load();
        const quint64 reads = self->reads.load();
        self->post([owner, generation, writes, reads] { owner->checkAfterResume(generation, writes, reads); });
    }

    static void gapReported(pa_stream*, void* user) { static_cast<Connection*>(user)->owner->countXrun(); }

    // --- the microphone (libpulse's thread) ---

    static void readable(pa_stream* stream, size_t, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                break;
            const size_t frames = bytes / self->frameBytes();
            if (data) {
                self->microphone.push(static_cast<const float*>(data), frames, HostClock::now());
            } else {
                // A hole: the server lost that much of the microphone.
                self->owner->countXrun();
                self->microphone.pushSilence(frames, HostClock::now());
            }
            pa_stream_drop(stream);
        }
        self->reads.fetch_add(1, std::memory_order_relaxed);
    }

    int backlogFrames() const { return 2 * (fragmentFrames.load() + requestFrames.load()); }

    // --- the render (libpulse's thread) ---

    static void writeRequested(pa_stream* stream, size_t bytes, void* user)
    {
        static_cast<Connection*>(user)->render(stream, bytes);
    }

    void render(pa_stream* stream, size_t bytes)
    {
        const uint64_t now = HostClock::now();
        if (lastWriteTicks != 0 && !suspended && now - lastWriteTicks > stallTicks)
            owner->countXrun(); // the server stopped asking for a while
        lastWriteTicks = now;
        writes.fetch_add(1, std::memory_order_relaxed);
        const size_t frameSize = frameBytes();
        const int channels = owner->description_.channels;
        const double rate = owner->description_.sampleRate;
        const bool input = owner->inputEnabled_.load(std::memory_order_relaxed);
        uint64_t time = now;
        for (size_t left = bytes - bytes % frameSize; left >= frameSize;) {
            void* data = nullptr;
            size_t size = std::min(left, static_cast<size_t>(scratchFrames) * frameSize);
            if (pa_stream_begin_write(stream, &data, &size) < 0 || !data || size < frameSize)
                break;
            size -= size % frameSize;
            const int frames = static_cast<int>(size / frameSize);
            // The patch hears what the render takes of the microphone; the take got every
            // frame as it was captured (captured()).
            owner->runCycle(time, frames, input ? microphone.take(frames, backlogFrames()) : nullptr, channels,
                static_cast<float*>(data), channels, rate, sliceFrames, false);
            if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                break;
            time += static_cast<uint64_t>(frames * HostClock::ticksPerSecond() / rate);
            left -= size;
        }
    }

    // Every frame the microphone captured, as it comes (silence: nullptr), goes to the
    // capture receiver (the recorder), in slices, stamped from when it came.
    static void captured(void* user, uint64_t hostTime, const float* samples, size_t frames)
    {
        auto* self = static_cast<Connection*>(user);
        PulseAudioDevice* owner = self->owner;
        if (!owner->captureReceiver_)
            return;
        const int channels = owner->description_.channels;
        for (size_t done = 0; done < frames;) {
            const int count = static_cast<int>(std::min(frames - done, static_cast<size_t>(self->sliceFrames)));
            owner->captureReceiver_(
                hostTime, count, samples ? samples + done * static_cast<size_t>(channels) : nullptr, channels);
            done += static_cast<size_t>(count);
        }
    }

    // --- the port lists' choices (any thread; libpulse's for the answers) ---

    struct Choice {
        Connection* connection;
        PulseAudioPorts::Completion done;
        QPointer<PulseAudioPorts> answerTo;
    };

    void setPort(PulseAudioPorts::Direction direction, const QString& device, const QString& port,
        PulseAudioPorts::Completion done, QPointer<PulseAudioPorts> answerTo) override
    {
        if (!loop) {
            PulseAudioPorts::answer(answerTo, std::move(done), false, QStringLiteral("no sound server"));
            return;
        }
        pa_threaded_mainloop_lock(loop);
        if (!context || !ready) {
            pa_threaded_mainloop_unlock(loop);
            PulseAudioPorts::answer(answerTo, std::move(done), false, QStringLiteral("no sound server"));
            return;
        }
        choices.push_back({ this, std::move(done), std::move(answerTo) });
        Choice* choice = &choices.back();
        const QByteArray deviceName = device.toUtf8();
        const QByteArray portName = port.toUtf8();
        pa_operation* operation = direction == PulseAudioPorts::Direction::input
            ? pa_context_set_source_port_by_name(
                context, deviceName.constData(), portName.constData(), &Connection::choiceAnswered, choice)
            : pa_context_set_sink_port_by_name(
                context, deviceName.constData(), portName.constData(), &Connection::choiceAnswered, choice);
        if (operation) {
            pa_operation_unref(operation);
            pa_threaded_mainloop_unlock(loop);
            return;
        }
        const QString error = contextError(context, QStringLiteral("the sound server refused it"));
        Choice refused = std::move(choices.back());
        choices.pop_back();
        pa_threaded_mainloop_unlock(loop);
        PulseAudioPorts::answer(refused.answerTo, std::move(refused.done), false, error);
    }

    static void choiceAnswered(pa_context* context, int success, void* user)
    {
        auto* choice = static_cast<Choice*>(user);
        Connection* self = choice->connection;
        PulseAudioPorts::answer(choice->answerTo, std::move(choice->done), success != 0,
            success ? QString() : contextError(context, QStringLiteral("the sound server refused it")));
        self->choices.remove_if([choice](const Choice& kept) { return &kept == choice; });
    }

    // Choices the server will not answer now (its connection went): answered as refused.
    void refuseChoices()
    {
        for (Choice& choice : choices)
            PulseAudioPorts::answer(
                choice.answerTo, std::move(choice.done), false, QStringLiteral("the sound server went away"));
        choices.clear();
    }

    // --- waiting, bounded, on the owner's thread with the lock held ---

    static void waitEnded(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        self->waitTimedOut = true;
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    template <typename Condition> void waitFor(Condition done, int milliseconds)
    {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        struct timeval until;
        pa_gettimeofday(&until);
        pa_timeval_add(&until, static_cast<pa_usec_t>(milliseconds) * PA_USEC_PER_MSEC);
        waitTimedOut = false;
        pa_time_event* timer = api->time_new(api, &until, &Connection::waitEnded, this);
        while (!done() && !waitTimedOut)
            pa_threaded_mainloop_wait(loop);
        api->time_free(timer);
    }

    PulseAudioDevice* owner;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    quint64 generation = 0;
    bool ready = false;
    bool reached = false; // a server took this connection
    bool waitTimedOut = false;

    // The devices as read on libpulse's thread.
    int pending = 0;
    bool again = false;
    QString defaultSink;
    QString defaultSource;
    QList<Device> sinks;
    QList<Device> sources;
    QList<AudioPortDevice> portSinks;
    QList<AudioPortDevice> portSources;
    Lists known; // the last complete read
    bool devicesKnown = false; // since the context became ready
    // The owner's copy (owner's thread only).
    QList<Device> ownerSinks;
    QList<Device> ownerSources;
    QString ownerDefaultSink;
    QString ownerDefaultSource;
    bool ownerDevicesRead = false; // since the context became ready

    pa_stream* playback = nullptr;
    pa_stream* record = nullptr;
    std::list<Leaving> leaving;
    std::list<Choice> choices;
    quint64 serials = 0;
    quint64 playbackSerial = 0;
    quint64 recordSerial = 0;
    bool playbackFollowsDefault = true;
    bool recordFollowsDefault = true;
    double bufferSeconds = 0.08;
    std::atomic<double> outputLatency { 0.0 };
    std::atomic<double> inputLatency { 0.0 };
    std::atomic<int> requestFrames { 1024 };
    std::atomic<int> fragmentFrames { 512 };
    bool suspended = false;
    bool suspendedWhilePlaying = false;

    // The render's own (libpulse's thread).
    int sliceFrames = 4096;
    uint64_t lastWriteTicks = 0;
    uint64_t stallTicks = 0;
    std::atomic<quint64> writes { 0 };
    std::atomic<quint64> reads { 0 };
    MicrophoneBacklog microphone;
};

PulseAudioDevice::PulseAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent)
    : AudioDevice(description, options, parent)
    , connection_(std::make_unique<Connection>(this))
    , connectTimer_(new QTimer(this))
    , retryTimer_(new QTimer(this))
    , inputEnabled_(options.inputEnabled)
{
    description_.channels = std::max(description_.channels, 1);
    if (description_.sampleRate <= 0)
        description_.sampleRate = 44100.0;
    setPreferredBufferDuration(preferredBufferDuration_);
    connectTimer_->setSingleShot(true);
    connectTimer_->setInterval(connectTimeoutMs);
    connect(connectTimer_, &QTimer::timeout, this, [this] {
        pa_threaded_mainloop_lock(connection_->loop);
        // Ready just now (its news is on the way): kept.
        const bool ready = connection_->ready;
        const bool reachedButSilent = connection_->reached;
        if (!ready)
            connection_->dropContext();
        pa_threaded_mainloop_unlock(connection_->loop);
        if (ready)
            return;
        // Said once for a server that took the connection and answers nothing; a connect
        // that reached no server yet is tried again quietly.
        if (reachedButSilent && !std::exchange(silenceTold_, true))
            qCInfo(lcAudio) << "the sound server did not answer within" << connectTimeoutMs << "ms; connecting again";
        retryLater();
    });
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, &PulseAudioDevice::connectToServer);

    connection_->loop = startPulseEventLoop("veltoro-sound", "sound server");
    if (!connection_->loop)
        return;
    // The port lists read the server through this connection.
    PulseAudioPorts::serverConnected(connection_.get());
    connectToServer();
}

PulseAudioDevice::~PulseAudioDevice()
{
    if (!connection_->loop)
        return;
    PulseAudioPorts::serverGone(connection_.get());
    pa_threaded_mainloop_lock(connection_->loop);
    connection_->dropContext();
    pa_threaded_mainloop_unlock(connection_->loop);
    pa_threaded_mainloop_stop(connection_->loop);
    pa_threaded_mainloop_free(connection_->loop);
}

bool PulseAudioDevice::serverExpected()
{
    const int found = serverFound.load(std::memory_order_relaxed);
    return found >= 0 ? found == 1 : serverAddressKnown();
}

bool PulseAudioDevice::serverAddressKnown()
{
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"));
}

void PulseAudioDevice::setServerFound(bool found)
{
    const bool before = serverExpected();
    if (found) {
        goneSince_.invalidate();
    } else if (serverFound.load(std::memory_order_relaxed) == 1) {
        // A server that took connections and went is most likely restarting (a crash, an
        // update): still expected until it has stayed away a while, so that the sound does
        // not move elsewhere in between.
        if (!goneSince_.isValid())
            goneSince_.start();
        if (goneSince_.elapsed() < serverGoneMs)
            return;
    }
    serverFound.store(found ? 1 : 0, std::memory_order_relaxed);
    if (before == found)
        return;
    qCInfo(lcAudio) << (found ? "a sound server takes connections" : "no sound server runs for this user");
    emit serverExpectedChanged();
    // Where the sound should go may have changed with it.
    emit deviceChanged();
}

void PulseAudioDevice::serverReached(quint64 generation)
{
    if (generation == connection_->generation && connection_->context)
        setServerFound(true);
}

void PulseAudioDevice::connectToServer()
{
    Connection& connection = *connection_;
    if (!connection.loop)
        return;
    retryTimer_->stop();
    pa_threaded_mainloop_lock(connection.loop);
    connection.dropContext();
    ++connection.generation;
    connection.ownerDevicesRead = false;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Veltoro");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "veltoro");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    connection.context
        = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(connection.loop), "Veltoro", properties);
    pa_proplist_free(properties);
    bool connecting = false;
    if (connection.context) {
        pa_context_set_state_callback(connection.context, &Connection::contextState, &connection);
        // Never start a server. Where libpulse finds none (its address in the environment,
        // client.conf, the X11 root window, the user's and the system's sockets), the
        // connect fails at once, and a server that comes later is found by the next try.
        connecting = pa_context_connect(connection.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
        if (!connecting)
            connection.dropContext();
    }
    pa_threaded_mainloop_unlock(connection.loop);
    if (connecting) {
        connectTimer_->start();
    } else {
        setServerFound(false);
        retryLater();
    }
}

void PulseAudioDevice::retryLater()
{
    retryMs_ = retryMs_ == 0 ? 250 : std::min(retryMs_ * 2, longestRetryMs);
    retryTimer_->start(retryMs_);
}

void PulseAudioDevice::contextReady(quint64 generation)
{
    if (generation != connection_->generation || !connection_->context)
        return;
    connectTimer_->stop();
    retryMs_ = 0;
    silenceTold_ = false;
    setServerFound(true);
    qCInfo(lcAudio) << "the sound server takes clients";
    emit readyToStart();
}

void PulseAudioDevice::contextLost(quint64 generation, bool wasReady, bool reached, const QString& why)
{
    if (generation != connection_->generation || !connection_->context)
        return;
    if (!reached)
        setServerFound(false);
    connectTimer_->stop();
    pa_threaded_mainloop_lock(connection_->loop);
    connection_->dropContext();
    pa_threaded_mainloop_unlock(connection_->loop);
    if (wasReady) {
        qCWarning(lcAudio).noquote() << "the sound server went away:" << why;
        retryMs_ = 0;
        // Its devices went with it.
        connection_->ownerSinks.clear();
        connection_->ownerSources.clear();
        connection_->ownerDefaultSink.clear();
        connection_->ownerDefaultSource.clear();
        connection_->ownerDevicesRead = false;
        PulseAudioPorts::serverDevices(connection_.get(), {}, {});
        emit deviceChanged();
    }
    if (std::exchange(running_, false)) {
        countXrun();
        emit interrupted();
    }
    retryLater();
}

void PulseAudioDevice::streamLost(quint64 serial, const QString& why)
{
    if (serial != connection_->playbackSerial || !connection_->playback)
        return;
    qCWarning(lcAudio).noquote() << "the sound server ended the audio stream:" << why;
    // A fresh connection: whatever ended the stream may have left the old one unusable.
    connectTimer_->stop();
    pa_threaded_mainloop_lock(connection_->loop);
    connection_->dropContext();
    pa_threaded_mainloop_unlock(connection_->loop);
    if (std::exchange(running_, false)) {
        countXrun();
        emit interrupted();
    }
    retryMs_ = 0;
    connectToServer();
}

void PulseAudioDevice::microphoneLost(quint64 serial, const QString& why)
{
    if (serial != connection_->recordSerial || !connection_->record)
        return;
    pa_threaded_mainloop_lock(connection_->loop);
    connection_->dropStream(connection_->record);
    pa_threaded_mainloop_unlock(connection_->loop);
    inputDropReason_ = QStringLiteral("The microphone closed: %1").arg(why);
    qCWarning(lcAudio).noquote() << inputDropReason_ << "; the sound goes on without it";
    emit deviceChanged();
}

void PulseAudioDevice::streamLeft(quint64 generation, bool input)
{
    Connection& connection = *connection_;
    if (generation != connection.generation || !connection.context)
        return;
    pa_threaded_mainloop_lock(connection.loop);
    const bool leavingStill = connection.anyLeaving(input);
    bool opened = false;
    if (input && !leavingStill && running_ && isInputEnabled() && !connection.record) {
        // The microphone was switched on while the last stream given up still waited.
        connection.microphone.clear();
        connection.microphone.restartCapture();
        opened = connection.newStream(true, chosenServerName(true)) != nullptr;
        // What the last stream's failure said no longer holds.
        inputDropReason_ = opened
            ? QString()
            : QStringLiteral("The microphone did not open: %1").arg(contextError(connection.context, refusedStream));
    }
    pa_threaded_mainloop_unlock(connection.loop);
    if (input && !leavingStill && running_ && isInputEnabled())
        emit deviceChanged();
    if (!input && !leavingStill && !running_ && startRefusedForNow_)
        emit readyToStart();
}

void PulseAudioDevice::checkAfterResume(quint64 generation, quint64 writes, quint64 reads)
{
    qCInfo(lcAudio) << "the sound device resumed after a suspend";
    QTimer::singleShot(resumeCheckMs, this, [this, generation, writes, reads] {
        Connection& connection = *connection_;
        if (!running_ || generation != connection.generation || !connection.playback)
            return;
        // Asked for sound since, and the microphone heard (when it is open): it runs.
        const bool playing = connection.writes.load() != writes;
        const bool hearing = !connection.record || connection.reads.load() != reads;
        if (playing && hearing)
            return;
        qCInfo(lcAudio) << "the sound device resumed but the streams are silent; opening them again";
        pa_threaded_mainloop_lock(connection.loop);
        connection.dropStream(connection.playback);
        connection.dropStream(connection.record);
        QString error;
        const bool opened = openStreams(&error);
        pa_threaded_mainloop_unlock(connection.loop);
        if (!opened) {
            running_ = false;
            emit interrupted();
            connectToServer();
            return;
        }
        emit deviceChanged();
    });
}

void PulseAudioDevice::setPreferredBufferDuration(double seconds)
{
    if (seconds <= 0)
        return;
    preferredBufferDuration_ = seconds;
    sliceFrames_ = sliceFramesFor(seconds, description_.sampleRate);
}

double PulseAudioDevice::outputLatency() const { return connection_->outputLatency.load(); }

double PulseAudioDevice::inputLatency() const { return connection_->inputLatency.load(); }

int PulseAudioDevice::microphoneBacklogFrames() const { return connection_->backlogFrames(); }

int PulseAudioDevice::microphoneLagFrames() const { return connection_->microphone.lagFrames(); }

uint64_t PulseAudioDevice::microphoneSkippedFrames() const { return connection_->microphone.skippedFrames(); }

uint64_t PulseAudioDevice::microphonePaddedFrames() const { return connection_->microphone.paddedFrames(); }

uint64_t PulseAudioDevice::microphoneGapFrames() const { return connection_->microphone.gapFrames(); }

uint64_t PulseAudioDevice::microphoneHoleFrames() const { return connection_->microphone.holeFrames(); }

namespace {

using ServerDevice = PulseAudioDevice::Connection::Device;

const ServerDevice* deviceNamed(const QList<ServerDevice>& devices, const QString& name)
{
    for (const ServerDevice& device : devices) {
        if (device.name == name)
            return &device;
    }
    return nullptr;
}

// The name a device is offered by: its description, as the desktop's own sound settings
// show it. Where an earlier device has the same one (two headsets of one model), the
// server's name for the device follows in brackets, which stays the same from start to
// start, so that each can be chosen and the choice is kept.
QString offeredName(const QList<ServerDevice>& devices, const ServerDevice& device)
{
    for (const ServerDevice& earlier : devices) {
        if (&earlier == &device)
            break;
        if (earlier.description == device.description)
            return device.description + QStringLiteral(" (") + device.name + QLatin1Char(')');
    }
    return device.description;
}

const ServerDevice* deviceOffered(const QList<ServerDevice>& devices, const QString& offered)
{
    for (const ServerDevice& device : devices) {
        if (offeredName(devices, device) == offered)
            return &device;
    }
    return nullptr;
}

// A preferred name that means the server's default.
bool meansDefault(const QString& preferred)
{
    return preferred.isEmpty() || preferred == QLatin1String("default") || preferred == QLatin1String("pulse")
        || preferred == QLatin1String("pipewire");
}

QStringList namesOf(const QList<ServerDevice>& devices)
{
    QStringList names { defaultDeviceName };
    for (const ServerDevice& device : devices)
        names << offeredName(devices, device);
    return names;
}

} // namespace

QByteArray PulseAudioDevice::chosenServerName(bool input) const
{
    const QString preferred = input ? preferredInputDevice() : preferredOutputDevice();
    if (meansDefault(preferred))
        return {};
    const ServerDevice* device = deviceOffered(input ? connection_->ownerSources : connection_->ownerSinks, preferred);
    return device ? device->name.toUtf8() : QByteArray();
}

double PulseAudioDevice::inputSampleRate() const
{
    const Connection& connection = *connection_;
    const QByteArray chosen = chosenServerName(true);
    const ServerDevice* device = deviceNamed(
        connection.ownerSources, chosen.isEmpty() ? connection.ownerDefaultSource : QString::fromUtf8(chosen));
    return device && device->rate > 0 ? device->rate : description_.sampleRate;
}

AudioPortDescription PulseAudioDevice::portFor(bool input) const
{
    AudioPortDescription port;
    const QByteArray chosen = chosenServerName(input);
    const QList<ServerDevice>& devices = input ? connection_->ownerSources : connection_->ownerSinks;
    const ServerDevice* device = chosen.isEmpty() ? nullptr : deviceNamed(devices, QString::fromUtf8(chosen));
    if (!device) {
        port.name = defaultDeviceName;
        port.route = AudioPortDescription::ServerRoute::serverDefault;
        return port;
    }
    port.name = offeredName(devices, *device);
    port.card = device->card;
    port.cardDevice = device->cardDevice;
    port.route
        = device->card >= 0 ? AudioPortDescription::ServerRoute::soundCard : AudioPortDescription::ServerRoute::none;
    return port;
}

AudioPortDescription PulseAudioDevice::currentInputPort() const { return portFor(true); }

AudioPortDescription PulseAudioDevice::currentOutputPort() const { return portFor(false); }

QStringList PulseAudioDevice::inputDeviceNames() const { return namesOf(connection_->ownerSources); }

QStringList PulseAudioDevice::outputDeviceNames() const { return namesOf(connection_->ownerSinks); }

bool PulseAudioDevice::rescanDevices(QString*)
{
    if (!connection_->loop)
        return true;
    pa_threaded_mainloop_lock(connection_->loop);
    connection_->refresh();
    pa_threaded_mainloop_unlock(connection_->loop);
    return true;
}

bool PulseAudioDevice::start(QString* error)
{
    if (running_)
        return true;
    startRefusedForNow_ = false;
    Connection& connection = *connection_;
    if (!connection.loop) {
        if (error)
            *error = QStringLiteral("The sound server cannot be reached (no event loop).");
        return false;
    }
    pa_threaded_mainloop_lock(connection.loop);
    // A start before the devices are read would take the default for a stored choice. A
    // server that took the connection just now tells them in a moment: waited for, briefly.
    if (connection.context && !connection.ownerDevicesRead)
        connection.waitFor(
            [&connection] {
                const pa_context_state_t state = pa_context_get_state(connection.context);
                return connection.devicesKnown || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
            },
            startWaitMs);
    const bool ready = connection.context && pa_context_get_state(connection.context) == PA_CONTEXT_READY
        && (connection.ownerDevicesRead || connection.devicesKnown);
    if (!ready) {
        // Why, in words that are true: nothing there, a connection not taken yet, or a
        // server that took it and answers nothing.
        const bool connecting = connection.context && PA_CONTEXT_IS_GOOD(pa_context_get_state(connection.context));
        const QString why = !connecting ? (serverExpected() ? notAnswering : noServer)
            : connection.reached        ? notAnswering
                                        : stillConnecting;
        pa_threaded_mainloop_unlock(connection.loop);
        // Keeps connecting in the background; readyToStart() tells when to try again.
        if (!connection.context && !retryTimer_->isActive())
            connectToServer();
        startRefusedForNow_ = true;
        if (error)
            *error = why;
        return false;
    }
    if (!connection.ownerDevicesRead && connection.ownerTakes(connection.known)) {
        // The devices' news is still on its way: this start needs them now.
        connectTimer_->stop();
        retryMs_ = 0;
        silenceTold_ = false;
        setServerFound(true);
        qCInfo(lcAudio) << "the sound server takes clients";
    }
    // A stream given up before the server answered for it is kept until it does: the next
    // one waits, so that the server never holds two of ours for one direction.
    connection.waitFor([&connection] { return !connection.anyLeaving(false); }, startWaitMs);
    if (connection.anyLeaving(false)) {
        pa_threaded_mainloop_unlock(connection.loop);
        startRefusedForNow_ = true;
        if (error)
            *error = notAnswering;
        return false;
    }
    inputDropReason_.clear();
    const bool opened = openStreams(error);
    pa_threaded_mainloop_unlock(connection.loop);
    if (!opened)
        return false;
    running_ = true;
    skippedAtStart_ = microphoneSkippedFrames();
    paddedAtStart_ = microphonePaddedFrames();
    gapsAtStart_ = microphoneGapFrames();
    QMetaObject::invokeMethod(this, &AudioDevice::deviceChanged, Qt::QueuedConnection);
    return true;
}

bool PulseAudioDevice::openStreams(QString* error)
{
    Connection& connection = *connection_;
    connection.sliceFrames = sliceFrames_;
    connection.bufferSeconds = preferredBufferDuration_;
    connection.stallTicks
        = static_cast<uint64_t>(std::max(3.0 * preferredBufferDuration_, 0.2) * HostClock::ticksPerSecond());
    connection.microphone.clear();
    connection.microphone.restartCapture();
    auto settled = [&connection] {
        const bool output = !connection.playback || pa_stream_get_state(connection.playback) != PA_STREAM_CREATING;
        const bool input = !connection.record || pa_stream_get_state(connection.record) != PA_STREAM_CREATING;
        return output && input;
    };
    const QByteArray output = chosenServerName(false);
    connection.newStream(false, output);
    // With a microphone stream still waiting for the server's answer, the new one follows it
    // (streamLeft), also when the old one is answered for meanwhile.
    const bool microphoneFollows = connection.anyLeaving(true);
    if (isInputEnabled() && !microphoneFollows)
        connection.newStream(true, chosenServerName(true));
    connection.waitFor(settled, startWaitMs);
    if ((!connection.playback || isFinished(connection.playback)) && !output.isEmpty()) {
        // The chosen output has gone since the server last told us of it: the default.
        qCWarning(lcAudio) << "the chosen output did not open; playing on the default";
        connection.dropStream(connection.playback);
        connection.newStream(false, {});
        connection.waitFor(settled, startWaitMs);
    }
    if (!connection.playback || isFinished(connection.playback)) {
        const QString why = contextError(connection.context, refusedStream);
        connection.dropStream(connection.playback);
        connection.dropStream(connection.record);
        if (error)
            *error = QStringLiteral("The sound server refused the output: %1").arg(why);
        return false;
    }
    if (isInputEnabled() && !microphoneFollows && (!connection.record || isFinished(connection.record))) {
        inputDropReason_
            = QStringLiteral("The microphone did not open: %1").arg(contextError(connection.context, refusedStream));
        connection.dropStream(connection.record);
        qCWarning(lcAudio).noquote() << inputDropReason_ << "; the sound goes on without it";
    }
    return true;
}

void PulseAudioDevice::stop()
{
    if (!running_)
        return;
    running_ = false;
    const uint64_t skipped = microphoneSkippedFrames() - skippedAtStart_;
    const uint64_t padded = microphonePaddedFrames() - paddedAtStart_;
    const uint64_t gaps = microphoneGapFrames() - gapsAtStart_;
    if (skipped + padded + gaps > 0)
        qCInfo(lcAudio).noquote() << QStringLiteral("the microphone while the stream ran: the patch skipped %1 "
                                                    "frames and was given %2 of silence; the take %3 of silence "
                                                    "for time the server let pass without sound")
                                         .arg(skipped)
                                         .arg(padded)
                                         .arg(gaps);
    pa_threaded_mainloop_lock(connection_->loop);
    connection_->dropStream(connection_->playback);
    connection_->dropStream(connection_->record);
    pa_threaded_mainloop_unlock(connection_->loop);
}

bool PulseAudioDevice::setInputEnabled(bool enabled, QString* error)
{
    const bool changed = inputEnabled_.exchange(enabled) != enabled;
    Connection& connection = *connection_;
    if (!running_) {
        if (changed)
            emit deviceChanged();
        return true;
    }
    bool opened = true;
    pa_threaded_mainloop_lock(connection.loop);
    if (!enabled) {
        connection.dropStream(connection.record);
        inputDropReason_.clear();
    } else if (!connection.record && connection.anyLeaving(true)) {
        // The last microphone stream given up is still waiting for the server's answer: the
        // new one follows once it has come (streamLeft).
        inputDropReason_.clear();
    } else if (!connection.record) {
        connection.microphone.clear();
        connection.microphone.restartCapture();
        connection.newStream(true, chosenServerName(true));
        connection.waitFor(
            [&connection] {
                return !connection.record || pa_stream_get_state(connection.record) != PA_STREAM_CREATING;
            },
            startWaitMs);
        if (!connection.record || isFinished(connection.record)) {
            inputDropReason_ = QStringLiteral("The microphone did not open: %1")
                                   .arg(contextError(connection.context, refusedStream));
            connection.dropStream(connection.record);
            opened = false;
        } else {
            inputDropReason_.clear();
        }
    }
    pa_threaded_mainloop_unlock(connection.loop);
    if (!opened && error)
        *error = inputDropReason_;
    emit deviceChanged();
    return opened;
}
