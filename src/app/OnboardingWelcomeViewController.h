#pragma once

#include "app/OnboardingPage.h"

#include <QLabel>
#include <QPointer>

class RaisedButton;
class ZoConfettiView;

namespace Ui {
class OnboardingWelcomeViewController;
}

// The first onboarding page: a greeting over the animated picture; "Continue" goes on to
// the instrument. Content from the interface file OnboardingWelcomeViewController.ui.
class OnboardingWelcomeViewController : public OnboardingPage {
    Q_OBJECT
public:
    explicit OnboardingWelcomeViewController(std::shared_ptr<OnboardingNavigator> navigator);
    ~OnboardingWelcomeViewController() override;

    // Outlets of the interface file.
    QPointer<QLabel> titleLabel;
    QPointer<QLabel> subTitleLabel;
    QPointer<QLabel> bassImageView;
    QPointer<ZoConfettiView> confettiView;
    QPointer<RaisedButton> continueButton;

    // "Continue".
    void nextAction();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::OnboardingWelcomeViewController* ui_;
};
