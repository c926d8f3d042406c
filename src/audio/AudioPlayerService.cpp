#include "audio/AudioPlayerService.h"

#include "audio/AudioService.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "audio/PdSender.h"

AudioPlayerService& AudioPlayerService::shared()
{
    static AudioPlayerService* service = new AudioPlayerService();
    return *service;
}

void AudioPlayerService::sendSpeed(float percent) { PdSender::current().sendFloat(percent, patch::filePlayer::speed); }

void AudioPlayerService::sendPause() { PdSender::current().sendBang(patch::filePlayer::pause); }

void AudioPlayerService::sendUnpause() { PdSender::current().sendBang(patch::filePlayer::unpause); }

void AudioPlayerService::sendStop() { PdSender::current().sendBang(patch::filePlayer::stop); }

void AudioPlayerService::sendPlayhead(float percent)
{
    PdSender::current().sendFloat(percent, patch::filePlayer::playhead);
}

void AudioPlayerService::sendThroughTuner(bool on)
{
    PdSender::current().sendFloat(on ? 1.0f : 0.0f, patch::filePlayer::throughTuner);
}

bool AudioPlayerService::playFile(const QString& path, QString* error)
{
    return AudioService::sharedInstance().playAudioFile(path, error);
}

AudioPlayerService::ProgressListener::ProgressListener(std::function<void(float)> handler)
    : listener_(std::make_unique<PdFunctionListener>())
{
    listener_->onFloat = [handler = std::move(handler)](float value, const std::string& source) {
        if (source == patch::filePlayer::playbackPercent)
            handler(value);
    };
}

// The PdListener base unregisters the listener from every source as it goes.
AudioPlayerService::ProgressListener::~ProgressListener() = default;

bool AudioPlayerService::ProgressListener::add()
{
    PdDispatcher* dispatcher = AudioService::sharedInstance().dispatcher();
    if (!dispatcher)
        return false;
    dispatcher->addListener(listener_.get(), patch::filePlayer::playbackPercent);
    return true;
}

void AudioPlayerService::ProgressListener::remove()
{
    if (PdDispatcher* dispatcher = AudioService::sharedInstance().dispatcher())
        dispatcher->removeListener(listener_.get(), patch::filePlayer::playbackPercent);
}
