#include "audio/DeviceController.h"

#include "platform/AlertPresenter.h"
#include "platform/DesktopAudioDevice.h"
#include "platform/ErrorReporter.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <cstring>
#include <utility>

namespace {

const QString missingMicrophoneTitle = QStringLiteral("Microphone Not Found");
const QString microphoneUnavailableTitle = QStringLiteral("Microphone Unavailable");
const QString unansweredMicrophoneTitle = QStringLiteral("Microphone Out of Reach");
const QString noOutputTitle = QStringLiteral("No Sound Output");

// A clause as the device words it, as a sentence's start.
QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

DeviceController::DeviceController(PatchHost& host, QObject* parent)
    : QObject(parent)
    , host_(host)
    , reopenTimer_(new QTimer(this))
    , quietReopenTimer_(new QTimer(this))
    , microphoneCheckTimer_(new QTimer(this))
    , startRetryTimer_(new QTimer(this))
{
    reopenTimer_->setInterval(reopenIntervalMs);
    connect(reopenTimer_, &QTimer::timeout, this, &DeviceController::tryReopen);
    // Nothing tells of an output that comes (a JACK server started, a card plugged in): a
    // start that found none is tried again until one is there.
    startRetryTimer_->setInterval(reopenIntervalMs);
    connect(startRetryTimer_, &QTimer::timeout, this, &DeviceController::retryFailedStart);
    microphoneCheckTimer_->setSingleShot(true);
    microphoneCheckTimer_->setInterval(microphoneSettleMs);
    connect(microphoneCheckTimer_, &QTimer::timeout, this, &DeviceController::tellMissingMicrophone);
    // A close that keeps the stream from opening longer than a moment is told as a loss (the
    // tuner then shows it hears nothing); a close that was only slow never is.
    quietReopenTimer_->setSingleShot(true);
    quietReopenTimer_->setInterval(quietReopenMs);
    connect(quietReopenTimer_, &QTimer::timeout, this, [this] {
        if (deviceLost_ && !lossTold_ && reopenTimer_->isActive())
            tryReopen();
    });
    deviceFactory_ = &makeDesktopAudioDevice;
    // No device yet, so no callback can ask for the handler before it is set.
    host_.setFormatChangeHandler(this);
}

DeviceController::~DeviceController()
{
    if (device_)
        stopAudio();
    host_.closeRenderGate();
    host_.setFormatChangeHandler(nullptr);
    host_.setDevice(nullptr);
    device_.reset();
}

void DeviceController::setDeviceFactory(DeviceFactory factory)
{
    deviceFactory_ = factory ? std::move(factory) : DeviceFactory(&makeDesktopAudioDevice);
}

void DeviceController::setupAudio(bool enableInput)
{
    if (device_) {
        stopAudio();
        host_.closeRenderGate();
        host_.setDevice(nullptr);
        device_.reset();
    }
    host_.closeRenderGate();
    host_.releaseBuffers();
    isReconfiguring_ = false;
    deviceLost_ = false;
    lossReason_.clear();
    outputFailure_.clear();
    microphoneCheckTimer_->stop();
    startFailed_ = false;
    startRetryTimer_->stop();
    lossTold_ = false;
    firstStartWaits_ = false;
    reopenTimer_->stop();
    quietReopenTimer_->stop();
    missingMicrophoneTold_.clear();
    // A choice that waited for the old device's other side means nothing to a new one.
    unpaired_.reset();
    setMicrophoneDropReason({});

    AudioStreamDescription description;
    description.sampleRate = 44100.0;
    description.channels = 1;
    AudioDeviceOptions options;
    options.inputEnabled = true;
    options.outputEnabled = true;
    options.useHardwareSampleRate = true;
    device_ = deviceFactory_(description, options);
    if (!device_) {
        qCWarning(lcAudio) << "no audio controller";
        return;
    }
    host_.setDevice(device_.get());
    // Route changes are reported while the device exists, running or not: the audio
    // settings follow a microphone switched while audio is stopped too.
    connect(device_.get(), &AudioDevice::deviceChanged, this, &DeviceController::audioRouteChanged);
    connect(device_.get(), &AudioDevice::interrupted, this, &DeviceController::streamEndedOnItsOwn);
    // A start or restart refused while an earlier stream still closed, or while the sound
    // server was away, is tried again as soon as it can go, not only on the next turn of
    // the reopen timer.
    connect(device_.get(), &AudioDevice::readyToStart, this, [this] {
        if (deviceLost_ && reopenTimer_->isActive())
            tryReopen();
    });
    device_->setPreferredBufferDuration(preferredBufferDuration);
    configureSampleRate(static_cast<int>(device_->sampleRate()), 1, 1);

    PatchHost* host = &host_;
    device_->setInputReceiver([host](uint64_t hostTime, int frames, const float* samples, int channels) {
        host->receiveInput(hostTime, frames, samples, channels);
    });
    device_->setCaptureReceiver([host](uint64_t hostTime, int frames, const float* samples, int channels) {
        host->receiveCapture(hostTime, frames, samples, channels);
    });
    device_->setOutputRenderer([host](uint64_t hostTime, int frames, float* samples, int channels) {
        host->renderOutput(hostTime, frames, samples, channels);
    });
    if (!enableInput)
        disableInput();
    startAudio();
}

void DeviceController::configureSampleRate(int sampleRate, int inChannels, int outChannels)
{
    host_.setTempoSessionActive(false);
    host_.setProcessing(false);
    // Known before the stream opens: the device hands its periods, of whatever size, to the
    // renderer in slices of at most this many frames.
    const int maximumFrames = device_ ? device_->maximumFramesPerCallback() : 16384;
    const double outputLatency = device_ ? device_->outputLatency() : 0.0;
    host_.configure(sampleRate, inChannels, outChannels, maximumFrames, outputLatency);
    isReconfiguring_ = false;
    host_.openRenderGate();
}

void DeviceController::startAudio()
{
    // Before the microphone step (onboarding still shows) there is nothing to start, and
    // nothing is opened here: only that step sets a device up.
    if (!device_) {
        qCDebug(lcAudio) << "start audio: no device set up yet";
        return;
    }
    qCInfo(lcAudio) << "start audio";
    QString error;
    if (!startDevice(&error)) {
        qCWarning(lcAudio).noquote() << QStringLiteral("audio error %1").arg(error);
        // A lost device is already reported; it is tried again until it is back. A start that
        // waits for an earlier close (audio stopped and started again at once) goes once it
        // has closed.
        if (deviceLost_) {
            if (device_->canReconnect())
                reopenTimer_->start();
        } else if (device_->startRefusedForNow()) {
            waitForReopen(true);
        } else {
            startFailedOutright(error, true);
        }
        return;
    }
    audioStarted();
}

bool DeviceController::startDevice(QString* error) { return device_->isRunning() || device_->start(error); }

void DeviceController::startFailedOutright(const QString& error, bool firstTry)
{
    startFailed_ = true;
    // What a preview that asks for the stream now is told.
    outputFailure_ = error;
    startRetryTimer_->start();
    // A look for devices under way (a JACK server's first answer) may bring an output at once:
    // told only if the next try fails too.
    if (firstTry && device_->lookingForDevices())
        return;
    // A system that does not answer may be where the output is.
    QString reason = error;
    if (const QString unanswered = device_->unansweredReason(); !unanswered.isEmpty() && !reason.contains(unanswered))
        reason += QStringLiteral("; ") + unanswered;
    if (reason == startFailureTold_)
        return;
    reportNonFatal(reason);
    // Another reason replaces the word there was.
    takeBackStartFailure();
    startFailureTold_ = reason;
    AlertPresenter::current().present(Alert::notice(noOutputTitle,
        QStringLiteral("Veltoro found no sound output to play through (%1), so the tuner, tones and metronome are "
                       "off. They start by themselves as soon as there is one: a JACK server or a sound server "
                       "started, or a sound card plugged in.")
            .arg(reason)));
}

void DeviceController::retryFailedStart()
{
    if (!device_ || !startFailed_ || audioRunning_) {
        startRetryTimer_->stop();
        return;
    }
    QString error;
    if (startDevice(&error)) {
        qCInfo(lcAudio) << "an audio output is there now: audio starts";
        audioStarted();
        return;
    }
    if (device_->startRefusedForNow()) {
        // An output came that does not answer yet: opened once it does.
        startRetryTimer_->stop();
        startFailed_ = false;
        waitForReopen(true);
        return;
    }
    if (!startFailureTold_.startsWith(error))
        qCWarning(lcAudio).noquote() << QStringLiteral("audio error %1").arg(error);
    startFailedOutright(error, false);
}

void DeviceController::takeBackStartFailure()
{
    if (std::exchange(startFailureTold_, {}).isEmpty())
        return;
    AlertPresenter::current().withdraw([](const Alert& alert) { return alert.title == noOutputTitle; });
}

void DeviceController::audioStarted()
{
    if (!audioRunning_)
        qCInfo(lcAudio) << "audio runs at" << device_->sampleRate() << "Hz";
    reopenTimer_->stop();
    quietReopenTimer_->stop();
    firstStartWaits_ = false;
    startFailed_ = false;
    startRetryTimer_->stop();
    outputFailure_.clear();
    // The sound plays: no longer true that there is no output.
    takeBackStartFailure();
    host_.setOutputLatency(device_->outputLatency());
    host_.setProcessing(true);
    host_.setTempoSessionActive(true);
    startObserving();
    audioRunning_ = true;
    checkInputAfterStart();
    if (std::exchange(deviceLost_, false)) {
        qCInfo(lcAudio) << "the audio device is back";
        lossTold_ = false;
        lossReason_.clear();
        emit deviceReturned();
    }
}

void DeviceController::checkInputAfterStart()
{
    const QString reason = device_->inputDropReason();
    if (reason.isEmpty()) {
        if (device_->isInputEnabled()) {
            takeBackMicrophoneUnavailable();
            checkChosenMicrophone();
        }
        return;
    }
    if (reason == microphoneDropReason_)
        return;
    qCWarning(lcAudio).noquote() << "the stream runs without the microphone:" << reason;
    reportNonFatal(reason);
    setMicrophoneDropReason(reason);
    alertInputUnavailable(reason);
}

void DeviceController::checkChosenMicrophone()
{
    // Told once the route has settled: a list that comes a moment later (a JACK server slow
    // to answer) may move the sound, and the microphone with it, to where the choice is.
    microphoneSettles_ = 0;
    microphoneCheckTimer_->start();
}

bool DeviceController::microphoneCheckPending() const { return microphoneCheckTimer_->isActive(); }

void DeviceController::tellMissingMicrophone()
{
    if (!device_ || !audioRunning_ || !device_->isRunning() || !device_->isInputEnabled())
        return;
    const QString chosen = AudioDevice::preferredInputDevice();
    const QString used = device_->currentInputPort().name;
    if (chosen.isEmpty() || used == chosen || device_->choiceMeansDefault(chosen)) {
        takeBackMissingMicrophone();
        return;
    }
    // A device that lists no microphones names none it could have fallen back from.
    if (used.isEmpty() || device_->inputDeviceNames().isEmpty() || chosen == missingMicrophoneTold_)
        return;
    if ((device_->routeOutdated() || device_->lookingForDevices()) && ++microphoneSettles_ < maximumMicrophoneSettles) {
        microphoneCheckTimer_->start();
        return;
    }
    missingMicrophoneTold_ = chosen;
    // Not missing, maybe: the system it may belong to (a JACK server stalled, its store locked)
    // does not answer, and that is what the musician can mend.
    const QString unanswered = device_->unansweredReason();
    qCWarning(lcAudio).noquote() << QStringLiteral(
        "the chosen microphone \u201C%1\u201D is not there%3; using \u201C%2\u201D")
                                        .arg(chosen, used,
                                            unanswered.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unanswered));
    // The choice stays stored: the next look for devices that finds it uses it again.
    AlertPresenter::current().present(unanswered.isEmpty()
            ? Alert::notice(missingMicrophoneTitle,
                QStringLiteral("The chosen microphone \u201C%1\u201D is not there, so the tuner listens through the "
                               "default microphone, \u201C%2\u201D. Once it is connected, open the microphone list "
                               "in the Audio settings to use it again.")
                    .arg(chosen, used))
            : Alert::notice(unansweredMicrophoneTitle,
                QStringLiteral("%1, so the chosen microphone \u201C%2\u201D cannot be reached there, and the tuner "
                               "listens through \u201C%3\u201D meanwhile.")
                    .arg(capitalized(unanswered), chosen, used)));
}

void DeviceController::takeBackMissingMicrophone()
{
    const QString told = std::exchange(missingMicrophoneTold_, {});
    if (told.isEmpty() || !device_)
        return;
    if (device_->currentInputPort().name != told && AudioDevice::preferredInputDevice() == told) {
        missingMicrophoneTold_ = told; // still chosen, still missing
        return;
    }
    // The microphone told missing is the one in use now (it came, or came back), or another
    // was chosen since: its alert no longer holds.
    AlertPresenter::current().withdraw([told](const Alert& alert) {
        return (alert.title == missingMicrophoneTitle || alert.title == unansweredMicrophoneTitle)
            && alert.message.contains(QStringLiteral("\u201C%1\u201D").arg(told));
    });
}

void DeviceController::takeBackMicrophoneUnavailable()
{
    if (microphoneDropReason_.isEmpty())
        return;
    setMicrophoneDropReason({});
    AlertPresenter::current().withdraw([](const Alert& alert) { return alert.title == microphoneUnavailableTitle; });
}

void DeviceController::setMicrophoneDropReason(const QString& reason)
{
    if (reason == microphoneDropReason_)
        return;
    microphoneDropReason_ = reason;
    emit microphoneStateChanged();
}

void DeviceController::streamEndedOnItsOwn()
{
    // A stream stopped on purpose meanwhile is no loss.
    if (!device_ || !audioRunning_)
        return;
    const bool willRetry = device_->canReconnect();
    lossReason_ = device_->interruptionReason();
    qCWarning(lcAudio).noquote() << QStringLiteral("the audio device stopped%1; %2")
                                        .arg(lossReason_.isEmpty() ? QString()
                                                                   : QStringLiteral(" (%1)").arg(lossReason_),
                                            willRetry ? QStringLiteral("trying it again")
                                                      : QStringLiteral("it cannot be reopened"));
    reportNonFatal(lossReason_.isEmpty() ? QStringLiteral("the audio device stopped") : lossReason_);
    host_.setProcessing(false);
    host_.setTempoSessionActive(false);
    audioRunning_ = false;
    deviceLost_ = true;
    lossTold_ = true;
    if (willRetry)
        reopenTimer_->start();
    emit deviceLost(willRetry);
}

void DeviceController::waitForReopen(bool firstStart)
{
    firstStartWaits_ = firstStart;
    if (firstStart)
        qCInfo(lcAudio) << "the audio stream opens once the device may start";
    else
        qCInfo(lcAudio) << "the audio stream is opened again once the earlier one has closed";
    host_.setProcessing(false);
    host_.setTempoSessionActive(false);
    audioRunning_ = false;
    deviceLost_ = true;
    reopenTimer_->start();
    if (!lossTold_)
        quietReopenTimer_->start();
}

bool DeviceController::waitIfRefusedForNow()
{
    if (!audioRunning_ || device_->isRunning() || !device_->startRefusedForNow())
        return false;
    waitForReopen();
    return true;
}

void DeviceController::tryReopen()
{
    if (!device_ || !deviceLost_) {
        reopenTimer_->stop();
        return;
    }
    // Every call here waits at most a fraction of a second (the device's own limit on a
    // close still running): the window never stalls on a sound server that is gone.
    QString error;
    if (startDevice(&error)) {
        audioStarted();
        return;
    }
    const bool willRetry = device_->canReconnect();
    if (!willRetry)
        reopenTimer_->stop();
    // A reopen that waited quietly for a close (see waitForReopen) and did not come back at
    // the first try is a loss to tell, unless the close still runs within the quiet moment.
    // A first start that waits (an audio system slow to give its first answer) lost nothing:
    // it waits as long as the device says it may go later, and one that then fails outright
    // is a start without an output.
    if (!lossTold_ && device_->startRefusedForNow() && (quietReopenTimer_->isActive() || firstStartWaits_))
        return;
    if (std::exchange(firstStartWaits_, false) && !lossTold_) {
        deviceLost_ = false;
        reopenTimer_->stop();
        quietReopenTimer_->stop();
        qCWarning(lcAudio).noquote() << QStringLiteral("audio error %1").arg(error);
        startFailedOutright(error, false);
        return;
    }
    if (!std::exchange(lossTold_, true)) {
        qCWarning(lcAudio).noquote() << "the audio device did not open again:" << error;
        reportNonFatal(error);
        lossReason_ = error;
        emit deviceLost(willRetry);
    }
}

void DeviceController::stopAudio()
{
    qCInfo(lcAudio) << "stop audio";
    startFailed_ = false;
    firstStartWaits_ = false;
    startRetryTimer_->stop();
    reopenTimer_->stop();
    quietReopenTimer_->stop();
    host_.setProcessing(false);
    if (device_)
        device_->stop();
    host_.setTempoSessionActive(false);
    stopObserving();
    audioRunning_ = false;
}

void DeviceController::startObserving()
{
    stopObserving();
    if (QCoreApplication* app = QCoreApplication::instance())
        terminateConnection_
            = connect(app, &QCoreApplication::aboutToQuit, this, &DeviceController::applicationWillTerminate);
}

void DeviceController::stopObserving() { disconnect(terminateConnection_); }

void DeviceController::applicationWillTerminate()
{
    isTerminating_ = true;
    stopAudio();
}

void DeviceController::audioRouteChanged()
{
    if (!device_)
        return;
    if (!missingMicrophoneTold_.isEmpty() && device_->isRunning()
        && device_->currentInputPort().name == AudioDevice::preferredInputDevice())
        takeBackMissingMicrophone();
    // A microphone the device had left out opened since (a sound server that answered late).
    if (!microphoneDropReason_.isEmpty() && audioRunning_ && device_->isRunning() && device_->isInputEnabled()
        && device_->inputDropReason().isEmpty())
        takeBackMicrophoneUnavailable();
    if (device_->routeOutdated()) {
        if (audioRunning_ && device_->isRunning())
            followOutputChoice();
        else if (startFailed_)
            retryFailedStart();
    }
    // A desktop has no earpiece to override; only the microphone check remains.
    emit routeChanged();
}

void DeviceController::followOutputChoice()
{
    // The musician's output was not on offer when the stream started (a JACK server that
    // answered late, say), so the stream went to the default; now that it is, the sound
    // moves there, as it would have at a start.
    qCInfo(lcAudio) << "the chosen output is there now: audio moves to it";
    QString error;
    if (reopen(&error) || waitIfRefusedForNow())
        return;
    qCWarning(lcAudio).noquote() << QStringLiteral("cannot open the chosen device: %1").arg(error);
    reportNonFatal(error);
    stopAudio();
    alertOutputUnavailable(error);
}

void DeviceController::enableInput()
{
    QString failure;
    if (switchInputOn(&failure) == InputSwitch::microphoneFailed)
        alertInputUnavailable(failure);
}

bool DeviceController::enableInput(QString* failure) { return switchInputOn(failure) != InputSwitch::microphoneFailed; }

DeviceController::InputSwitch DeviceController::switchInputOn(QString* failure)
{
    if (!device_ || device_->isInputEnabled())
        return InputSwitch::opened;
    QString error;
    if (device_->setInputEnabled(true, &error)) {
        setMicrophoneDropReason({});
        if (device_->isRunning())
            checkChosenMicrophone();
        return InputSwitch::opened;
    }
    // The stream closed to reopen with the microphone, and the close takes its time: the
    // microphone stays asked for, and the stream opens with it once the close has ended.
    if (waitIfRefusedForNow())
        return InputSwitch::waiting;
    reportNonFatal(error);
    if (audioRunning_ && !device_->isRunning()) {
        // The stream closed for the reopen and did not start: the output alone shows whether
        // the microphone was to blame.
        QString ignored;
        device_->setInputEnabled(false, &ignored);
        QString outputError;
        if (device_->start(&outputError)) {
            host_.setOutputLatency(device_->outputLatency());
        } else if (!waitIfRefusedForNow()) {
            // Not the microphone: the output itself could not start.
            qCWarning(lcAudio).noquote() << "the audio output could not start:" << outputError;
            reportNonFatal(outputError);
            stopAudio();
            alertOutputUnavailable(outputError);
            emit device_->deviceChanged();
            return InputSwitch::outputFailed;
        }
    }
    inputFailedToOpen(error);
    if (failure)
        *failure = error;
    return InputSwitch::microphoneFailed;
}

void DeviceController::inputFailedToOpen(const QString& reason)
{
    qCWarning(lcAudio).noquote() << "microphone unavailable:" << reason;
    setMicrophoneDropReason(reason.isEmpty() ? QStringLiteral("the microphone could not be opened") : reason);
    // A device reopens its stream to add the microphone; when that fails it may be
    // left closed. Bring the output back alone so tones and the metronome go on.
    if (device_->isInputEnabled()) {
        QString ignored;
        device_->setInputEnabled(false, &ignored);
    }
    bringOutputBack();
    // The stream is back without the microphone: a route change of its own.
    emit device_->deviceChanged();
}

void DeviceController::bringOutputBack()
{
    if (!audioRunning_ || device_->isRunning())
        return;
    QString error;
    if (device_->start(&error)) {
        host_.setOutputLatency(device_->outputLatency());
        return;
    }
    if (waitIfRefusedForNow())
        return;
    qCWarning(lcAudio).noquote() << QStringLiteral("audio error %1").arg(error);
    reportNonFatal(error);
    stopAudio();
    alertOutputUnavailable(error);
}

void DeviceController::alertOutputUnavailable(const QString& reason)
{
    outputFailure_ = reason;
    AlertPresenter::current().present(Alert::notice(QStringLiteral("Sound Output Unavailable"),
        QStringLiteral("The sound output could not start (%1), so the tuner, tones and metronome are off. Choose "
                       "another output in the Audio settings, or switch back to Veltoro later to try again.")
            .arg(reason)));
}

void DeviceController::alertInputUnavailable(const QString& reason)
{
    // The stored microphone setting stays as the user chose it; switching it again retries.
    Alert alert;
    alert.title = microphoneUnavailableTitle;
    alert.message = reason.isEmpty()
        ? QStringLiteral("The microphone could not be opened. Sound output goes on; the tuner cannot hear you until "
                         "the microphone works.")
        : QStringLiteral("The microphone could not be opened (%1). Sound output goes on; the tuner cannot hear you "
                         "until the microphone works.")
              .arg(reason);
    alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    AlertPresenter::current().present(alert);
}

void DeviceController::disableInput()
{
    // Off by the musician's choice now, whatever kept it off before.
    setMicrophoneDropReason({});
    if (!device_ || !device_->isInputEnabled())
        return;
    // A device closes the microphone by reopening its stream on the output alone.
    QString error;
    if (device_->setInputEnabled(false, &error)) {
        if (device_->isRunning())
            host_.setOutputLatency(device_->outputLatency());
        return;
    }
    // The stream closed to reopen without the microphone, and the close takes its time: the
    // device keeps the microphone off, and the stream opens on the output once it has closed.
    if (waitIfRefusedForNow())
        return;
    qCWarning(lcAudio).noquote() << "the microphone could not be closed:" << error;
    reportNonFatal(error);
    bringOutputBack();
}

bool DeviceController::selectInputDevice(const QString& name, QString* failure)
{
    return selectDevice(true, name, failure);
}

bool DeviceController::selectOutputDevice(const QString& name, QString* failure)
{
    return selectDevice(false, name, failure);
}

namespace {

QString preferredDevice(bool input)
{
    return input ? AudioDevice::preferredInputDevice() : AudioDevice::preferredOutputDevice();
}

void choosePreferredDevice(bool input, const QString& name)
{
    if (input)
        AudioDevice::setPreferredInputDevice(name);
    else
        AudioDevice::setPreferredOutputDevice(name);
}

} // namespace

bool DeviceController::selectDevice(bool input, const QString& name, QString* failure)
{
    const QString previous = preferredDevice(input);
    const QString otherPrevious = preferredDevice(!input);
    // A choice of the other side that waited for another device on this side goes with it.
    std::optional<UnpairedChoice> waiting;
    if (unpaired_ && unpaired_->input != input)
        waiting = unpaired_;
    choosePreferredDevice(input, name);
    if (waiting)
        choosePreferredDevice(!input, waiting->device);
    if (!device_ || !audioRunning_) {
        unpaired_.reset();
        if (device_)
            emit device_->deviceChanged();
        return true;
    }
    if (input && !device_->isInputEnabled() && !microphoneDropReason_.isEmpty() && !waiting) {
        // The microphone was left out (none there, or none that would open): the one chosen
        // now is tried with the output as it runs, and kept as the choice either way.
        unpaired_.reset();
        const bool opened = switchInputOn(failure) != InputSwitch::microphoneFailed;
        if (opened)
            emit device_->deviceChanged();
        return opened;
    }
    auto portName = [this](bool forInput) {
        return forInput ? device_->currentInputPort().name : device_->currentOutputPort().name;
    };
    QString error;
    // The stream closed for the change and the close takes its time: the choice stands, and
    // the stream opens with it once the close has ended.
    if (reopen(&error) || waitIfRefusedForNow()) {
        unpaired_.reset();
        emit device_->deviceChanged();
        return true;
    }
    if (waiting) {
        // The waiting choice does not pair with this one either; this one may still run with
        // the other side as it was, and the waiting one goes on waiting.
        const QString reason = error;
        choosePreferredDevice(!input, otherPrevious);
        if (reopen(&error) || waitIfRefusedForNow()) {
            unpaired_ = UnpairedChoice { !input, waiting->device, portName(input), reason };
            emit device_->deviceChanged();
            return true;
        }
    }
    qCWarning(lcAudio).noquote() << QStringLiteral("cannot open the chosen device: %1").arg(error);
    reportNonFatal(error);
    // An output that does not open even without the microphone cannot open at all: no other
    // microphone would pair with it, so it waits for none.
    const bool outputCannotOpen = !input && !outputOpensAlone();
    // Back to the devices that ran; the choice waits for a device on the other side.
    choosePreferredDevice(input, previous);
    choosePreferredDevice(!input, otherPrevious);
    if (outputCannotOpen)
        unpaired_.reset();
    else
        unpaired_ = UnpairedChoice { input, name, portName(!input), error };
    QString again;
    if (!reopen(&again) && !waitIfRefusedForNow()) {
        reportNonFatal(again);
        stopAudio();
        outputFailure_ = again;
    }
    emit device_->deviceChanged();
    if (failure)
        *failure = error;
    return false;
}

bool DeviceController::outputOpensAlone()
{
    if (!device_->isInputEnabled())
        return false;
    // A look, not a change of route: what the device says meanwhile is no news to act on.
    const QSignalBlocker quiet(device_.get());
    QString ignored;
    device_->setInputEnabled(false, &ignored);
    const bool opened = device_->start(&ignored);
    device_->stop();
    device_->setInputEnabled(true, &ignored);
    return opened;
}

bool DeviceController::reopen(QString* error)
{
    device_->stop();
    if (!device_->start(error))
        return false;
    host_.setOutputLatency(device_->outputLatency());
    checkInputAfterStart();
    return true;
}

void DeviceController::rescanDevices()
{
    if (!device_)
        return;
    // Every audio system looks on its own and leaves a running stream as it runs.
    QString error;
    if (!device_->rescanDevices(&error))
        qCWarning(lcAudio).noquote() << "the audio devices were not looked for again:" << error;
    if (!audioRunning_)
        return;
    if (!device_->isRunning()) {
        // A device that reopens its stream to look (a stand-in does) and did not start again.
        bringOutputBack();
        return;
    }
    if (microphoneDropReason_.isEmpty() || device_->isInputEnabled()) {
        checkInputAfterStart();
        return;
    }
    // A microphone left out may be there now (a JACK client started after us): tried
    // once more, quietly; the musician was told of the missing one already.
    QString why;
    if (device_->setInputEnabled(true, &why)) {
        host_.setOutputLatency(device_->outputLatency());
        setMicrophoneDropReason({});
        checkChosenMicrophone();
        return;
    }
    if (waitIfRefusedForNow())
        return;
    if (device_->isInputEnabled()) {
        QString ignored;
        device_->setInputEnabled(false, &ignored);
    }
    bringOutputBack();
    if (!why.isEmpty())
        setMicrophoneDropReason(why);
}

void DeviceController::reportNonFatal(const QString& text)
{
    ErrorReporter::recordError(QStringLiteral("audio"), text);
}

void DeviceController::formatChanged(int inChannels, int outChannels)
{
    if (isTerminating_.load() || isReconfiguring_.exchange(true))
        return;
    const ReconfigurationRequest request { inChannels, outChannels, this };
    if (!device_->postToMain(&DeviceController::reconfigureOnControlThread, &request, sizeof request))
        isReconfiguring_ = false; // the queue was full: ask again on the next callback
}

void DeviceController::reconfigureOnControlThread(const void* record, std::size_t size)
{
    if (!record || size != sizeof(ReconfigurationRequest)) {
        qCWarning(lcAudio) << "null";
        return;
    }
    ReconfigurationRequest request;
    std::memcpy(&request, record, sizeof request);
    DeviceController* controller = request.controller;
    if (!controller || !controller->device_) {
        qCWarning(lcAudio) << "null";
        return;
    }
    controller->configureSampleRate(
        static_cast<int>(controller->device_->sampleRate()), request.inChannels, request.outChannels);
    qCInfo(lcAudio) << "reconfiguring";
    // Configuration switches processing and the tempo session off; audio that was
    // running must go on at the new format, or the tuner and tones fall silent.
    if (controller->audioRunning_) {
        controller->host_.setProcessing(true);
        controller->host_.setTempoSessionActive(true);
    }
}
