#pragma once

#include "ui/SettingsBaseViewController.h"

class Form;

// The tone generator's sound: its waveform, its volume and whether played notes are
// rounded to the nearest octave. Each change takes effect at once. The form is built once,
// when the screen loads; later appearances only refresh its cells.
class SettingsToneGeneratorViewController : public SettingsBaseViewController {
    Q_OBJECT
public:
    explicit SettingsToneGeneratorViewController(QWidget* parent = nullptr);

    void buildToneGeneratorSection(Form& form);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
};
