#pragma once

#include "platform/AudioDevice.h"
#include "platform/AudioPorts.h"
#include "ui/SettingsBaseViewController.h"

#include <functional>
#include <optional>

class Form;

// "Audio Input & Output Settings": the devices in use for output and for the microphone,
// each opening a menu of the devices on offer, "Output Only", which turns the microphone
// off or on, and the ports of the sound server's default input and output devices
// ("Microphone", "Audio Output Data Sources"), one check row each. Every route change and
// every change of the ports rebuilds the whole form from what the device layer and the
// sound server report then, also while the screen is hidden.
//
// A device chosen in a menu that cannot run with the other side's device is named in an
// alert with the reason and stays shown on its row, so the musician can change the other
// side; choosing there tries the two together.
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
    // The sound server's input device whose ports the "Microphone" section lists: found by a
    // build with input on, kept from an earlier build otherwise.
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
    void rebuild();
    void addPortSection(
        Form& form, const QString& header, AudioPorts::Direction direction, const AudioPortDevice& device);

    std::optional<AudioPortDescription> currentPort_;
    std::optional<AudioPortDescription> currentOutputPort_;
    std::optional<AudioPortDevice> currentMicrophone_;
    bool rebuildScheduled_ = false;
};
