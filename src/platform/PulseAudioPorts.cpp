#include "platform/PulseAudioPorts.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The port lists and the connection that serves them, shared by the device's thread and
// the lists' own.
struct Hub {
    std::mutex mutex;
    PulseAudioPorts::Server* server = nullptr;
    QList<AudioPortDevice> input;
    QList<AudioPortDevice> output;
    std::vector<PulseAudioPorts*> lists;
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
    state.server = server;
    state.input.clear();
    state.output.clear();
    tellEveryList();
}

void PulseAudioPorts::serverGone(Server* server)
{
    Hub& state = hub();
    const std::lock_guard lock(state.mutex);
    if (state.server != server)
        return;
    state.server = nullptr;
    state.input.clear();
    state.output.clear();
    tellEveryList();
}

void PulseAudioPorts::serverDevices(
    Server* server, const QList<AudioPortDevice>& input, const QList<AudioPortDevice>& output)
{
    Hub& state = hub();
    const std::lock_guard lock(state.mutex);
    if (state.server != server || (state.input == input && state.output == output))
        return;
    state.input = input;
    state.output = output;
    tellEveryList();
}

void PulseAudioPorts::answer(const QPointer<PulseAudioPorts>& to, Completion done, bool ok, const QString& error)
{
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
    if (!state.server) {
        answer(this, std::move(done), false, QStringLiteral("no sound server"));
        return;
    }
    state.server->setPort(direction, device, port, std::move(done), this);
}

void PulseAudioPorts::receive(const QList<AudioPortDevice>& input, const QList<AudioPortDevice>& output)
{
    if (input == input_ && output == output_)
        return;
    input_ = input;
    output_ = output;
    emit changed();
}
