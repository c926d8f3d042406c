#include "app/AudioDeviceLossAlert.h"

#include "audio/AudioService.h"
#include "platform/gui/AlertController.h"

#include <utility>

namespace {

const QString lossTitle = QStringLiteral("Audio Device Stopped");
const QString returnTitle = QStringLiteral("Audio Device Back");

// The window's presenter, which can tell what it holds and take an alert back; none while
// alerts go elsewhere (the log, a test's list).
AlertControllerPresenter* windowAlerts() { return dynamic_cast<AlertControllerPresenter*>(&AlertPresenter::current()); }

auto titled(const QString& title)
{
    return [title](const Alert& alert) { return alert.title == title; };
}

// Presents the alert unless the same one is still up or waits its turn.
void tellOnce(const Alert& told)
{
    AlertControllerPresenter* window = windowAlerts();
    if (window && window->holds([&told](const Alert& alert) {
            return alert.title == told.title && alert.message == told.message;
        }))
        return;
    AlertPresenter::current().present(told);
}

} // namespace

AudioDeviceLossAlert::AudioDeviceLossAlert(AudioService& audio, std::function<bool()> toldByRecorder)
    : audio_(audio)
    , toldByRecorder_(std::move(toldByRecorder))
{
    // Queued: a recording the loss ends has been ended (and told of) by then.
    connection_ = QObject::connect(
        &audio, &AudioService::deviceLost, &audio, [this](bool willRetry) { lost(willRetry); }, Qt::QueuedConnection);
    // Queued as the loss is, so the return never comes before it.
    returnConnection_ = QObject::connect(
        &audio, &AudioService::deviceReturned, &audio, [this] { returned(); }, Qt::QueuedConnection);
}

AudioDeviceLossAlert::~AudioDeviceLossAlert()
{
    QObject::disconnect(connection_);
    QObject::disconnect(returnConnection_);
}

void AudioDeviceLossAlert::lost(bool willRetry)
{
    lossTold_ = true;
    // The notice of an earlier return is no longer true.
    if (AlertControllerPresenter* window = windowAlerts())
        window->withdraw(titled(returnTitle));
    if (toldByRecorder_ && toldByRecorder_())
        return;
    // A loss that cannot be tried again, or of another cause, replaces the word there was.
    const Alert told = alert(willRetry, audio_.snapshot().deviceLossReason);
    if (AlertControllerPresenter* window = windowAlerts())
        window->withdraw([message = told.message](
                             const Alert& alert) { return alert.title == lossTitle && alert.message != message; });
    tellOnce(told);
}

void AudioDeviceLossAlert::returned()
{
    if (!std::exchange(lossTold_, false))
        return;
    // The device runs again: its loss alert, answered or not, is no longer true.
    if (AlertControllerPresenter* window = windowAlerts())
        window->withdraw(titled(lossTitle));
    tellOnce(returnNotice());
}

Alert AudioDeviceLossAlert::returnNotice()
{
    return Alert::notice(returnTitle,
        QStringLiteral("The audio device runs again: the tuner hears you, and tones and the metronome sound."));
}

Alert AudioDeviceLossAlert::alert(bool willRetry, const QString& reason)
{
    Alert alert;
    alert.title = lossTitle;
    const QString stopped = reason.isEmpty() ? QStringLiteral("The audio device stopped")
                                             : QStringLiteral("The audio device stopped (%1)").arg(reason);
    alert.message = willRetry
        ? QStringLiteral("%1. The tuner, tones and metronome go on as soon as it is back.").arg(stopped)
        : QStringLiteral("%1, and Veltoro cannot reconnect to it while it runs. Quit and start Veltoro again once "
                         "the device is back.")
              .arg(stopped);
    alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    return alert;
}
