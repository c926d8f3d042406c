/*
 * The first onboarding page builds its widgets from the generated interface class and copies the
 * ones it uses into the outlet pointers. When the view loads, it tints the button, starts the
 * animation and logs a page view. Each resize stretches the content and confetti layers over the
 * page. Continue logs the click and asks the shared navigator for the instrument page; ui_ is
 * owned here and deleted in the destructor.
 */
#include "app/OnboardingWelcomeViewController.h"

#include "app/OnboardingNavigator.h"
#include "app/OnboardingPictures.h"
#include "app/RaisedButton.h"
#include "model/VeltoroAnalytics.h"
#include "ui/ZoConfettiView.h"
#include "ui_OnboardingWelcomeViewController.h"

namespace {
const QString onboardingWelcomePage = QStringLiteral("Onboarding Welcome");
}

OnboardingWelcomeViewController::OnboardingWelcomeViewController(std::shared_ptr<OnboardingNavigator> navigator)
    : OnboardingPage(std::move(navigator))
    , ui_(new Ui::OnboardingWelcomeViewController)
{
    ui_->setupUi(this);
    titleLabel = ui_->titleLabel;
    subTitleLabel = ui_->subTitleLabel;
    bassImageView = ui_->bassImageView;
    confettiView = ui_->confettiView;
    continueButton = ui_->continueButton;
    // The confetti layer covers the whole page like the content, so it must let mouse events
    // through to the widgets beneath it.
    confettiView->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(continueButton, &QPushButton::clicked, this, &OnboardingWelcomeViewController::nextAction);
}

OnboardingWelcomeViewController::~OnboardingWelcomeViewController() { delete ui_; }

void OnboardingWelcomeViewController::viewDidLoad()
{
    OnboardingPictures::tintButton(continueButton);
    OnboardingPictures::playGroupAnimation(bassImageView);
    // The same page name is used for the click event in nextAction, so both events are logged
    // under one page.
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(onboardingWelcomePage));
}

void OnboardingWelcomeViewController::resizeEvent(QResizeEvent* event)
{
    OnboardingPage::resizeEvent(event);
    OnboardingPictures::fillPage(this, ui_->contentView, confettiView);
}

void OnboardingWelcomeViewController::nextAction()
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(QStringLiteral("Continue"), onboardingWelcomePage));
    navigator->navigate(OnboardingNavigator::Destination::instrument, true);
}
