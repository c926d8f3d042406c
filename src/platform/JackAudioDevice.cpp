#include "platform/JackAudioDevice.h"

#include "platform/HostClock.h"
#include "platform/Log.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <jack/jack.h>
#include <mutex>
#include <thread>

// One client of ours on the server, shared with JACK's threads. Its callbacks reach the
// device only while it is attached; once let go, it lives on until its close returned.
struct JackAudioDevice::Connection {
    jack_client_t* client = nullptr;
    jack_port_t* output = nullptr;
    std::atomic<jack_port_t*> input { nullptr }; // null while the microphone is off
    JackAudioDevice* device = nullptr;
    quint64 generation = 0;
    int sliceFrames = 4096;
    double rate = 44100.0;
    // The device is let go: callbacks touch nothing of it. `inside` counts the callbacks
    // under way, so the device can wait for the last one to leave.
    std::atomic<bool> detached { false };
    std::atomic<int> inside { 0 };
    // Who hears that the server shut us down (the owner's thread), until let go.
    std::mutex ownerMutex;
    JackAudioDevice* owner = nullptr;
    std::atomic<bool> serverGone { false };

    // Owner's thread: no callback reaches the device after this returns. Callbacks never
    // block (the renderer only waits on the engine's lock, which no caller here holds), so
    // the wait lasts at most one cycle.
    void detach()
    {
        {
            const std::lock_guard lock(ownerMutex);
            owner = nullptr;
        }
        detached.store(true);
        while (inside.load() != 0)
            std::this_thread::yield();
    }
    // Owner's thread: the same for the microphone's port alone.
    void dropInput()
    {
        input.store(nullptr);
        while (inside.load() != 0)
            std::this_thread::yield();
    }

    // JACK's threads.
    static int process(jack_nframes_t frames, void* argument)
    {
        auto* self = static_cast<Connection*>(argument);
        self->inside.fetch_add(1);
        auto* output = static_cast<float*>(jack_port_get_buffer(self->output, frames));
        if (self->detached.load()) {
            std::memset(output, 0, frames * sizeof(float));
        } else {
            jack_port_t* port = self->input.load();
            const auto* samples = port ? static_cast<const float*>(jack_port_get_buffer(port, frames)) : nullptr;
            self->device->runCycle(
                HostClock::now(), static_cast<int>(frames), samples, 1, output, 1, self->rate, self->sliceFrames);
        }
        self->inside.fetch_sub(1);
        return 0;
    }

    static int xrun(void* argument)
    {
        auto* self = static_cast<Connection*>(argument);
        self->inside.fetch_add(1);
        if (!self->detached.load())
            self->device->countXrun();
        self->inside.fetch_sub(1);
        return 0;
    }

    static void shutdown(jack_status_t, const char*, void* argument)
    {
        auto* self = static_cast<Connection*>(argument);
        self->serverGone.store(true);
        const std::lock_guard lock(self->ownerMutex);
        if (JackAudioDevice* device = self->owner) {
            const quint64 id = self->generation;
            QMetaObject::invokeMethod(
                device, [device, id] { device->serverWentAway(id); }, Qt::QueuedConnection);
        }
    }
};

// A client opened on a worker, with the server's port lists at that moment.
struct JackAudioDevice::Opening {
    std::mutex mutex;
    std::condition_variable changed;
    JackAudioDevice* owner = nullptr; // null once the device no longer waits for it
    bool retrying = false; // asks again until a server answers
    bool keepClient = false; // the client is for a start, else only its lists are
    bool finished = false;
    jack_client_t* client = nullptr; // taken by the device, else closed
    double rate = 0.0;
    QString failure;
    QStringList inputs;
    QStringList outputs;
    QString physicalCapture;
    QString physicalPlayback;
};

namespace {

QString& rememberedServer()
{
    static QString name = QStringLiteral("default");
    return name;
}

// Opens and closes our clients. Closes run one at a time on one thread for the whole
// process, and an open waits until every close before it has returned: libjack crashes in
// jack_client_close of a client whose server died once an open was tried meanwhile (its
// shared state goes with the failed open), and deadlocks when clients of a dead server close
// side by side. A close of a server that hangs holds no caller. The thread is never joined
// (a close may never return).
class ClientCloser {
public:
    struct Ticket {
        std::mutex mutex;
        std::condition_variable done;
        bool closed = false;
    };

    static ClientCloser& shared()
    {
        static auto* closer = new ClientCloser; // never destroyed: its thread may outlive main
        return *closer;
    }

    // On a worker: once the closes asked for so far have returned.
    jack_client_t* open(const QByteArray& server, jack_status_t* status)
    {
        std::unique_lock lock(lifecycle_);
        idle_.wait(lock, [this] { return pending_.load() == 0; });
        return jack_client_open(JackAudioDevice::clientName,
            static_cast<jack_options_t>(JackNoStartServer | JackServerName), status, server.constData());
    }

    // `connection` (may be null) is freed once its client is closed.
    std::shared_ptr<Ticket> close(jack_client_t* client, JackAudioDevice::Connection* connection)
    {
        auto ticket = std::make_shared<Ticket>();
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back({ client, connection, ticket });
            ++pending_;
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
            }
        }
        wake_.notify_one();
        return ticket;
    }

    static bool waitFor(const std::shared_ptr<Ticket>& ticket, int waitMs)
    {
        std::unique_lock lock(ticket->mutex);
        return ticket->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return ticket->closed; });
    }

    int pending() const { return pending_.load(); }

    // Lets the closes asked for end (at most until `deadline`), then holds every later open
    // and close back for good. False when an open or close was still under way.
    bool end(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(lifecycle_, std::defer_lock);
        if (!lock.try_lock_until(deadline))
            return false;
        idle_.wait_until(lock, deadline, [this] { return pending_.load() == 0; });
        lock.release();
        ended_ = true;
        return true;
    }

    void resume()
    {
        if (std::exchange(ended_, false))
            lifecycle_.unlock();
    }

private:
    struct Job {
        jack_client_t* client;
        JackAudioDevice::Connection* connection;
        std::shared_ptr<Ticket> ticket;
    };

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = jobs_.front();
                jobs_.pop_front();
            }
            {
                const std::lock_guard lock(lifecycle_);
                if (job.client)
                    jack_client_close(job.client);
                delete job.connection;
                --pending_;
            }
            idle_.notify_all();
            {
                const std::lock_guard lock(job.ticket->mutex);
                job.ticket->closed = true;
            }
            job.ticket->done.notify_all();
        }
    }

    std::mutex mutex_; // the queue
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool started_ = false;
    std::atomic<int> pending_ { 0 };
    std::timed_mutex lifecycle_; // one open or close at a time
    std::condition_variable_any idle_; // no close pending
    bool ended_ = false; // lifecycle_ is held for good (the caller's thread only)
};

// libjack reports a server that is not there on stderr; we report our own failures.
void quietJack(const char*) { }

void quietJackOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    });
}

jack_client_t* openClient(const QByteArray& server, QString* failure)
{
    quietJackOnce();
    jack_status_t status {};
    jack_client_t* client = ClientCloser::shared().open(server, &status);
    if (!client && failure) {
        *failure = (status & JackServerFailed)
            ? QStringLiteral("no JACK server \"%1\" is running").arg(QString::fromLocal8Bit(server))
            : QStringLiteral("the JACK server \"%1\" refused a client (status %2)")
                  .arg(QString::fromLocal8Bit(server))
                  .arg(static_cast<int>(status));
    }
    return client;
}

QString clientOf(const char* port)
{
    const char* colon = std::strchr(port, ':');
    return colon ? QString::fromUtf8(port, static_cast<int>(colon - port)) : QString::fromUtf8(port);
}

// Ours, or another of ours beside it (JACK numbers a second client of a name: "Veltoro-01").
bool isOurs(const QString& client)
{
    static const QRegularExpression ours(
        QStringLiteral("^%1(-\\d+)?$")
            .arg(QRegularExpression::escape(QString::fromLatin1(JackAudioDevice::clientName))));
    return ours.match(client).hasMatch();
}

// The clients with audio ports of these flags, those with physical ones first, without ours.
QStringList clientsWithPorts(jack_client_t* client, unsigned long flags, QString* physicalClient)
{
    QStringList physical;
    QStringList others;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    for (int i = 0; ports && ports[i]; ++i) {
        const QString name = clientOf(ports[i]);
        if (isOurs(name))
            continue;
        jack_port_t* port = jack_port_by_name(client, ports[i]);
        QStringList& list = port && (jack_port_flags(port) & JackPortIsPhysical) ? physical : others;
        if (!physical.contains(name) && !others.contains(name))
            list << name;
    }
    jack_free(ports);
    others.removeIf([&](const QString& name) { return physical.contains(name); });
    if (physicalClient)
        *physicalClient = physical.value(0);
    return physical + others;
}

// Whole blocks of 64 frames nearest the preferred duration, a power of two of them.
int slicesFor(double seconds, double rate)
{
    const double wanted = std::max(1.0, seconds * rate / 64.0);
    int blocks = 1;
    while (blocks * 2 <= wanted && blocks < 256)
        blocks *= 2;
    if (blocks < 256 && wanted - blocks > blocks * 2 - wanted)
        blocks *= 2;
    return blocks * 64;
}

double latencyOf(jack_port_t* port, jack_latency_callback_mode_t mode, double rate)
{
    if (!port || rate <= 0.0)
        return 0.0;
    jack_latency_range_t range {};
    jack_port_get_latency_range(port, mode, &range);
    return range.max / rate;
}

} // namespace

QString JackAudioDevice::serverName() { return rememberedServer(); }

void JackAudioDevice::setServerName(const QString& name)
{
    rememberedServer() = name.isEmpty() ? QStringLiteral("default") : name;
}

bool JackAudioDevice::endLibjackCalls(int waitMs)
{
    return ClientCloser::shared().end(std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
}

void JackAudioDevice::resumeLibjackCallsForTesting() { ClientCloser::shared().resume(); }

int JackAudioDevice::pendingClosesForTesting() { return ClientCloser::shared().pending(); }

JackAudioDevice::JackAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent)
    : AudioDevice(description, options, parent)
    , rate_(description.sampleRate)
    , inputEnabled_(options.inputEnabled)
{
    sliceFrames_ = slicesFor(preferredBufferDuration_, description.sampleRate);
}

JackAudioDevice::~JackAudioDevice()
{
    stop();
    cancelOpening();
}

void JackAudioDevice::setPreferredBufferDuration(double seconds)
{
    if (seconds <= 0 || connection_)
        return;
    preferredBufferDuration_ = seconds;
    sliceFrames_ = slicesFor(seconds, description_.sampleRate);
}

void JackAudioDevice::beginOpening(bool retry, bool keepClient)
{
    auto opening = std::make_shared<Opening>();
    opening->owner = this;
    opening->retrying = retry;
    opening->keepClient = keepClient;
    opening_ = opening;
    std::thread([opening, keepClient, server = serverName().toLocal8Bit()] {
        for (;;) {
            QString failure;
            jack_client_t* client = openClient(server, &failure);
            Opening result;
            if (client) {
                result.rate = jack_get_sample_rate(client);
                result.inputs = clientsWithPorts(client, JackPortIsOutput, &result.physicalCapture);
                result.outputs = clientsWithPorts(client, JackPortIsInput, &result.physicalPlayback);
                if (!keepClient) {
                    ClientCloser::shared().close(client, nullptr);
                    client = nullptr;
                }
            }
            std::unique_lock lock(opening->mutex);
            if (!opening->owner) {
                lock.unlock();
                if (client)
                    ClientCloser::shared().close(client, nullptr);
                return;
            }
            if (!client && result.rate <= 0.0 && opening->retrying) {
                // No server yet: ask again in a moment, unless the device stops waiting.
                opening->changed.wait_for(
                    lock, std::chrono::milliseconds(retryIntervalMs), [&] { return !opening->owner; });
                continue;
            }
            opening->finished = true;
            opening->client = client;
            opening->rate = result.rate;
            opening->failure = failure;
            opening->inputs = result.inputs;
            opening->outputs = result.outputs;
            opening->physicalCapture = result.physicalCapture;
            opening->physicalPlayback = result.physicalPlayback;
            JackAudioDevice* owner = opening->owner;
            QMetaObject::invokeMethod(
                owner, [owner, opening] { owner->openingFinished(opening); }, Qt::QueuedConnection);
            lock.unlock();
            opening->changed.notify_all();
            return;
        }
    }).detach();
}

void JackAudioDevice::takeLists(const Opening& opening)
{
    // No server answered: it offers nothing.
    inputNames_ = opening.inputs;
    outputNames_ = opening.outputs;
    physicalCaptureClient_ = opening.physicalCapture;
    physicalPlaybackClient_ = opening.physicalPlayback;
}

void JackAudioDevice::openingFinished(const std::shared_ptr<Opening>& opening)
{
    // Taken by a start meanwhile, or no longer wanted.
    if (opening != opening_)
        return;
    bool listsChanged = false;
    bool clientWaits = false;
    {
        const std::lock_guard lock(opening->mutex);
        listsChanged = opening->inputs != inputNames_ || opening->outputs != outputNames_;
        takeLists(*opening);
        clientWaits = opening->client != nullptr;
    }
    // Signals go out with no lock held: a slot may start the device at once.
    if (!clientWaits) {
        opening_.reset();
        if (listsChanged)
            emit deviceChanged();
        return;
    }
    // A server answered: the client waits here for the start that follows.
    emit readyToStart();
}

void JackAudioDevice::cancelOpening()
{
    if (!opening_)
        return;
    jack_client_t* unused = nullptr;
    {
        const std::lock_guard lock(opening_->mutex);
        opening_->owner = nullptr;
        unused = std::exchange(opening_->client, nullptr);
    }
    opening_->changed.notify_all();
    if (unused)
        ClientCloser::shared().close(unused, nullptr);
    opening_.reset();
}

bool JackAudioDevice::rescanDevices(QString*)
{
    // A client being opened, or opened, brings fresh lists anyway.
    if (opening_)
        return true;
    beginOpening(false, false);
    const std::shared_ptr<Opening> opening = opening_;
    std::unique_lock lock(opening->mutex);
    if (opening->changed.wait_for(lock, std::chrono::milliseconds(listWaitMs), [&] { return opening->finished; })) {
        takeLists(*opening);
        lock.unlock();
        opening_.reset();
    }
    // Else the lists come when the server answers (openingFinished).
    return true;
}

bool JackAudioDevice::start(QString* error)
{
    if (connection_)
        return true;
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // A client opened by a worker; a fresh open is waited for at most openWaitMs, one that
    // was already under way (a server that went away, or did not answer) not at all.
    if (opening_ && !opening_->keepClient)
        cancelOpening();
    const bool fresh = !opening_;
    if (fresh)
        beginOpening(false, true);
    std::shared_ptr<Opening> opening = opening_;
    jack_client_t* client = nullptr;
    {
        std::unique_lock lock(opening->mutex);
        opening->changed.wait_for(
            lock, std::chrono::milliseconds(fresh ? openWaitMs : 0), [&] { return opening->finished; });
        if (!opening->finished) {
            // Asked again until it answers; readyToStart then.
            opening->retrying = true;
            return fail(QStringLiteral("the JACK server \"%1\" does not answer yet").arg(serverName()));
        }
        takeLists(*opening);
        client = std::exchange(opening->client, nullptr);
        if (!client) {
            const QString failure = opening->failure;
            lock.unlock();
            opening_.reset();
            return fail(failure);
        }
        opening->owner = nullptr;
    }
    opening_.reset();

    auto* connection = new Connection;
    connection->client = client;
    connection->device = this;
    connection->owner = this;
    connection->generation = ++generations_;
    connection->rate = jack_get_sample_rate(client);
    connection->sliceFrames = sliceFrames_;
    rate_.store(connection->rate, std::memory_order_relaxed);
    connection->output = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!connection->output || jack_set_process_callback(client, &Connection::process, connection) != 0
        || jack_set_xrun_callback(client, &Connection::xrun, connection) != 0) {
        connection->detach();
        ClientCloser::shared().waitFor(ClientCloser::shared().close(client, connection), closeWaitMs);
        return fail(QStringLiteral("the JACK server refused our ports"));
    }
    jack_on_info_shutdown(client, &Connection::shutdown, connection);
    if (jack_activate(client) != 0) {
        connection->detach();
        ClientCloser::shared().waitFor(ClientCloser::shared().close(client, connection), closeWaitMs);
        return fail(QStringLiteral("the JACK server did not start our client"));
    }
    connection_ = connection;
    const QByteArray ownOutput = jack_port_name(connection->output);
    // A mono stream on both sides of a stereo pair.
    speakerPorts_ = chosenPorts(false).mid(0, 2);
    for (const QString& speaker : std::as_const(speakerPorts_))
        jack_connect(client, ownOutput.constData(), speaker.toUtf8().constData());
    inputDropReason_.clear();
    if (inputEnabled_.load()) {
        QString why;
        if (!openInput(&why))
            inputDropReason_ = why;
    }
    qCInfo(lcAudio).noquote() << "JACK client on" << serverName() << "plays to" << chosenClient(false) << "at"
                              << connection->rate << "Hz";
    emit deviceChanged();
    return true;
}

QStringList JackAudioDevice::chosenPorts(bool forInput) const
{
    QStringList names;
    if (!connection_)
        return names;
    const QString chosen = resolvedDevice(
        forInput ? preferredInputDevice() : preferredOutputDevice(), forInput ? inputNames_ : outputNames_);
    // Their outputs are our input, and the other way round.
    unsigned long flags = forInput ? JackPortIsOutput : JackPortIsInput;
    if (chosen.isEmpty())
        flags |= JackPortIsPhysical;
    const char** ports = jack_get_ports(connection_->client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    for (int i = 0; ports && ports[i]; ++i) {
        if (chosen.isEmpty() || clientOf(ports[i]) == chosen)
            names << QString::fromUtf8(ports[i]);
    }
    jack_free(ports);
    return names;
}

QString JackAudioDevice::chosenClient(bool forInput) const
{
    const QString chosen = resolvedDevice(
        forInput ? preferredInputDevice() : preferredOutputDevice(), forInput ? inputNames_ : outputNames_);
    if (!chosen.isEmpty())
        return chosen;
    return forInput ? physicalCaptureClient_ : physicalPlaybackClient_;
}

bool JackAudioDevice::openInput(QString* error)
{
    jack_client_t* client = connection_->client;
    const QStringList microphones = chosenPorts(true);
    if (microphones.isEmpty()) {
        *error = QStringLiteral("the JACK server has no microphone to offer");
        return false;
    }
    jack_port_t* port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!port) {
        *error = QStringLiteral("the JACK server refused our microphone port");
        return false;
    }
    if (jack_connect(client, microphones.first().toUtf8().constData(), jack_port_name(port)) != 0) {
        jack_port_unregister(client, port);
        *error = QStringLiteral("the JACK server did not wire the microphone %1").arg(microphones.first());
        return false;
    }
    connection_->input.store(port);
    return true;
}

void JackAudioDevice::closeInput()
{
    if (!connection_)
        return;
    jack_port_t* port = connection_->input.load();
    if (!port)
        return;
    connection_->dropInput();
    inputLatency_ = 0.0;
    if (!connection_->serverGone.load())
        jack_port_unregister(connection_->client, port);
}

bool JackAudioDevice::setInputEnabled(bool enabled, QString* error)
{
    if (enabled == inputEnabled_.load() && (!enabled || !connection_ || connection_->input.load()))
        return true;
    if (!connection_) {
        inputEnabled_ = enabled;
        return true;
    }
    if (!enabled) {
        closeInput();
        inputEnabled_ = false;
        inputDropReason_.clear();
        emit deviceChanged();
        return true;
    }
    QString why;
    if (!openInput(&why)) {
        if (error)
            *error = why;
        return false;
    }
    inputEnabled_ = true;
    inputDropReason_.clear();
    emit deviceChanged();
    return true;
}

void JackAudioDevice::stop()
{
    // A look at the server's lists goes on: while another audio system plays, what it finds
    // may be where the musician's output choice belongs (deviceChanged tells).
    if (opening_ && opening_->keepClient)
        cancelOpening();
    if (connection_)
        releaseConnection(connection_->serverGone.load());
}

void JackAudioDevice::releaseConnection(bool serverGone)
{
    updateLatencies();
    Connection* connection = std::exchange(connection_, nullptr);
    connection->detach();
    auto ticket = ClientCloser::shared().close(connection->client, connection);
    // A live server answers at once; one that went away or hangs holds nobody here.
    if (!serverGone)
        ClientCloser::waitFor(ticket, closeWaitMs);
}

void JackAudioDevice::serverWentAway(quint64 generation)
{
    if (!connection_ || connection_->generation != generation)
        return;
    qCWarning(lcAudio).noquote() << "the JACK server" << serverName() << "went away";
    releaseConnection(true);
    countXrun();
    emit interrupted();
    // Asked again every second or so, off this thread; readyToStart when it answers.
    cancelOpening();
    beginOpening(true, true);
}

void JackAudioDevice::updateLatencies() const
{
    if (!connection_ || connection_->serverGone.load())
        return;
    const double rate = connection_->rate;
    // Our own port's range follows the graph a moment after a connection: until then, the
    // ports it plays to. A cycle of ours comes on top.
    double latency = latencyOf(connection_->output, JackPlaybackLatency, rate);
    for (const QString& name : speakerPorts_) {
        jack_port_t* port = jack_port_by_name(connection_->client, name.toUtf8().constData());
        latency = std::max(latency, latencyOf(port, JackPlaybackLatency, rate));
    }
    outputLatency_ = latency + static_cast<double>(jack_get_buffer_size(connection_->client)) / rate;
    jack_port_t* microphone = connection_->input.load();
    inputLatency_ = microphone ? latencyOf(microphone, JackCaptureLatency, rate) : 0.0;
}

double JackAudioDevice::outputLatency() const
{
    updateLatencies();
    return outputLatency_;
}

double JackAudioDevice::inputLatency() const
{
    updateLatencies();
    return inputLatency_;
}

AudioPortDescription JackAudioDevice::currentInputPort() const
{
    AudioPortDescription port;
    port.name = chosenClient(true);
    return port;
}

AudioPortDescription JackAudioDevice::currentOutputPort() const
{
    AudioPortDescription port;
    port.name = chosenClient(false);
    return port;
}
