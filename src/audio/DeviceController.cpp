#include "audio/DeviceController.h"

#include "platform/AlertPresenter.h"
#include "platform/ErrorReporter.h"
#include "platform/Log.h"
#include "platform/PortAudioDevice.h"

#include <QCoreApplication>
#include <cstring>

DeviceController::DeviceController(PatchHost& host, QObject* parent)
    : QObject(parent)
    , host_(host)
{
    deviceFactory_ = [](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
        return std::make_unique<PortAudioDevice>(description, options);
    };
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

void DeviceController::setDeviceFactory(DeviceFactory factory) { deviceFactory_ = std::move(factory); }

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
    device_->setPreferredBufferDuration(preferredBufferDuration);
    configureSampleRate(static_cast<int>(device_->sampleRate()), 1, 1);

    PatchHost* host = &host_;
    device_->setInputReceiver([host](uint64_t hostTime, int frames, const float* samples, int channels) {
        host->receiveInput(hostTime, frames, samples, channels);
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
    if (!device_->start(&error)) {
        qCWarning(lcAudio).noquote() << QStringLiteral("audio error %1").arg(error);
        reportNonFatal(error);
        return;
    }
    host_.setOutputLatency(device_->outputLatency());
    host_.setProcessing(true);
    host_.setTempoSessionActive(true);
    startObserving();
    audioRunning_ = true;
}

void DeviceController::stopAudio()
{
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
    // A desktop has no earpiece to override; only the microphone check remains.
    emit routeChanged();
}

void DeviceController::enableInput()
{
    QString failure;
    if (!tryEnableInput(&failure))
        alertInputUnavailable(failure);
}

bool DeviceController::enableInput(QString* failure) { return tryEnableInput(failure); }

bool DeviceController::tryEnableInput(QString* failure)
{
    if (!device_ || device_->isInputEnabled())
        return true;
    QString error;
    if (device_->setInputEnabled(true, &error))
        return true;
    reportNonFatal(error);
    inputFailedToOpen(error);
    if (failure)
        *failure = error;
    return false;
}

void DeviceController::inputFailedToOpen(const QString& reason)
{
    qCWarning(lcAudio).noquote() << "microphone unavailable:" << reason;
    // A device reopens its stream to add the microphone; when that fails it may be
    // left closed. Bring the output back alone so tones and the metronome go on.
    if (device_->isInputEnabled()) {
        QString ignored;
        device_->setInputEnabled(false, &ignored);
    }
    if (audioRunning_ && !device_->isRunning()) {
        QString error;
        if (device_->start(&error)) {
            host_.setOutputLatency(device_->outputLatency());
        } else {
            qCWarning(lcAudio).noquote() << QStringLiteral("audio error %1").arg(error);
            reportNonFatal(error);
            stopAudio();
        }
    }
    // The stream is back without the microphone: a route change of its own.
    emit device_->deviceChanged();
}

void DeviceController::alertInputUnavailable(const QString& reason)
{
    // The stored microphone setting stays as the user chose it; switching it again retries.
    Alert alert;
    alert.title = QStringLiteral("Microphone Unavailable");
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
    if (!device_ || !device_->isInputEnabled())
        return;
    QString error;
    if (!device_->setInputEnabled(false, &error))
        reportNonFatal(error);
}

bool DeviceController::selectInputDevice(const QString& name) { return selectDevice(true, name); }

bool DeviceController::selectOutputDevice(const QString& name) { return selectDevice(false, name); }

bool DeviceController::selectDevice(bool input, const QString& name)
{
    const QString previous = input ? AudioDevice::preferredInputDevice() : AudioDevice::preferredOutputDevice();
    auto choose = [input](const QString& device) {
        if (input)
            AudioDevice::setPreferredInputDevice(device);
        else
            AudioDevice::setPreferredOutputDevice(device);
    };
    choose(name);
    if (!device_ || !audioRunning_) {
        if (device_)
            emit device_->deviceChanged();
        return true;
    }
    device_->stop();
    QString error;
    bool opened = device_->start(&error);
    if (!opened) {
        qCWarning(lcAudio).noquote() << QStringLiteral("cannot open the chosen device: %1").arg(error);
        reportNonFatal(error);
        choose(previous);
        QString again;
        if (!device_->start(&again)) {
            reportNonFatal(again);
            stopAudio();
        }
    }
    if (device_->isRunning())
        host_.setOutputLatency(device_->outputLatency());
    emit device_->deviceChanged();
    return opened;
}

void DeviceController::rescanDevices()
{
    if (!device_)
        return;
    QString error;
    if (device_->rescanDevices(&error))
        return;
    qCWarning(lcAudio).noquote() << QStringLiteral("audio error %1").arg(error);
    reportNonFatal(error);
    if (audioRunning_)
        stopAudio();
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
    if (!device_->postToMain(&DeviceController::reconfigureOnMainThread, &request, sizeof request))
        isReconfiguring_ = false; // the queue was full: ask again on the next callback
}

void DeviceController::reconfigureOnMainThread(const void* record, std::size_t size)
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
