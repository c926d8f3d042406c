#pragma once

#include "app/OnboardingPage.h"

#include <QLabel>
#include <QPointer>

class RaisedButton;
class ZoConfettiView;

namespace Ui {
class OnboardingCompleteViewController;
}

// The last onboarding page: the animated picture under falling confetti, which fades in
// a second after the page loads; "Let's Go" ends onboarding. Content from the interface
// file OnboardingCompleteViewController.ui.
class OnboardingCompleteViewController : public OnboardingPage {
    Q_OBJECT
public:
    explicit OnboardingCompleteViewController(std::shared_ptr<OnboardingNavigator> navigator);
    ~OnboardingCompleteViewController() override;

    // Outlets of the interface file.
    QPointer<QLabel> titleLabel;
    QPointer<QLabel> subTitleLabel;
    QPointer<QLabel> bassImageView;
    QPointer<ZoConfettiView> confettiView;
    QPointer<RaisedButton> letsGoButton;

    // "Let's Go".
    void nextAction();

    static constexpr int confettiDelayMilliseconds = 1000;
    static constexpr int confettiFadeMilliseconds = 1000;
    static constexpr float confettiIntensity = 0.8f;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::OnboardingCompleteViewController* ui_;
};
