#pragma once

#include "ui/SettingsBaseViewController.h"

class Form;

// Recording: whether the recorder adds reverb to what it records and how much, and
// whether a finished recording gets a practice score and note statistics. The form only
// writes the settings store; the reverb settings reach the recorder's filter through
// their own change handlers. Built once, when the screen loads.
class SettingsSessionsViewController : public SettingsBaseViewController {
    Q_OBJECT
public:
    explicit SettingsSessionsViewController(QWidget* parent = nullptr);

    void buildForm(Form& form);
    // The level's event value: the level times 100 in single precision, cut toward zero.
    static int reverbLevelEventValue(double level);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
};
