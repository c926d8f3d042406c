#pragma once

#include "platform/AudioDevice.h"
#include "platform/AudioPorts.h"
#include "ui/SettingsBaseViewController.h"

#include <functional>
#include <optional>

class Form;

// "Audio Input & Output Settings": the devices in use for output and for the microphone,
// each opening a menu of the devices on offer (also while no stream runs, and with no output
// found: "None"), "Output Only", which turns the microphone
// off or on, and the sound server's ports of the two devices in use ("Microphone", "Audio
// Output Data Sources"), one check row each; a device the server does not drive shows
// none. Every route change and every change of the ports rebuilds the whole form from what
// the device layer (the audio service's snapshot) and the sound server report then, also
// while the screen is hidden. The device requests go to the audio service's control
// thread; their outcomes come back as its signals, and are told then.
//
// The rows and the menus' checks show the devices in use. A device chosen in a menu that
// cannot run with the other side's device is named in an alert with the reason; it waits
// for a choice on the other side, which tries the two together, and the alert after that
// choice says what runs then. The microphone list offers the microphones that can run with
// the output in use; while the musician has input on but no microphone would open, the
// microphone row reads "Unavailable" and its list stays open to choose one.
class SettingsInputViewController : public SettingsBaseViewController {
    Q_OBJECT
public:
    explicit SettingsInputViewController(QWidget* parent = nullptr);

    // The route changed; schedules a rebuild.
    void routeChanged();
    // Rebuilds the form on the next turn of the event loop (never inside a row's handler).
    void handleRouteChange();
    // Fills an empty form with the screen's sections, noting the ports on the way.
    void buildForm(Form& form);

    // The microphone found by a build with input on; kept from an earlier build otherwise.
    const std::optional<AudioPortDescription>& currentPortDescription() const { return currentPort_; }
    // The output found by the last build (none when there was no output).
    const std::optional<AudioPortDescription>& currentOutputPortDescription() const { return currentOutputPort_; }
    // The sound server's input device whose ports the "Microphone" section lists: the one
    // behind the microphone in use, found by a build with input on; kept from an earlier
    // build while the server does not show it (gone a moment, or no microphone in use),
    // unless the microphone in use changed or has no device of the server behind it.
    const std::optional<AudioPortDevice>& currentMicrophoneDevice() const { return currentMicrophone_; }

    // Whether a recording runs (the recorder's state unless set): the device menus are
    // locked meanwhile, so a take is not cut by a device switch.
    static void setRecordingProbe(std::function<bool()> probe);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void outputOnlyChanged(bool outputOnly);
    // The outcome of the microphone switched on by "Output Only".
    void inputEnableFinished(quint64 request, bool enabled, const QString& failure);
    void rebuild();
    void addPortSection(
        Form& form, const QString& header, AudioPorts::Direction direction, const AudioPortDevice& device);

    std::optional<AudioPortDescription> currentPort_;
    std::optional<AudioPortDescription> currentOutputPort_;
    std::optional<AudioPortDevice> currentMicrophone_;
    QString microphoneStream_; // the stream's microphone when currentMicrophone_ was found
    bool rebuildScheduled_ = false;
    std::optional<quint64> inputRequest_; // the microphone switched on, until its outcome comes
};
