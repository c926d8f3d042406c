#include "app/AudioDeviceLossAlert.h"

#include "audio/AudioService.h"

#include <utility>

AudioDeviceLossAlert::AudioDeviceLossAlert(AudioService& audio, std::function<bool()> toldByRecorder)
    : toldByRecorder_(std::move(toldByRecorder))
{
    // Queued: a recording the loss ends has been ended (and told of) by then.
    connection_ = QObject::connect(
        &audio, &AudioService::deviceLost, &audio,
        [this](bool willRetry) {
            lossTold_ = true;
            if (toldByRecorder_ && toldByRecorder_())
                return;
            AlertPresenter::current().present(alert(willRetry));
        },
        Qt::QueuedConnection);
    // Queued as the loss is, so the return never comes before it.
    returnConnection_ = QObject::connect(
        &audio, &AudioService::deviceReturned, &audio,
        [this] {
            if (std::exchange(lossTold_, false))
                AlertPresenter::current().present(returnNotice());
        },
        Qt::QueuedConnection);
}

AudioDeviceLossAlert::~AudioDeviceLossAlert()
{
    QObject::disconnect(connection_);
    QObject::disconnect(returnConnection_);
}

Alert AudioDeviceLossAlert::returnNotice()
{
    return Alert::notice(QStringLiteral("Audio Device Back"),
        QStringLiteral("The audio device runs again: the tuner hears you, and tones and the metronome sound."));
}

Alert AudioDeviceLossAlert::alert(bool willRetry)
{
    Alert alert;
    alert.title = QStringLiteral("Audio Device Stopped");
    alert.message = willRetry
        ? QStringLiteral("The audio device stopped. The tuner, tones and metronome go on as soon as it is back.")
        : QStringLiteral("The audio device stopped, and Veltoro cannot reconnect to it while it runs. Quit and start "
                         "Veltoro again once the device is back.");
    alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    return alert;
}
