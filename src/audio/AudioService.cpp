#include "audio/AudioService.h"

#include "audio/TempoSession.h"
#include "platform/Log.h"

AudioService& AudioService::sharedInstance()
{
    static AudioService* service = new AudioService; // lives as long as the process
    return *service;
}

AudioService::AudioService()
{
    // The check runs after the route change has been handled, not inside it.
    connect(
        &controller_, &DeviceController::routeChanged, this, &AudioService::handleLowSampleRate, Qt::QueuedConnection);
    connect(&controller_, &DeviceController::deviceLost, this, &AudioService::deviceLost);
    connect(&controller_, &DeviceController::deviceReturned, this, &AudioService::deviceReturned);
    connect(&controller_, &DeviceController::microphoneStateChanged, this, &AudioService::microphoneStateChanged);
}

AudioService::~AudioService() = default;

void AudioService::setTempoSession(std::unique_ptr<TempoSession> session)
{
    host_.setTempoSession(std::move(session), controller_.isAudioRunning());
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

void AudioService::analyzeAudioFile(const QString& path)
{
    if (AudioDevice* device = controller_.device())
        device->stop();
    if (host_.inChannels() != 1 || host_.outChannels() != 1) {
        qCWarning(lcAudio) << "cannot analyze: the patch does not run mono";
        return;
    }
    FilePlayer::analyze(path, host_.samplerate());
}
