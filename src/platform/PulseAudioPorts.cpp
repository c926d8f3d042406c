/*
 * Shares one picture of the sound server's devices among every PulseAudioPorts list in the
 * process. Server connections report in through the static calls from the device threads. A hub
 * behind one mutex keeps each connection's last-read devices and lets the oldest connection serve.
 * When the served lists change, it queues a delivery to each list on its own thread, where receive
 * stores them and emits changed. A port choice goes out through the serving connection, and its
 * completion comes back through answer on the list's thread.
 */
#include "platform/PulseAudioPorts.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The port lists and the connections that may serve them, shared by the devices' threads and
// the lists' own. The oldest connection serves: the audio device's, which a preview's made
// beside it for a moment never takes from it.
struct Hub {
    // One connection's devices as it last reported them; empty until its first report.
    struct Connection {
        PulseAudioPorts::Server* server;
        QList<AudioPortDevice> input;
        QList<AudioPortDevice> output;
    };
    std::mutex mutex;
    std::vector<Connection> connections;
    PulseAudioPorts::Server* server = nullptr; // the one that serves
    QList<AudioPortDevice> input;
    QList<AudioPortDevice> output;
    // Every live list, added by its constructor and removed by its destructor, both under the
    // mutex.
    std::vector<PulseAudioPorts*> lists;

    // With the lock held: the oldest connection serves; true when the lists changed.
    bool serveTheOldest()
    {
        const Connection* oldest = connections.empty() ? nullptr : &connections.front();
        // The server is updated even when the lists come out equal: a first connection with no
        // devices yet starts serving without any list being told.
        server = oldest ? oldest->server : nullptr;
        QList<AudioPortDevice> newInput = oldest ? oldest->input : QList<AudioPortDevice>();
        QList<AudioPortDevice> newOutput = oldest ? oldest->output : QList<AudioPortDevice>();
        // Example: the audio device's connection A and a preview's B give [A, B]; when B leaves, A
        // stays in front, the lists compare equal and no list is told.
        if (newInput == input && newOutput == output)
            return false;
        input = std::move(newInput);
        output = std::move(newOutput);
        return true;
    }
};

Hub& hub()
{
    static Hub shared;
    return shared;
}

} // namespace

void PulseAudioPorts::tellEveryList()
{
    const Hub& state = hub();
    for (PulseAudioPorts* list : state.lists) {
        // Each list gets copies captured now under the lock; Qt drops a queued call whose context
        // object has since been destroyed.
        QMetaObject::invokeMethod(
            list, [list, input = state.input, output = state.output] { list->receive(input, output); },
            Qt::QueuedConnection);
    }
}

PulseAudioPorts::PulseAudioPorts(QObject* parent)
    : AudioPorts(parent)
{
    Hub& state = hub();
    const std::lock_guard lock(state.mutex);
    state.lists.push_back(this);
    // Queued, so a new list takes the current devices on its own thread once its event loop runs,
    // not inside its constructor.
    QMetaObject::invokeMethod(
        this, [this, input = state.input, output = state.output] { receive(input, output); }, Qt::QueuedConnection);
}

PulseAudioPorts::~PulseAudioPorts()
{
    Hub& state = hub();
    const std::lock_guard lock(state.mutex);
    state.lists.erase(std::remove(state.lists.begin(), state.lists.end(), this), state.lists.end());
}

void PulseAudioPorts::serverConnected(Server* server)
{
    Hub& state = hub();
    const std::lock_guard lock(state.mutex);
    // Joins at the back, so an existing connection keeps serving.
    state.connections.push_back({ server, {}, {} });
    if (state.serveTheOldest())
        tellEveryList();
}

void PulseAudioPorts::serverGone(Server* server)
{
    Hub& state = hub();
    const std::lock_guard lock(state.mutex);
    // Removes every entry for this server.
    std::erase_if(
        state.connections, [server](const Hub::Connection& connection) { return connection.server == server; });
    if (state.serveTheOldest())
        tellEveryList();
}

void PulseAudioPorts::serverDevices(
    Server* server, const QList<AudioPortDevice>& input, const QList<AudioPortDevice>& output)
{
    Hub& state = hub();
    const std::lock_guard lock(state.mutex);
    for (Hub::Connection& connection : state.connections) {
        if (connection.server == server) {
            connection.input = input;
            connection.output = output;
        }
    }
    if (state.serveTheOldest())
        tellEveryList();
}

void PulseAudioPorts::answer(const QPointer<PulseAudioPorts>& to, Completion done, bool ok, const QString& error)
{
    // Nothing is queued once the list is gone; a null done is skipped when the call runs.
    if (PulseAudioPorts* list = to.data())
        QMetaObject::invokeMethod(
            list, [done = std::move(done), ok, error] { done ? done(ok, error) : void(); }, Qt::QueuedConnection);
}

QList<AudioPortDevice> PulseAudioPorts::devices(Direction direction) const
{
    return direction == Direction::input ? input_ : output_;
}

void PulseAudioPorts::setActivePort(Direction direction, const QString& device, const QString& port, Completion done)
{
    Hub& state = hub();
    const std::lock_guard lock(state.mutex);
    // serverGone waits for the same mutex, so the serving connection cannot leave the hub between
    // this check and the call.
    if (!state.server) {
        answer(this, std::move(done), false, QStringLiteral("no sound server"));
        return;
    }
    state.server->setPort(direction, device, port, std::move(done), this);
}

void PulseAudioPorts::receive(const QList<AudioPortDevice>& input, const QList<AudioPortDevice>& output)
{
    // Skips changed for identical lists, such as the empty first delivery when no server has
    // reported yet.
    if (input == input_ && output == output_)
        return;
    input_ = input;
    output_ = output;
    emit changed();
}
