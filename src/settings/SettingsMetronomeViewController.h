#pragma once

#include "ui/SettingsBaseViewController.h"

class Form;

// The metronome's sounds and volume, its beat flash, and the way to tempo sharing with
// other applications on the network. Sounds and volume reach the patch at once; the flash
// settings are read on the next beat. The form is built anew on every appearance, so
// coming back from a sound list or the tempo-session screen shows the current state.
class SettingsMetronomeViewController : public SettingsBaseViewController {
    Q_OBJECT
public:
    explicit SettingsMetronomeViewController(QWidget* parent = nullptr);

    void buildMetronomeForm(Form& form);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void buildAudioSection(Form& form);
    void buildFlashSection(Form& form);
    void buildSyncSection(Form& form);
    void showTempoSessionSettings();
};
