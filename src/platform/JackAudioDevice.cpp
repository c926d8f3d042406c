#include "platform/JackAudioDevice.h"

#include "platform/HostClock.h"
#include "platform/JackServerProcess.h"
#include "platform/Log.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <jack/jack.h>
#include <mutex>
#include <pthread.h>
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
    std::atomic<quint64> cycles { 0 };
    // The device is let go: callbacks touch nothing of it. `inside` counts the callbacks
    // under way, so the device can wait for the last one to leave.
    std::atomic<bool> detached { false };
    std::atomic<int> inside { 0 };
    // Who hears of the server's shutdown and of its clients coming and going (the owner's
    // thread), until let go.
    std::mutex ownerMutex;
    JackAudioDevice* owner = nullptr;
    std::atomic<bool> serverGone { false };
    std::atomic<bool> graphChangeTold { false };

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
    jack_port_t* dropInput()
    {
        jack_port_t* port = input.exchange(nullptr);
        while (inside.load() != 0)
            std::this_thread::yield();
        return port;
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
            self->cycles.fetch_add(1, std::memory_order_relaxed);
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

    // A client or a port came or went: told once until the owner has looked.
    static void clientRegistered(const char*, int, void* argument) { static_cast<Connection*>(argument)->tellGraph(); }
    static void portRegistered(jack_port_id_t, int, void* argument) { static_cast<Connection*>(argument)->tellGraph(); }
    void tellGraph()
    {
        if (graphChangeTold.exchange(true))
            return;
        const std::lock_guard lock(ownerMutex);
        if (JackAudioDevice* device = owner) {
            const quint64 id = generation;
            QMetaObject::invokeMethod(
                device, [device, id] { device->graphChanged(id); }, Qt::QueuedConnection);
        }
    }
};

// A client opened on libjack's thread, with the server's port lists at that moment.
struct JackAudioDevice::Look {
    std::mutex mutex;
    std::condition_variable changed;
    JackAudioDevice* owner = nullptr; // null once the device no longer waits for it
    bool keepClient = false; // the client is for a start, else only its lists are
    bool finished = false;
    jack_client_t* client = nullptr; // taken by the device, else closed
    double rate = 0.0;
    QString failure;
    bool listed = false; // its lists were taken (owner's thread)
    QStringList inputs;
    QStringList outputs;
    QString physicalCapture;
    QString physicalPlayback;
};

namespace {

QString& rememberedServer()
{
    static QString name = [] {
        const QString named = qEnvironmentVariable("JACK_DEFAULT_SERVER");
        return named.isEmpty() ? QStringLiteral("default") : named;
    }();
    return name;
}

// Every call of ours into libjack that may wait on a server or on libjack's shared store:
// opens, the wiring of a client, closes. They run one at a time on one thread for the whole
// process, in the order asked, except that an open waits until no client of ours is
// allocated: libjack frees every client of the process at an open after a server died (which
// crashes their later close), and deadlocks when clients of a dead server close side by side.
// The thread is never joined (a call may never return).
class JackCalls {
public:
    struct Ticket {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };

    static JackCalls& shared()
    {
        static auto* calls = new JackCalls; // never destroyed: its thread may outlive main
        return *calls;
    }

    // `opens`: the call opens a client (and says so through clientOpened()).
    std::shared_ptr<Ticket> post(std::function<void()> work, bool opens)
    {
        auto ticket = std::make_shared<Ticket>();
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back({ std::move(work), opens, ticket });
            ++pending_;
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
            }
        }
        changed_.notify_all();
        return ticket;
    }

    static bool waitFor(const std::shared_ptr<Ticket>& ticket, int waitMs)
    {
        std::unique_lock lock(ticket->mutex);
        return ticket->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return ticket->finished; });
    }

    // On the calls' thread: a client of ours was opened, or closed.
    void clientOpened() { ++allocated_; }
    void clientClosed() { --allocated_; }

    int pending() const { return pending_.load(); }

    // A call is stuck (JackAudioDevice::stuckCallMs): the server or the store does not answer
    // it, and a new one would only wait behind it.
    bool held() const
    {
        std::unique_lock lock(mutex_);
        return stuck(lock);
    }

    // Lets the calls under way and the closes asked for end (at most until `deadline`), then
    // holds every later call back for good; opens not begun are dropped. A call that is stuck
    // (under way for `stuck` at least, see stuck()) waits on a server or a store that does not
    // answer, and is not waited for: false then, as when the deadline came first.
    bool end(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds stuck)
    {
        std::unique_lock lock(mutex_);
        ended_ = true;
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const bool closesWait = std::any_of(jobs_.begin(), jobs_.end(), [](const Job& job) { return !job.opens; });
            if (!running_ && !closesWait) {
                draining_ = false;
                return true;
            }
            if (now >= deadline || (running_ && now - runningSince_ >= stuck && this->stuck(lock))) {
                draining_ = false;
                return false;
            }
            if (!running_) {
                // The closes asked for run now, though nothing else may begin.
                draining_ = true;
                changed_.notify_all();
            }
            // Past the moment a call may be stuck, whether it is is asked again now and then.
            const auto stuckFrom = runningSince_ + stuck;
            changed_.wait_until(lock,
                !running_ ? deadline
                          : std::min(deadline, now < stuckFrom ? stuckFrom : now + std::chrono::milliseconds(100)));
        }
    }

    void resume()
    {
        {
            const std::lock_guard lock(mutex_);
            ended_ = false;
            draining_ = false;
        }
        changed_.notify_all();
    }

private:
    struct Job {
        std::function<void()> work;
        bool opens = false;
        std::shared_ptr<Ticket> ticket;
    };

    // The first job that may run now: an open only once no client of ours is allocated.
    std::deque<Job>::iterator runnable()
    {
        if (ended_ && !draining_)
            return jobs_.end();
        return std::find_if(jobs_.begin(), jobs_.end(),
            [this](const Job& job) { return ended_ ? !job.opens : !job.opens || allocated_ == 0; });
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "jack-calls");
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return runnable() != jobs_.end(); });
                const auto next = runnable();
                job = std::move(*next);
                jobs_.erase(next);
                running_ = true;
                runningSince_ = std::chrono::steady_clock::now();
            }
            job.work();
            {
                const std::lock_guard lock(mutex_);
                running_ = false;
                --pending_;
            }
            changed_.notify_all();
            {
                const std::lock_guard lock(job.ticket->mutex);
                job.ticket->finished = true;
            }
            job.ticket->done.notify_all();
        }
    }

    // With mutex_ held (let go meanwhile, so that the calls' thread never waits on the look).
    bool stuck(std::unique_lock<std::mutex>& lock) const
    {
        using std::chrono::milliseconds;
        if (!running_)
            return false;
        const auto since = runningSince_;
        const auto age = std::chrono::steady_clock::now() - since;
        if (age < milliseconds(JackAudioDevice::stuckCallMs))
            return false;
        if (age >= milliseconds(JackAudioDevice::liveCallLimitMs))
            return true;
        // Whether the server runs is looked at no more than twice a second.
        if (since != livenessOf_ || std::chrono::steady_clock::now() - livenessAt_ >= milliseconds(500)) {
            const QString server = rememberedServer();
            lock.unlock();
            const bool runs = jackServerProcessRuns(server);
            lock.lock();
            livenessOf_ = since;
            livenessAt_ = std::chrono::steady_clock::now();
            serverRuns_ = runs;
        }
        return running_ && runningSince_ == since && !serverRuns_;
    }

    mutable std::mutex mutex_;
    // What the last look at the server's process found, for the call begun at livenessOf_.
    mutable std::chrono::steady_clock::time_point livenessOf_;
    mutable std::chrono::steady_clock::time_point livenessAt_;
    mutable bool serverRuns_ = false;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool started_ = false;
    bool running_ = false;
    std::chrono::steady_clock::time_point runningSince_;
    bool ended_ = false;
    bool draining_ = false; // ended, and the closes asked for before still run
    int allocated_ = 0; // the calls' thread only
    std::atomic<int> pending_ { 0 };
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

// On the calls' thread.
jack_client_t* openClient(const QByteArray& server, QString* failure)
{
    quietJackOnce();
    jack_status_t status {};
    jack_client_t* client = jack_client_open(JackAudioDevice::clientName,
        static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, server.constData());
    if (client) {
        JackCalls::shared().clientOpened();
    } else if (failure) {
        *failure = (status & JackServerFailed)
            ? QStringLiteral("no JACK server \"%1\" is running").arg(QString::fromLocal8Bit(server))
            : QStringLiteral("the JACK server \"%1\" refused a client (status %2)")
                  .arg(QString::fromLocal8Bit(server))
                  .arg(static_cast<int>(status));
    }
    return client;
}

// On the calls' thread.
void closeClient(jack_client_t* client)
{
    jack_client_close(client);
    JackCalls::shared().clientClosed();
}

// `connection` (may be null) is freed once its client is closed.
std::shared_ptr<JackCalls::Ticket> closeLater(jack_client_t* client, JackAudioDevice::Connection* connection)
{
    return JackCalls::shared().post(
        [client, connection] {
            if (client)
                closeClient(client);
            delete connection;
        },
        false);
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
// Reads the server's graph as the client sees it: no call to the server.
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

void readLists(jack_client_t* client, JackAudioDevice::Look& look)
{
    look.rate = jack_get_sample_rate(client);
    look.inputs = clientsWithPorts(client, JackPortIsOutput, &look.physicalCapture);
    look.outputs = clientsWithPorts(client, JackPortIsInput, &look.physicalPlayback);
}

// A client's ports for a direction (the physical ones for the default client, empty).
QStringList portsOf(jack_client_t* client, const QString& owner, bool forInput)
{
    QStringList names;
    // Their outputs are our input, and the other way round.
    unsigned long flags = forInput ? JackPortIsOutput : JackPortIsInput;
    if (owner.isEmpty())
        flags |= JackPortIsPhysical;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    for (int i = 0; ports && ports[i]; ++i) {
        if (owner.isEmpty() || clientOf(ports[i]) == owner)
            names << QString::fromUtf8(ports[i]);
    }
    jack_free(ports);
    return names;
}

double latencyOf(jack_port_t* port, jack_latency_callback_mode_t mode, double rate)
{
    if (!port || rate <= 0.0)
        return 0.0;
    jack_latency_range_t range {};
    jack_port_get_latency_range(port, mode, &range);
    return range.max / rate;
}

// The wiring of a client for a start, on the calls' thread.
struct Wiring {
    QString outputClient; // empty: the physical ports
    QString microphoneClient;
    bool withMicrophone = false;
    // What it came to.
    bool ok = false;
    QString failure;
    QString microphoneFailure;
    QStringList speakers;
    jack_port_t* microphone = nullptr;
};

// Registers and wires our microphone's port to a client's first output port.
jack_port_t* wireMicrophone(jack_client_t* client, const QString& microphoneClient, QString* failure)
{
    const QStringList microphones = portsOf(client, microphoneClient, true);
    if (microphones.isEmpty()) {
        *failure = QStringLiteral("the JACK server has no microphone to offer");
        return nullptr;
    }
    jack_port_t* port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!port) {
        *failure = QStringLiteral("the JACK server refused our microphone port");
        return nullptr;
    }
    if (jack_connect(client, microphones.first().toUtf8().constData(), jack_port_name(port)) != 0) {
        jack_port_unregister(client, port);
        *failure = QStringLiteral("the JACK server did not wire the microphone %1").arg(microphones.first());
        return nullptr;
    }
    return port;
}

void wire(JackAudioDevice::Connection* connection, Wiring& wiring)
{
    jack_client_t* client = connection->client;
    connection->output = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!connection->output || jack_set_process_callback(client, &JackAudioDevice::Connection::process, connection) != 0
        || jack_set_xrun_callback(client, &JackAudioDevice::Connection::xrun, connection) != 0) {
        wiring.failure = QStringLiteral("the JACK server refused our ports");
        return;
    }
    jack_set_client_registration_callback(client, &JackAudioDevice::Connection::clientRegistered, connection);
    jack_set_port_registration_callback(client, &JackAudioDevice::Connection::portRegistered, connection);
    jack_on_info_shutdown(client, &JackAudioDevice::Connection::shutdown, connection);
    if (jack_activate(client) != 0) {
        wiring.failure = QStringLiteral("the JACK server did not start our client");
        return;
    }
    const QByteArray ownOutput = jack_port_name(connection->output);
    // A mono stream on both sides of a stereo pair.
    wiring.speakers = portsOf(client, wiring.outputClient, false).mid(0, 2);
    for (const QString& speaker : std::as_const(wiring.speakers))
        jack_connect(client, ownOutput.constData(), speaker.toUtf8().constData());
    if (wiring.withMicrophone)
        wiring.microphone = wireMicrophone(client, wiring.microphoneClient, &wiring.microphoneFailure);
    wiring.ok = true;
}

} // namespace

QString JackAudioDevice::serverName() { return rememberedServer(); }

void JackAudioDevice::setServerName(const QString& name)
{
    rememberedServer() = name.isEmpty() ? QStringLiteral("default") : name;
}

bool JackAudioDevice::endLibjackCalls(int waitMs)
{
    return JackCalls::shared().end(
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs), std::chrono::milliseconds(stuckCallMs));
}

void JackAudioDevice::resumeLibjackCallsForTesting() { JackCalls::shared().resume(); }

int JackAudioDevice::pendingClosesForTesting() { return JackCalls::shared().pending(); }

JackAudioDevice::JackAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent)
    : AudioDevice(description, options, parent)
    , retryTimer_(new QTimer(this))
    , watchdog_(new QTimer(this))
    , rate_(description.sampleRate)
    , inputEnabled_(options.inputEnabled)
{
    sliceFrames_ = sliceFramesFor(preferredBufferDuration_, description.sampleRate);
    sinceStart_.start();
    retryTimer_->setSingleShot(true);
    retryTimer_->setInterval(retryIntervalMs);
    connect(retryTimer_, &QTimer::timeout, this, [this] {
        if (retrying_ && !look_ && !connection_)
            beginLook(retryForStart_);
    });
    watchdog_->setInterval(stallLimitMs / 4);
    connect(watchdog_, &QTimer::timeout, this, &JackAudioDevice::watchCycles);
}

JackAudioDevice::~JackAudioDevice()
{
    retrying_ = false;
    stop();
    cancelLook();
}

void JackAudioDevice::setPreferredBufferDuration(double seconds)
{
    if (seconds <= 0 || connection_)
        return;
    preferredBufferDuration_ = seconds;
    sliceFrames_ = sliceFramesFor(seconds, description_.sampleRate);
}

QString JackAudioDevice::notAnswering() const
{
    return QStringLiteral("the JACK server \"%1\" does not answer").arg(serverName());
}

QString JackAudioDevice::waitingOnServer() const
{
    if (JackCalls::shared().held())
        return notAnswering();
    return QStringLiteral("the JACK server \"%1\" has not answered yet").arg(serverName());
}

void JackAudioDevice::beginLook(bool keepClient)
{
    auto look = std::make_shared<Look>();
    look->owner = this;
    look->keepClient = keepClient;
    look_ = look;
    JackCalls::shared().post(
        [look, server = serverName().toLocal8Bit()] {
            {
                // Given up before its turn came (a stop while the server did not answer): no
                // client is opened for nobody.
                const std::lock_guard lock(look->mutex);
                if (!look->owner) {
                    look->finished = true;
                    look->changed.notify_all();
                    return;
                }
            }
            QString failure;
            jack_client_t* client = openClient(server, &failure);
            Look found;
            if (client) {
                readLists(client, found);
                // A look for the lists alone may have been taken for a start meanwhile.
                bool keep = false;
                {
                    const std::lock_guard lock(look->mutex);
                    keep = look->keepClient;
                }
                if (!keep)
                    closeClient(std::exchange(client, nullptr));
            }
            std::unique_lock lock(look->mutex);
            if (!look->owner) {
                lock.unlock();
                if (client)
                    closeClient(client);
                return;
            }
            look->finished = true;
            look->client = client;
            look->rate = found.rate;
            look->failure = failure;
            look->inputs = found.inputs;
            look->outputs = found.outputs;
            look->physicalCapture = found.physicalCapture;
            look->physicalPlayback = found.physicalPlayback;
            JackAudioDevice* owner = look->owner;
            QMetaObject::invokeMethod(
                owner, [owner, look] { owner->lookFinished(look); }, Qt::QueuedConnection);
            lock.unlock();
            look->changed.notify_all();
        },
        true);
}

void JackAudioDevice::takeLists(Look& look)
{
    look.listed = true;
    // No server answered: it offers nothing.
    inputNames_ = look.inputs;
    outputNames_ = look.outputs;
    physicalCaptureClient_ = look.physicalCapture;
    physicalPlaybackClient_ = look.physicalPlayback;
}

void JackAudioDevice::lookFinished(const std::shared_ptr<Look>& look)
{
    // Taken by a start meanwhile, or no longer wanted.
    if (look != look_)
        return;
    bool listsChanged = false;
    bool clientWaits = false;
    bool answered = false;
    {
        const std::lock_guard lock(look->mutex);
        listsChanged = look->inputs != inputNames_ || look->outputs != outputNames_;
        takeLists(*look);
        clientWaits = look->client != nullptr;
        answered = look->rate > 0.0;
    }
    if (answered)
        retrying_ = false;
    // Signals go out with no lock held: a slot may start the device at once.
    if (!clientWaits) {
        look_.reset();
        if (retrying_)
            retryTimer_->start();
        if (listsChanged)
            emit deviceChanged();
        return;
    }
    // A server answered: the client waits here for the start that follows.
    if (listsChanged)
        emit deviceChanged();
    emit readyToStart();
}

void JackAudioDevice::cancelLook()
{
    if (!look_)
        return;
    jack_client_t* unused = nullptr;
    {
        const std::lock_guard lock(look_->mutex);
        look_->owner = nullptr;
        unused = std::exchange(look_->client, nullptr);
    }
    look_->changed.notify_all();
    if (unused)
        closeLater(unused, nullptr);
    look_.reset();
}

bool JackAudioDevice::rescanDevices(QString*)
{
    if (connection_) {
        listsFromConnection();
        return true;
    }
    // A look under way brings fresh lists anyway.
    if (look_)
        return true;
    const bool held = JackCalls::shared().held();
    beginLook(false);
    if (held)
        return true;
    const std::shared_ptr<Look> look = look_;
    std::unique_lock lock(look->mutex);
    if (look->changed.wait_for(lock, std::chrono::milliseconds(listWaitMs), [&] { return look->finished; })) {
        takeLists(*look);
        if (look->rate > 0.0)
            retrying_ = false;
        lock.unlock();
        look_.reset();
    }
    // Else the lists come when the server answers (lookFinished).
    return true;
}

void JackAudioDevice::rescanDevicesLater()
{
    if (connection_)
        listsFromConnection();
    else if (!look_)
        beginLook(false);
}

bool JackAudioDevice::lookingForDevices() const { return look_ && !look_->keepClient; }

QString JackAudioDevice::unansweredReason() const
{
    if (connection_ || !look_)
        return {};
    {
        const std::lock_guard lock(look_->mutex);
        if (look_->finished)
            return {};
    }
    // As a start would say it: slow, or not answering at all.
    return waitingOnServer();
}

bool JackAudioDevice::listsAwaited() const
{
    return !connection_ && look_ && !look_->listed && !JackCalls::shared().held();
}

bool JackAudioDevice::choiceMeansDefault(const QString& name) const
{
    return name.isEmpty() || name == QLatin1String("jack");
}

bool JackAudioDevice::start(QString* error)
{
    startRefusedForNow_ = false;
    if (connection_)
        return true;
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // A client opened by a look; a fresh open is waited for at most openWaitMs, one that was
    // already under way for a start (a server that went away, or did not answer) not at all.
    // A look at the lists under way becomes the start's: its client is kept.
    bool fresh = !look_;
    bool adopted = false;
    if (look_ && !look_->keepClient) {
        const std::lock_guard lock(look_->mutex);
        if (!look_->finished)
            look_->keepClient = adopted = fresh = true;
    }
    if (look_ && !look_->keepClient)
        cancelLook();
    if (!look_) {
        beginLook(true);
        fresh = true; // also after a look at the lists that ended just now
    }
    std::shared_ptr<Look> look = look_;
    jack_client_t* client = nullptr;
    {
        std::unique_lock lock(look->mutex);
        const int waitMs = fresh && !JackCalls::shared().held() ? openWaitMs : 0;
        look->changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return look->finished; });
        if (adopted && look->finished && !look->client && look->rate > 0.0) {
            // The look let its client go just before the start took it: a new one, after it.
            lock.unlock();
            cancelLook();
            beginLook(true);
            look = look_;
            lock = std::unique_lock(look->mutex);
            look->changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return look->finished; });
        }
        if (!look->finished) {
            // Asked until it answers; readyToStart then.
            retrying_ = true;
            retryForStart_ = true;
            startRefusedForNow_ = true;
            return fail(waitingOnServer());
        }
        takeLists(*look);
        client = std::exchange(look->client, nullptr);
        look->owner = nullptr;
        if (!client) {
            const QString failure = look->failure;
            lock.unlock();
            look_.reset();
            return fail(failure);
        }
    }
    look_.reset();
    retrying_ = false;

    auto* connection = new Connection;
    connection->client = client;
    connection->device = this;
    connection->owner = this;
    connection->generation = ++generations_;
    connection->rate = jack_get_sample_rate(client);
    connection->sliceFrames = sliceFrames_;
    rate_.store(connection->rate, std::memory_order_relaxed);
    auto wiring = std::make_shared<Wiring>();
    wiring->outputClient = resolvedDevice(preferredOutputDevice(), outputNames_);
    wiring->microphoneClient = resolvedDevice(preferredInputDevice(), inputNames_);
    wiring->withMicrophone = inputEnabled_.load();
    const auto wired = JackCalls::shared().post([connection, wiring] { wire(connection, *wiring); }, false);
    if (!JackCalls::waitFor(wired, callWaitMs)) {
        // The server took the client and then stopped answering: the client closes once it
        // answers again, and a new one is asked for after it.
        connection->detach();
        closeLater(client, connection);
        retrying_ = true;
        retryForStart_ = true;
        beginLook(true);
        startRefusedForNow_ = true;
        return fail(waitingOnServer());
    }
    if (!wiring->ok) {
        connection->detach();
        JackCalls::waitFor(closeLater(client, connection), closeWaitMs);
        return fail(wiring->failure);
    }
    connection->input.store(wiring->microphone);
    connection_ = connection;
    speakerPorts_ = wiring->speakers;
    microphoneClient_ = wiring->microphone ? chosenClient(true) : QString();
    inputDropReason_ = wiring->withMicrophone ? wiring->microphoneFailure : QString();
    interruptionReason_.clear();
    lastCycles_ = 0;
    lastCycleAt_ = sinceStart_.elapsed();
    watchdog_->start();
    qCInfo(lcAudio).noquote() << "JACK client on" << serverName() << "plays to" << chosenClient(false) << "at"
                              << connection->rate << "Hz";
    emit deviceChanged();
    return true;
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
    auto wiring = std::make_shared<Wiring>();
    wiring->microphoneClient = resolvedDevice(preferredInputDevice(), inputNames_);
    Connection* connection = connection_;
    const auto wired = JackCalls::shared().post(
        [connection, wiring] {
            wiring->microphone = wireMicrophone(connection->client, wiring->microphoneClient, &wiring->failure);
        },
        false);
    if (!JackCalls::waitFor(wired, callWaitMs)) {
        // Given up on: a port the wiring still makes later is let go after it, so that the
        // next try can register its own.
        JackCalls::shared().post(
            [connection, wiring] {
                if (wiring->microphone)
                    jack_port_unregister(connection->client, wiring->microphone);
            },
            false);
        *error = waitingOnServer();
        return false;
    }
    if (!wiring->microphone) {
        *error = wiring->failure;
        return false;
    }
    connection_->input.store(wiring->microphone);
    microphoneClient_ = chosenClient(true);
    return true;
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
        if (jack_port_t* port = connection_->dropInput(); port && !connection_->serverGone.load()) {
            // The port goes from the server at once where it answers, so that the desktop's
            // microphone-in-use indicator goes out with it.
            jack_client_t* client = connection_->client;
            const bool held = JackCalls::shared().held();
            const auto unregistered
                = JackCalls::shared().post([client, port] { jack_port_unregister(client, port); }, false);
            if (!held)
                JackCalls::waitFor(unregistered, closeWaitMs);
        }
        inputLatency_ = 0.0;
        microphoneClient_.clear();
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

void JackAudioDevice::listsFromConnection()
{
    if (!connection_ || connection_->serverGone.load())
        return;
    Look found;
    readLists(connection_->client, found);
    const bool changed = found.inputs != inputNames_ || found.outputs != outputNames_;
    takeLists(found);
    if (changed)
        emit deviceChanged();
}

void JackAudioDevice::graphChanged(quint64 generation)
{
    if (!connection_ || connection_->generation != generation)
        return;
    connection_->graphChangeTold.store(false);
    listsFromConnection();
    rewireMicrophone();
}

void JackAudioDevice::rewireMicrophone()
{
    // A chosen microphone that came (back: a program started after us, or again after a
    // restart of the server) is wired at once, in place of the physical ports.
    if (!connection_ || !inputEnabled_.load())
        return;
    const QString wanted = chosenClient(true);
    jack_port_t* port = connection_->input.load();
    if (wanted.isEmpty() || (port && wanted == microphoneClient_))
        return;
    if (!port) {
        // Left out at the start (none to offer then): tried now.
        QString why;
        if (openInput(&why)) {
            inputDropReason_.clear();
            emit deviceChanged();
        }
        return;
    }
    auto done = std::make_shared<bool>(false);
    jack_client_t* client = connection_->client;
    const auto rewired = JackCalls::shared().post(
        [client, port, wanted, done] {
            const QStringList microphones = portsOf(client, wanted, true);
            if (microphones.isEmpty())
                return;
            jack_port_disconnect(client, port);
            *done = jack_connect(client, microphones.first().toUtf8().constData(), jack_port_name(port)) == 0;
        },
        false);
    if (JackCalls::waitFor(rewired, callWaitMs) && *done) {
        qCInfo(lcAudio).noquote() << "the JACK microphone is wired to" << wanted;
        microphoneClient_ = wanted;
        emit deviceChanged();
    }
}

void JackAudioDevice::stop()
{
    // A look at the server's lists goes on: while another audio system plays, what it finds
    // may be where the musician's output choice belongs (deviceChanged tells).
    retryForStart_ = false;
    if (look_ && look_->keepClient) {
        cancelLook();
        if (retrying_)
            beginLook(false);
    }
    watchdog_->stop();
    if (connection_)
        releaseConnection(!connection_->serverGone.load());
}

void JackAudioDevice::releaseConnection(bool serverAnswers)
{
    if (serverAnswers)
        updateLatencies();
    Connection* connection = std::exchange(connection_, nullptr);
    watchdog_->stop();
    connection->detach();
    const auto closed = closeLater(connection->client, connection);
    // A live server answers at once; one that went away or hangs holds nobody here.
    if (serverAnswers && !JackCalls::shared().held())
        JackCalls::waitFor(closed, closeWaitMs);
}

void JackAudioDevice::endOnItsOwn(const QString& reason)
{
    qCWarning(lcAudio).noquote() << reason;
    interruptionReason_ = reason;
    releaseConnection(false);
    countXrun();
    // Asked again every second or so, off this thread; readyToStart when it answers.
    cancelLook();
    retrying_ = true;
    retryForStart_ = true;
    beginLook(true);
    emit interrupted();
}

void JackAudioDevice::serverWentAway(quint64 generation)
{
    if (!connection_ || connection_->generation != generation)
        return;
    endOnItsOwn(QStringLiteral("the JACK server \"%1\" went away").arg(serverName()));
}

void JackAudioDevice::watchCycles()
{
    if (!connection_)
        return;
    const quint64 cycles = connection_->cycles.load(std::memory_order_relaxed);
    const qint64 now = sinceStart_.elapsed();
    if (cycles != lastCycles_) {
        lastCycles_ = cycles;
        lastCycleAt_ = now;
        return;
    }
    if (now - lastCycleAt_ >= stallLimitMs && !connection_->serverGone.load())
        endOnItsOwn(notAnswering());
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
    port.name = connection_ && !microphoneClient_.isEmpty() ? microphoneClient_ : chosenClient(true);
    return port;
}

AudioPortDescription JackAudioDevice::currentOutputPort() const
{
    AudioPortDescription port;
    port.name = chosenClient(false);
    return port;
}
