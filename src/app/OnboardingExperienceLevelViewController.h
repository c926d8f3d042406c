#pragma once

#include "app/OnboardingEntrance.h"
#include "app/OnboardingPage.h"
#include "model/Instrument.h"

#include <QLabel>
#include <QPointer>

class RaisedButton;

namespace Ui {
class OnboardingExperienceLevelViewController;
}

// The onboarding page that asks for the skill level. The title names the chosen
// instrument (read once, when the page loads); the three level buttons rise into place.
// A level sets the tuner's in-tune width and its dampening (the voice has a dampening of
// its own). Content from the interface file OnboardingExperienceLevelViewController.ui.
class OnboardingExperienceLevelViewController : public OnboardingPage {
    Q_OBJECT
public:
    // One skill level: its button's name, the in-tune width and the dampening.
    struct Level {
        const char* name;
        int tuningWidth;
        int tuningDampening;
    };
    static constexpr Level beginner { "Beginner", 10, 400 };
    static constexpr Level intermediate { "Intermediate", 6, 350 };
    static constexpr Level advanced { "Advanced", 2, 300 };
    static constexpr int voiceDampening = 750;

    explicit OnboardingExperienceLevelViewController(std::shared_ptr<OnboardingNavigator> navigator);
    ~OnboardingExperienceLevelViewController() override;

    // Outlets of the interface file.
    QPointer<QLabel> titleLabel;
    QPointer<QLabel> subTitleLabel;
    QPointer<RaisedButton> beginnerButton;
    QPointer<RaisedButton> intermediateButton;
    QPointer<RaisedButton> advancedButton;
    QPointer<QWidget> buttonStackView;

    void beginnerAction();
    void intermediateAction();
    void advancedAction();

    // The title for a transposition.
    static QString titleFor(const Instrument& transposition);

    // The buttons' entrance (null before the view loads).
    OnboardingEntrance* entrance() const { return entrance_; }

protected:
    void viewDidLoad() override;

private:
    void choose(const Level& level);

    Ui::OnboardingExperienceLevelViewController* ui_;
    QPointer<OnboardingEntrance> entrance_;
};
