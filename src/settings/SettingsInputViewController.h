#pragma once

#include "platform/AudioDevice.h"
#include "ui/SettingsBaseViewController.h"

#include <functional>
#include <optional>

class Form;

// "Audio Input & Output Settings": the devices in use for output and for the microphone,
// each opening a menu of the devices on offer, and "Output Only", which turns the
// microphone off or on. Every route change rebuilds the whole form from what the device
// layer reports then, also while the screen is hidden.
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

    std::optional<AudioPortDescription> currentPort_;
    std::optional<AudioPortDescription> currentOutputPort_;
    bool rebuildScheduled_ = false;
};
