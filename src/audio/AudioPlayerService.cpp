/*
 * Relays the popup player's commands to the patch's file player through AudioService's FilePlayer,
 * and relays the patch's progress back through a listener on the Pd dispatcher. The service is a
 * singleton whose constructor forwards FilePlayer::failed as playFailed. The through-tuner state
 * has two parts: throughTuner_ is what the player asked for last and held_ is whether a take
 * overrides it. Only their combination reaches the patch.
 */
#include "audio/AudioPlayerService.h"

#include "audio/AudioService.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"

namespace {
FilePlayer& sharedFilePlayer() { return AudioService::sharedInstance().filePlayer(); }
} // namespace

AudioPlayerService& AudioPlayerService::shared()
{
    // Allocated once and never deleted, so the returned reference stays valid for the rest of the
    // process.
    static AudioPlayerService* service = new AudioPlayerService();
    return *service;
}

AudioPlayerService::AudioPlayerService()
{
    connect(&sharedFilePlayer(), &FilePlayer::failed, this, &AudioPlayerService::playFailed);
}

void AudioPlayerService::sendSpeed(float percent) { sharedFilePlayer().sendFloat(percent, patch::filePlayer::speed); }

void AudioPlayerService::sendPause() { sharedFilePlayer().sendBang(patch::filePlayer::pause); }

void AudioPlayerService::sendUnpause() { sharedFilePlayer().sendBang(patch::filePlayer::unpause); }

void AudioPlayerService::sendStop() { sharedFilePlayer().sendBang(patch::filePlayer::stop); }

void AudioPlayerService::sendPlayhead(float percent)
{
    sharedFilePlayer().sendFloat(percent, patch::filePlayer::playhead);
}

void AudioPlayerService::sendThroughTuner(bool on)
{
    throughTuner_ = on;
    // While held, only "off" is sent; the request is kept and applied when the hold ends.
    sendThroughTunerNow(on && !held_);
}

void AudioPlayerService::setThroughTunerHeld(bool held)
{
    // A repeated value sends nothing and emits no signal.
    if (held == held_)
        return;
    held_ = held;
    if (held)
        sendThroughTunerNow(false);
    else if (throughTuner_)
        sendThroughTunerNow(*throughTuner_);
    emit throughTunerHeldChanged(held);
}

void AudioPlayerService::sendThroughTunerNow(bool on)
{
    sharedFilePlayer().sendFloat(on ? 1.0f : 0.0f, patch::filePlayer::throughTuner);
}

uint64_t AudioPlayerService::playFile(const QString& path)
{
    return AudioService::sharedInstance().playAudioFile(path);
}

AudioPlayerService::ProgressListener::ProgressListener(std::function<void(float)> handler)
    : listener_(std::make_unique<PdFunctionListener>())
{
    // The listener may hear floats from any source it is registered to, so only playbackPercent
    // values reach the handler.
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
    // There is no dispatcher until AudioService::setupPd has installed one.
    if (!dispatcher)
        return false;
    dispatcher->addListener(listener_.get(), patch::filePlayer::playbackPercent);
    return true;
}

void AudioPlayerService::ProgressListener::remove()
{
    // Without a dispatcher there is nothing registered, so this does nothing.
    if (PdDispatcher* dispatcher = AudioService::sharedInstance().dispatcher())
        dispatcher->removeListener(listener_.get(), patch::filePlayer::playbackPercent);
}
