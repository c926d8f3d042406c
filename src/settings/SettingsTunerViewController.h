#pragma once

#include "ui/SettingsBaseViewController.h"

#include <optional>

class Form;

// The tuner's settings: reference pitch, transposition, temperament and its key, the pitch
// tracking's microphone sensitivity and response speed, the display, the history length,
// the skill level and the vibrato allowance. Every row reads the settings store when the
// form is built and writes back at once, with its patch message and event. The form is
// built anew on every appearance, so returning from an option list re-reads everything
// (the custom temperament files and the notation's note names too).
class SettingsTunerViewController : public SettingsBaseViewController {
    Q_OBJECT
public:
    explicit SettingsTunerViewController(QWidget* parent = nullptr);

    void buildTuningSection(Form& form);
    void buildDisplaySection(Form& form);
    void buildSkillSections(Form& form);

    // The inverted sliders, in single precision: the slider position for a stored value
    // and the stored value for a position. A position that is not finite, or whose value
    // lies outside the integer range, gives none.
    static float micSensitivityPosition(int stored);
    static std::optional<int> micSensitivityFromPosition(double position);
    static float responseSpeedPosition(int dampening);
    static std::optional<int> dampeningFromPosition(double position);
    // Truncation toward zero, refusing what no integer holds.
    static std::optional<int> truncated(double value);

    // An emptied Concert A changed nothing: once editing ends, the row shows the pitch in force.
    void textInputDidEndEditing(FormRow* row, QLineEdit* field) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    // Set while the row is given back the pitch in force, which is no change of the musician's.
    bool showingReferenceA_ = false;
};
