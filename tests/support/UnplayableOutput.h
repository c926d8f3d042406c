#pragma once

#include "platform/AudioFilePlayer.h"
#include "platform/DrivenAudioDevice.h"

#include <QString>
#include <memory>

// A preview's output with nothing to play on: every start fails with `reason`, or, while it
// waits (the stream it plays through opens again), is refused for the moment until answer(),
// which says it may start (readyToStart) and lets the next start fail with the reason.
class UnplayableOutput : public DrivenAudioDevice {
public:
    UnplayableOutput(const AudioStreamDescription& description, QString reason, bool waits)
        : DrivenAudioDevice(description, outputOnly())
        , reason_(std::move(reason))
        , waiting_(waits)
    {
    }

    bool start(QString* error) override
    {
        refusedForNow_ = waiting_;
        if (error)
            *error = waiting_ ? QStringLiteral("the output is opening") : reason_;
        return false;
    }
    bool startRefusedForNow() const override { return refusedForNow_; }
    void answer()
    {
        waiting_ = false;
        emit readyToStart();
    }

    // Players made without a factory get one of these; `made` points at the last one.
    static void installFor(const QString& reason, bool waits, UnplayableOutput** made)
    {
        AudioFilePlayer::setDefaultDeviceFactory([reason, waits, made](const AudioStreamDescription& description) {
            auto device = std::make_unique<UnplayableOutput>(description, reason, waits);
            if (made)
                *made = device.get();
            return device;
        });
    }

private:
    static AudioDeviceOptions outputOnly()
    {
        AudioDeviceOptions options;
        options.inputEnabled = false;
        return options;
    }

    QString reason_;
    bool waiting_;
    bool refusedForNow_ = false;
};
