/*
 * Runs a DeviceController on a thread of its own ("audio-control") and lets the main thread drive
 * it through numbered requests. post queues each request under requestsMutex_, folds a request
 * into a like one still waiting, and schedules makeNextRequest, which runs one request per turn of
 * the control thread's loop. After each request, publish copies the controller's state into an
 * AudioSnapshot and posts it back to the service's thread, where applySnapshot stores it before
 * any follow-up signals run. applicationWillTerminate ends the controller and bumps generation_,
 * so anything scheduled before it does nothing; setupAudio starts a new control thread afterwards.
 */
#include "audio/AudioService.h"

#include "audio/TempoSession.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <utility>

namespace {

// The service that the end of the application stops (see endAtExit).
AudioService* serviceToEnd = nullptr;

// Runs on the control thread; the device fields keep their defaults when the controller has no
// device, and then hasDevice stays false.
AudioSnapshot snapshotOf(const DeviceController& controller, quint64 requestsDone)
{
    AudioSnapshot snapshot;
    snapshot.requestsDone = requestsDone;
    snapshot.audioRunning = controller.isAudioRunning();
    snapshot.deviceLost = controller.isDeviceLost();
    snapshot.deviceLossReason = controller.lossReason();
    snapshot.outputFailure = controller.outputFailure();
    snapshot.microphoneDropReason = controller.microphoneDropReason();
    snapshot.unpairedChoice = controller.unpairedChoice();
    if (const AudioDevice* device = controller.device()) {
        snapshot.hasDevice = true;
        // True only while the device is lost and the device says it can reconnect.
        snapshot.deviceReopening = controller.isDeviceLost() && device->canReconnect();
        snapshot.inputEnabled = device->isInputEnabled();
        snapshot.inputDeviceNames = device->inputDeviceNames();
        snapshot.outputDeviceNames = device->outputDeviceNames();
        snapshot.currentInputPort = device->currentInputPort();
        snapshot.currentOutputPort = device->currentOutputPort();
        snapshot.sampleRate = device->sampleRate();
        snapshot.inputSampleRate = device->inputSampleRate();
        snapshot.outputLatency = device->outputLatency();
        snapshot.inputLatency = device->inputLatency();
    }
    return snapshot;
}

} // namespace

AudioService& AudioService::sharedInstance()
{
    // Made on the heap and never deleted, so the shared service is never destroyed by static
    // destruction at exit.
    static AudioService* service = new AudioService; // lives as long as the process
    return *service;
}

AudioService::AudioService()
{
    // The musician's device choices are read from the user defaults here, on the main
    // thread, before the control thread asks for them.
    AudioDevice::preferredInputDevice();
    AudioDevice::preferredOutputDevice();
    startControlThread();
    // Without an application object there is no aboutToQuit and no post routine; the control
    // thread then ends only in the destructor.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &AudioService::applicationWillTerminate);
        // Also without an event loop's end (tests): the device stops before the application goes.
        serviceToEnd = this;
        // The post routine runs when the application object is destroyed, which also happens when
        // no event loop ever ran.
        qAddPostRoutine(&AudioService::endAtExit);
    }
}

AudioService::~AudioService()
{
    if (serviceToEnd == this)
        serviceToEnd = nullptr;
    endControlThread();
    delete controlThread_;
}

void AudioService::endAtExit()
{
    if (serviceToEnd)
        serviceToEnd->endControlThread();
}

// After this returns, publish posts nothing more, even from a control thread that was left behind
// and wakes up later.
void AudioService::endControlThread()
{
    applicationWillTerminate();
    // A control thread left to a device call that never returned publishes nothing more.
    const std::lock_guard lock(publishMutex_);
    publishing_ = false;
}

void AudioService::startControlThread()
{
    // The thread is kept and reused across restarts; it is made anew only when none exists yet or
    // the previous one was left behind.
    if (!controlThread_) {
        controlThread_ = new QThread;
        controlThread_->setObjectName(QStringLiteral("audio-control"));
    }
    controller_ = new DeviceController(host_);
    // A factory set before the controller existed, or under an earlier controller, is applied to
    // each new controller.
    if (factory_)
        controller_->setDeviceFactory(factory_);
    connectController(*controller_);
    // Moved before the thread starts, so the controller's events and every queued makeNextRequest
    // run on the control thread.
    controller_->moveToThread(controlThread_);
    {
        const std::lock_guard lock(publishMutex_);
        // Set before the thread starts, so the first request's snapshot is published.
        publishing_ = true;
    }
    controlThread_->start();
}

void AudioService::connectController(DeviceController& controller)
{
    // Emitted on the control thread, and published from there.
    DeviceController* from = &controller;
    // The controller is also the context object, so each lambda runs on the control thread and
    // takes its snapshot there; the signal itself is emitted on the service's thread once the
    // snapshot is applied.
    connect(from, &DeviceController::routeChanged, from, [this, from] {
        publish(*from, [this] {
            emit routeChanged();
            // The check runs after the route change has been handled, not inside it.
            if (snapshot_.hasDevice)
                lowSampleRateMonitor_.check(snapshot_.inputSampleRate, snapshot_.currentInputPort);
        });
    });
    connect(from, &DeviceController::deviceLost, from,
        [this, from](bool willRetry) { publish(*from, [this, willRetry] { emit deviceLost(willRetry); }); });
    connect(from, &DeviceController::deviceReturned, from,
        [this, from] { publish(*from, [this] { emit deviceReturned(); }); });
    connect(from, &DeviceController::microphoneStateChanged, from,
        [this, from] { publish(*from, [this] { emit microphoneStateChanged(); }); });
}

// Whether a later request may replace an earlier one still waiting. analyze never replaces; the
// same kind always does, and any two of the microphone kinds do. For example, enableInput then
// disableInput waiting leaves only disableInput.
bool AudioService::takesThePlaceOf(Kind later, Kind earlier)
{
    if (later == Kind::analyze)
        return false;
    // The microphone switched on, with or without a report, or off: the later says what is wanted.
    auto switchesTheMicrophone = [](Kind kind) {
        return kind == Kind::enableInput || kind == Kind::enableInputAndReport || kind == Kind::disableInput;
    };
    return later == earlier || (switchesTheMicrophone(later) && switchesTheMicrophone(earlier));
}

// Keeps the order in which answers are owed: the earlier request's own debts first, then the
// earlier request's answer, then what the later one already owed. Suppose request 1 is replaced by
// 2, and 2 by 3: request 3 then owes [(1, answer of 1), (2, answer of 2)]. A request without an
// answer adds nothing.
void AudioService::standFor(Request& later, Request&& earlier)
{
    std::vector<std::pair<quint64, Run>> owed = std::move(earlier.owed);
    if (earlier.answer)
        owed.emplace_back(earlier.number, std::move(earlier.answer));
    for (auto& answer : later.owed)
        owed.push_back(std::move(answer));
    later.owed = std::move(owed);
}

quint64 AudioService::post(Kind kind, Run run, Run answer)
{
    // After the end of audio nothing is queued and the last number given out is returned again.
    if (!controller_) {
        qCDebug(lcAudio) << "an audio request after the end of audio is dropped";
        return requestsPosted_;
    }
    const quint64 number = ++requestsPosted_;
    bool schedule = false;
    quint64 generation = 0;
    {
        const std::lock_guard lock(requestsMutex_);
        Request request { kind, number, std::move(run), std::move(answer), {} };
        // Only the newest waiting request is compared, so a like request with another kind between
        // them is not merged.
        if (!waiting_.empty() && takesThePlaceOf(kind, waiting_.back().kind)) {
            // The same kind again while it still waits: the later one says what is wanted,
            // and answers for the earlier one too.
            standFor(request, std::move(waiting_.back()));
            waiting_.back() = std::move(request);
        } else {
            // A full queue drops its oldest request that is not setup, factory or configure; the
            // request after it, or the new one when it was last, answers for it. When every
            // waiting request is of those three kinds, nothing is dropped and the queue grows past
            // the limit.
            if (waiting_.size() >= static_cast<std::size_t>(maximumWaitingRequests)) {
                // The oldest that is no set-up goes; the one after it answers for it.
                const auto dropped = std::find_if(waiting_.begin(), waiting_.end(), [](const Request& waiting) {
                    return waiting.kind != Kind::setup && waiting.kind != Kind::factory
                        && waiting.kind != Kind::configure;
                });
                if (dropped != waiting_.end()) {
                    qCWarning(lcAudio) << "the audio devices do not answer; an earlier request is dropped";
                    Request& heir = std::next(dropped) != waiting_.end() ? *std::next(dropped) : request;
                    standFor(heir, std::move(*dropped));
                    waiting_.erase(dropped);
                }
            }
            waiting_.push_back(std::move(request));
        }
        // Only one makeNextRequest is pending at a time; the flag is cleared under the same mutex
        // once the queue runs empty, so no request is left waiting unscheduled.
        schedule = !std::exchange(nextScheduled_, true);
        generation = generation_;
    }
    if (schedule) {
        DeviceController* controller = controller_;
        QMetaObject::invokeMethod(
            controller, [this, controller, generation] { makeNextRequest(*controller, generation); },
            Qt::QueuedConnection);
    }
    return number;
}

// Control thread: takes the oldest waiting request, runs it, and publishes the resulting snapshot
// together with its follow-up.
void AudioService::makeNextRequest(DeviceController& controller, quint64 generation)
{
    Request request;
    {
        const std::lock_guard lock(requestsMutex_);
        // Scheduled for a controller that applicationWillTerminate has since ended; that
        // controller may already be deleted, so it is not touched.
        if (generation != generation_)
            return; // its controller has ended
        if (waiting_.empty()) {
            nextScheduled_ = false;
            return;
        }
        request = std::move(waiting_.front());
        waiting_.pop_front();
    }
    // run returns what is to happen on the service's thread once the snapshot is applied (empty:
    // nothing).
    std::function<void()> then = request.run(controller, request.number);
    if (!request.owed.empty()) {
        // The requests it stood for are answered first, from what it left.
        std::vector<std::function<void()>> answers;
        for (auto& [number, answer] : request.owed)
            answers.push_back(answer(controller, number));
        then = [answers = std::move(answers), own = std::move(then)] {
            for (const auto& told : answers) {
                if (told)
                    told();
            }
            if (own)
                own();
        };
    }
    // Set before the snapshot is taken, so the snapshot carries this request's number.
    requestsDone_ = request.number;
    publish(controller, std::move(then));
    {
        const std::lock_guard lock(requestsMutex_);
        if (waiting_.empty()) {
            nextScheduled_ = false;
            return;
        }
    }
    // One request per turn of the loop: the device's own events come between.
    QMetaObject::invokeMethod(
        &controller, [this, &controller, generation] { makeNextRequest(controller, generation); },
        Qt::QueuedConnection);
}

void AudioService::publish(const DeviceController& controller, std::function<void()> then)
{
    // Takes the snapshot now, on the calling thread, so it shows the controller at this moment.
    publish(snapshotOf(controller, requestsDone_), std::move(then));
}

void AudioService::publish(const AudioSnapshot& snapshot, std::function<void()> then)
{
    // The lock pairs with endControlThread: once publishing_ is false, no snapshot is posted any
    // more.
    const std::lock_guard lock(publishMutex_);
    if (!publishing_)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, snapshot, then = std::move(then)] {
            applySnapshot(snapshot);
            if (then)
                then();
        },
        Qt::QueuedConnection);
}

void AudioService::applySnapshot(const AudioSnapshot& snapshot)
{
    // A control thread let go at the end (see applicationWillTerminate) may publish late.
    if (snapshot.requestsDone < snapshot_.requestsDone)
        return;
    snapshot_ = snapshot;
    emit snapshotChanged();
}

quint64 AudioService::postCall(Kind kind, std::function<void(DeviceController&)> call)
{
    // A request with no follow-up and no answer: a call folded into a later one reports nothing.
    return post(kind, [call = std::move(call)](DeviceController& controller, quint64) {
        call(controller);
        return std::function<void()>();
    });
}

quint64 AudioService::setupAudio(bool enableInput)
{
    // After applicationWillTerminate the first setup starts a new controller; other requests are
    // dropped until then.
    if (!controller_)
        startControlThread();
    return postCall(Kind::setup, [enableInput](DeviceController& controller) { controller.setupAudio(enableInput); });
}

quint64 AudioService::configureSampleRate(int sampleRate, int inChannels, int outChannels)
{
    return postCall(Kind::configure, [sampleRate, inChannels, outChannels](DeviceController& controller) {
        controller.configureSampleRate(sampleRate, inChannels, outChannels);
    });
}

quint64 AudioService::startAudio()
{
    return postCall(Kind::start, [](DeviceController& controller) { controller.startAudio(); });
}

quint64 AudioService::stopAudio()
{
    return postCall(Kind::stop, [](DeviceController& controller) { controller.stopAudio(); });
}

quint64 AudioService::enableInput()
{
    return postCall(Kind::enableInput, [](DeviceController& controller) { controller.enableInput(); });
}

quint64 AudioService::enableInputAndReport()
{
    return post(
        Kind::enableInputAndReport,
        [this](DeviceController& controller, quint64 number) {
            QString failure;
            const bool enabled = controller.enableInput(&failure);
            return std::function<void()>(
                [this, number, enabled, failure] { emit inputEnableFinished(number, enabled, failure); });
        },
        [this](DeviceController& controller, quint64 number) {
            const bool enabled = controller.device() && controller.device()->isInputEnabled();
            const QString failure = controller.microphoneDropReason();
            return std::function<void()>(
                [this, number, enabled, failure] { emit inputEnableFinished(number, enabled, failure); });
        });
}

quint64 AudioService::disableInput()
{
    return postCall(Kind::disableInput, [](DeviceController& controller) { controller.disableInput(); });
}

quint64 AudioService::selectInputDevice(const QString& name) { return selectDevice(true, name); }

quint64 AudioService::selectOutputDevice(const QString& name) { return selectDevice(false, name); }

quint64 AudioService::selectDevice(bool input, const QString& name)
{
    return post(
        input ? Kind::selectInput : Kind::selectOutput,
        [this, input, name](DeviceController& controller, quint64 number) {
            QString failure;
            const bool ran
                = input ? controller.selectInputDevice(name, &failure) : controller.selectOutputDevice(name, &failure);
            return std::function<void()>(
                [this, number, input, name, ran, failure] { emit deviceSelected(number, input, name, ran, failure); });
        },
        [this, input](DeviceController& controller, quint64 number) {
            const QString chosen = input ? AudioDevice::preferredInputDevice() : AudioDevice::preferredOutputDevice();
            const bool ran = controller.isAudioRunning();
            return std::function<void()>(
                [this, number, input, chosen, ran] { emit deviceSelected(number, input, chosen, ran, {}); });
        });
}

quint64 AudioService::rescanDevices()
{
    auto rescanned
        = [this](quint64 number) { return std::function<void()>([this, number] { emit devicesRescanned(number); }); };
    return post(
        Kind::rescan,
        [rescanned](DeviceController& controller, quint64 number) {
            controller.rescanDevices();
            return rescanned(number);
        },
        [rescanned](DeviceController&, quint64 number) { return rescanned(number); });
}

quint64 AudioService::refreshSnapshot()
{
    return postCall(Kind::refresh, [](DeviceController&) {});
}

// Stored outside the queue too, so startControlThread can give it to a controller made later.
quint64 AudioService::setDeviceFactory(DeviceFactory factory)
{
    // Kept for a controller made after the end of audio, too.
    factory_ = factory;
    return postCall(Kind::factory,
        [factory = std::move(factory)](DeviceController& controller) { controller.setDeviceFactory(factory); });
}

quint64 AudioService::analyzeAudioFile(const QString& path)
{
    return postCall(Kind::analyze, [this, path](DeviceController& controller) {
        // The device stops before the file is analysed, and it is not started again here.
        if (AudioDevice* device = controller.device())
            device->stop();
        if (host_.inChannels() != 1 || host_.outChannels() != 1)
            qCWarning(lcAudio) << "cannot analyze: the patch does not run mono";
        else
            FilePlayer::analyze(path, host_.samplerate());
    });
}

void AudioService::applicationWillTerminate()
{
    if (!controller_)
        return;
    // Clearing controller_ first makes every post from here on drop its request.
    DeviceController* controller = std::exchange(controller_, nullptr);
    // A number above every posted request, so the empty snapshot published at the end is not
    // overtaken by one from earlier.
    const quint64 number = ++requestsPosted_;
    {
        const std::lock_guard lock(requestsMutex_);
        waiting_.clear();
        nextScheduled_ = false;
        // A makeNextRequest already queued on the control thread returns at once; this lambda runs
        // after any request that is running now.
        ++generation_;
    }
    QThread* thread = controlThread_;
    QMetaObject::invokeMethod(
        controller,
        [this, controller, number, thread] {
            controller->applicationWillTerminate();
            delete controller; // its device with it
            requestsDone_ = number;
            AudioSnapshot ended;
            ended.requestsDone = number;
            publish(ended, {});
            // The thread ends its own loop after the controller is deleted, which is what the wait
            // below waits for.
            thread->quit();
        },
        Qt::QueuedConnection);
    if (thread->wait(QDeadlineTimer(terminateWaitMs)))
        return;
    // Left to its device call: a new thread is made if audio is set up again.
    qCWarning(lcAudio) << "the audio device did not stop within" << terminateWaitMs << "ms; audio ends without it";
    // The stuck thread is neither waited for nor deleted; startControlThread then makes a new
    // QThread.
    controlThread_ = nullptr;
    controlThreadLeftBehind_ = true;
}

void AudioService::setTempoSession(std::unique_ptr<TempoSession> session)
{
    // Active as the session it replaces was (audio runs).
    host_.setTempoSession(std::move(session), false);
}

bool AudioService::isLinkEnabled() const
{
    const TempoSession* session = host_.tempoSession();
    return session && session->isEnabled();
}

bool AudioService::isLinkConnected() const
{
    const TempoSession* session = host_.tempoSession();
    return session && session->isConnected();
}
