/*
 * Runs the last onboarding page, which celebrates the finished onboarding and hands control back
 * to the navigator. The constructor builds the page from its form and wires the button.
 * viewDidLoad logs the page view, starts the picture's animation and starts the confetti while it
 * is still invisible, then fades it in after a pause. The button's nextAction logs the click and
 * asks the shared navigator to finish onboarding.
 */
#include "app/OnboardingCompleteViewController.h"

#include "app/OnboardingNavigator.h"
#include "app/OnboardingPictures.h"
#include "app/RaisedButton.h"
#include "model/VeltoroAnalytics.h"
#include "platform/Resources.h"
#include "platform/gui/ColorUtilities.h"
#include "platform/gui/ScheduledAnimation.h"
#include "ui/ViewAlpha.h"
#include "ui/ZoConfettiView.h"
#include "ui_OnboardingCompleteViewController.h"

#include <QImage>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

namespace {
const QString onboardingCompletePage = QStringLiteral("Onboarding Complete");
}

OnboardingCompleteViewController::OnboardingCompleteViewController(std::shared_ptr<OnboardingNavigator> navigator)
    : OnboardingPage(std::move(navigator))
    , ui_(new Ui::OnboardingCompleteViewController)
{
    ui_->setupUi(this);
    titleLabel = ui_->titleLabel;
    subTitleLabel = ui_->subTitleLabel;
    bassImageView = ui_->bassImageView;
    confettiView = ui_->confettiView;
    letsGoButton = ui_->letsGoButton;
    // Clicks pass through the confetti layer, so it never takes them from the page's other
    // widgets.
    confettiView->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(letsGoButton, &QPushButton::clicked, this, &OnboardingCompleteViewController::nextAction);
}

OnboardingCompleteViewController::~OnboardingCompleteViewController() { delete ui_; }

void OnboardingCompleteViewController::viewDidLoad()
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(onboardingCompletePage));
    OnboardingPictures::tintButton(letsGoButton);
    OnboardingPictures::playGroupAnimation(bassImageView);

    // The confetti starts emitting while fully transparent; the animation group below reveals it
    // later.
    ViewAlpha::set(confettiView, 0.0);
    confettiView->colors.clear();
    // A hex string that colorFromHex cannot read is skipped, so the list may end up with fewer
    // than three colours.
    for (const char* hex : { "21CE98", "E01078", "1C0C47" })
        if (const auto color = colorFromHex(QString::fromLatin1(hex)))
            confettiView->colors.append(*color);
    const QImage picture(Resources::path(QStringLiteral("images/confetti.png")));
    confettiView->type = ZoConfettiView::ConfettiType::withImage(picture);
    confettiView->intensity = confettiIntensity;
    confettiView->start();

    // Parented to the confetti view, so the group is destroyed with it; DeleteWhenStopped also
    // frees it once it finishes.
    auto* group = new QSequentialAnimationGroup(confettiView);
    group->addPause(confettiDelayMilliseconds);
    auto* fade = new QVariantAnimation(group);
    // Starts from the current opacity, which is 0 because of the line above.
    fade->setStartValue(ViewAlpha::get(confettiView));
    fade->setEndValue(1.0);
    fade->setDuration(confettiFadeMilliseconds);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade, &QVariantAnimation::valueChanged, confettiView,
        [view = confettiView](const QVariant& value) { ViewAlpha::set(view, value.toReal()); });
    group->addAnimation(fade);
    startAnimation(group, transitionScheduler(), QAbstractAnimation::DeleteWhenStopped);
}

void OnboardingCompleteViewController::resizeEvent(QResizeEvent* event)
{
    OnboardingPage::resizeEvent(event);
    OnboardingPictures::fillPage(this, ui_->contentView, confettiView);
}

void OnboardingCompleteViewController::nextAction()
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(QStringLiteral("Let's Go"), onboardingCompletePage));
    // The delegate may replace the whole onboarding, this page included.
    const auto keep = navigator;
    // The local copy of the shared pointer keeps the navigator alive through navigate, even if
    // this page and its navigator member are destroyed during the call.
    keep->navigate(OnboardingNavigator::Destination::completed, true);
}
