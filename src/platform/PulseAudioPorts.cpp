#include "platform/PulseAudioPorts.h"

#include "platform/Log.h"
#include "platform/PulseEventLoop.h"

#include <QTimer>
#include <list>
#include <pulse/pulseaudio.h>

namespace {

// Waits before connecting again after the server went away (it may be restarting).
constexpr int reconnectMilliseconds = 2000;

QString fromPulse(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

QString serverError(pa_context* context) { return fromPulse(pa_strerror(pa_context_errno(context))); }

} // namespace

// Everything here but the constructor's and destructor's set-up runs on libpulse's
// thread with its lock held; the main thread takes the lock to reach the context.
struct PulseAudioPorts::Connection {
    struct Choice {
        Connection* connection;
        Completion done;
    };

    explicit Connection(PulseAudioPorts* owner)
        : owner(owner)
    {
    }

    // Posts to the main thread; dropped when the owner has gone by then.
    template <typename Function> void post(Function function)
    {
        QMetaObject::invokeMethod(owner, std::move(function), Qt::QueuedConnection);
    }

    static void stateChanged(pa_context* context, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->ready = true;
            pa_context_set_subscribe_callback(context, &Connection::serverEvent, self);
            if (pa_operation* operation = pa_context_subscribe(context,
                    pa_subscription_mask_t(
                        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
                pa_operation_unref(operation);
            self->refresh(context);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            const bool wasReady = std::exchange(self->ready, false);
            PulseAudioPorts* owner = self->owner;
            self->post([owner, wasReady] { owner->connectionLost(wasReady); });
            break;
        }
        default:
            break;
        }
    }

    static void serverEvent(pa_context* context, pa_subscription_event_type_t, uint32_t, void* user)
    {
        static_cast<Connection*>(user)->refresh(context);
    }

    // Reads the devices again; a request while one runs is answered by one more read
    // after it, so bursts of events cost two reads.
    void refresh(pa_context* context)
    {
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
        self->input = {};
        self->output = {};
        self->pending = 0;
        self->defaultSink = info && info->default_sink_name ? fromPulse(info->default_sink_name) : QString();
        self->defaultSource = info && info->default_source_name ? fromPulse(info->default_source_name) : QString();
        if (pa_operation* operation = pa_context_get_sink_info_list(context, &Connection::sinkInfo, self)) {
            pa_operation_unref(operation);
            ++self->pending;
        }
        if (pa_operation* operation = pa_context_get_source_info_list(context, &Connection::sourceInfo, self)) {
            pa_operation_unref(operation);
            ++self->pending;
        }
        if (self->pending == 0)
            self->finish(context);
    }

    // A number the server keeps as text in a device's properties; -1 when it has none.
    static int property(const pa_proplist* properties, std::initializer_list<const char*> keys)
    {
        for (const char* key : keys) {
            bool ok = false;
            const int value = fromPulse(pa_proplist_gets(properties, key)).toInt(&ok);
            if (ok)
                return value;
        }
        return -1;
    }

    template <typename Info> static AudioPortDevice deviceFrom(const Info* info, bool input, const QString& defaultName)
    {
        AudioPortDevice device;
        device.name = fromPulse(info->name);
        device.description = fromPulse(info->description);
        device.activePort = info->active_port ? fromPulse(info->active_port->name) : QString();
        device.isDefault = device.name == defaultName;
        // PulseAudio names the card and device so; PipeWire also under its own keys.
        device.alsaCard = property(info->proplist, { "alsa.card", "api.alsa.pcm.card", "api.alsa.card" });
        device.alsaDevice = property(info->proplist, { "alsa.device", "api.alsa.pcm.device" });
        for (uint32_t index = 0; index < info->n_ports; ++index) {
            const auto* port = info->ports[index];
            const QString name = fromPulse(port->name);
            if (port->available == PA_PORT_AVAILABLE_NO && name != device.activePort)
                continue;
            device.ports.append(
                { name, fromPulse(port->description), input && name.contains(QLatin1String("internal-mic")) });
        }
        return device;
    }

    static void sinkInfo(pa_context* context, const pa_sink_info* info, int last, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        if (info && last == 0)
            self->output.append(deviceFrom(info, false, self->defaultSink));
        if (last != 0 && --self->pending == 0)
            self->finish(context);
    }

    static void sourceInfo(pa_context* context, const pa_source_info* info, int last, void* user)
    {
        auto* self = static_cast<Connection*>(user);
        // An output's monitor is no microphone.
        if (info && last == 0 && info->monitor_of_sink == PA_INVALID_INDEX)
            self->input.append(deviceFrom(info, true, self->defaultSource));
        if (last != 0 && --self->pending == 0)
            self->finish(context);
    }

    void finish(pa_context* context)
    {
        PulseAudioPorts* target = owner;
        post([target, in = input, out = output] { target->receive(in, out); });
        if (std::exchange(again, false))
            refresh(context);
    }

    static void choiceAnswered(pa_context* context, int success, void* user)
    {
        auto* choice = static_cast<Choice*>(user);
        Connection* self = choice->connection;
        const QString error = success ? QString() : serverError(context);
        Completion done = std::move(choice->done);
        self->choices.remove_if([choice](const Choice& kept) { return &kept == choice; });
        if (done)
            self->post([done = std::move(done), success, error] { done(success != 0, error); });
    }

    PulseAudioPorts* owner;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool ready = false;
    int pending = 0;
    bool again = false;
    QString defaultSink;
    QString defaultSource;
    QList<AudioPortDevice> input;
    QList<AudioPortDevice> output;
    // Choices waiting for the server's answer; those it never answers go with the context.
    std::list<Choice> choices;
};

PulseAudioPorts::PulseAudioPorts(QObject* parent)
    : AudioPorts(parent)
    , connection_(std::make_unique<Connection>(this))
{
    connection_->loop = startPulseEventLoop("veltoro-ports", "sound server ports");
    if (!connection_->loop)
        return;
    connectToServer();
}

PulseAudioPorts::~PulseAudioPorts()
{
    if (!connection_->loop)
        return;
    pa_threaded_mainloop_lock(connection_->loop);
    if (pa_context* context = std::exchange(connection_->context, nullptr)) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_threaded_mainloop_unlock(connection_->loop);
    pa_threaded_mainloop_stop(connection_->loop);
    pa_threaded_mainloop_free(connection_->loop);
}

void PulseAudioPorts::connectToServer()
{
    Connection& connection = *connection_;
    if (!connection.loop)
        return;
    pa_threaded_mainloop_lock(connection.loop);
    if (pa_context* old = std::exchange(connection.context, nullptr)) {
        pa_context_set_state_callback(old, nullptr, nullptr);
        pa_context_set_subscribe_callback(old, nullptr, nullptr);
        pa_context_disconnect(old);
        pa_context_unref(old);
    }
    connection.choices.clear();
    connection.pending = 0;
    connection.again = false;
    connection.ready = false;
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(connection.loop), "Veltoro");
    if (context) {
        connection.context = context;
        pa_context_set_state_callback(context, &Connection::stateChanged, &connection);
        // Never start a server; wait for one announced on the bus rather than fail.
        if (pa_context_connect(
                context, nullptr, pa_context_flags_t(PA_CONTEXT_NOAUTOSPAWN | PA_CONTEXT_NOFAIL), nullptr)
            < 0)
            qCInfo(lcAudio).noquote() << "sound server ports: no server" << serverError(context);
    }
    pa_threaded_mainloop_unlock(connection.loop);
}

QList<AudioPortDevice> PulseAudioPorts::devices(Direction direction) const
{
    return direction == Direction::input ? input_ : output_;
}

void PulseAudioPorts::setActivePort(Direction direction, const QString& device, const QString& port, Completion done)
{
    auto refuse = [this, &done](const QString& error) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done), error] { done ? done(false, error) : void(); }, Qt::QueuedConnection);
    };
    Connection& connection = *connection_;
    if (!connection.loop) {
        refuse(QStringLiteral("no sound server"));
        return;
    }
    pa_threaded_mainloop_lock(connection.loop);
    pa_context* context = connection.context;
    if (!context || pa_context_get_state(context) != PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(connection.loop);
        refuse(QStringLiteral("no sound server"));
        return;
    }
    connection.choices.push_back({ &connection, std::move(done) });
    Connection::Choice* choice = &connection.choices.back();
    const QByteArray deviceName = device.toUtf8();
    const QByteArray portName = port.toUtf8();
    pa_operation* operation = direction == Direction::input
        ? pa_context_set_source_port_by_name(
            context, deviceName.constData(), portName.constData(), &Connection::choiceAnswered, choice)
        : pa_context_set_sink_port_by_name(
            context, deviceName.constData(), portName.constData(), &Connection::choiceAnswered, choice);
    if (operation) {
        pa_operation_unref(operation);
        pa_threaded_mainloop_unlock(connection.loop);
        return;
    }
    const QString error = serverError(context);
    Completion refused = std::move(choice->done);
    connection.choices.pop_back();
    pa_threaded_mainloop_unlock(connection.loop);
    done = std::move(refused);
    refuse(error);
}

void PulseAudioPorts::receive(const QList<AudioPortDevice>& input, const QList<AudioPortDevice>& output)
{
    if (input == input_ && output == output_)
        return;
    input_ = input;
    output_ = output;
    emit changed();
}

void PulseAudioPorts::connectionLost(bool wasReady)
{
    receive({}, {});
    // A server that answered before and went away may be restarting: connect again. One
    // that never answered stays unanswered (no polling).
    if (wasReady)
        QTimer::singleShot(reconnectMilliseconds, this, &PulseAudioPorts::connectToServer);
}
