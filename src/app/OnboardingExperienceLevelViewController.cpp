/*
 * Builds the skill-level page from its interface file and wires each level button to its own
 * action. On load it tints the buttons, sets the title from the stored transposition and starts
 * the buttons' entrance. Every action goes through choose(), which logs the click, writes the
 * level's tuning width and dampening into the shared settings, and moves the navigator to the last
 * page.
 */
#include "app/OnboardingExperienceLevelViewController.h"

#include "app/OnboardingEntrance.h"
#include "app/OnboardingNavigator.h"
#include "app/RaisedButton.h"
#include "model/Instruments.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/ThemeManager.h"
#include "ui_OnboardingExperienceLevelViewController.h"

namespace {
const QString onboardingExperienceLevelPage = QStringLiteral("Onboarding Experience");
const QString question = QStringLiteral("What's your skill level?");
} // namespace

OnboardingExperienceLevelViewController::OnboardingExperienceLevelViewController(
    std::shared_ptr<OnboardingNavigator> navigator)
    : OnboardingPage(std::move(navigator))
    , ui_(new Ui::OnboardingExperienceLevelViewController)
{
    ui_->setupUi(this);
    titleLabel = ui_->titleLabel;
    subTitleLabel = ui_->subTitleLabel;
    beginnerButton = ui_->beginnerButton;
    intermediateButton = ui_->intermediateButton;
    advancedButton = ui_->advancedButton;
    buttonStackView = ui_->buttonStackView;
    connect(beginnerButton, &QPushButton::clicked, this, &OnboardingExperienceLevelViewController::beginnerAction);
    connect(
        intermediateButton, &QPushButton::clicked, this, &OnboardingExperienceLevelViewController::intermediateAction);
    connect(advancedButton, &QPushButton::clicked, this, &OnboardingExperienceLevelViewController::advancedAction);
}

OnboardingExperienceLevelViewController::~OnboardingExperienceLevelViewController() { delete ui_; }

QString OnboardingExperienceLevelViewController::titleFor(const Instrument& transposition)
{
    // Concert pitch or an unnamed instrument gets the bare question. An instrument named Cello
    // gives "I ❤ the cello." on one line and the question on the next.
    if (transposition == Instruments(Instruments::ConcertInstrument).instrument() || transposition.name.isEmpty())
        return question;
    return QStringLiteral("I \u2764 the ") + transposition.name.toLower() + QStringLiteral(".\n") + question;
}

void OnboardingExperienceLevelViewController::viewDidLoad()
{
    const QColor tint = ThemeManager::shared().color(QStringLiteral("Global.tintColor")).value_or(QColor());
    // All three buttons get the same tint, which is an invalid colour when the theme gives none.
    for (RaisedButton* button : { beginnerButton.data(), intermediateButton.data(), advancedButton.data() })
        button->setBackgroundColor(tint);
    titleLabel->setText(titleFor(Settings::shared().transposition.value()));
    // The entrance is parented to the button stack, so it is deleted with the stack, and the
    // entrance_ QPointer then reads null.
    entrance_ = new OnboardingEntrance(buttonStackView);
    entrance_->start(transitionScheduler());
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(onboardingExperienceLevelPage));
}

void OnboardingExperienceLevelViewController::beginnerAction() { choose(beginner); }
void OnboardingExperienceLevelViewController::intermediateAction() { choose(intermediate); }
void OnboardingExperienceLevelViewController::advancedAction() { choose(advanced); }

void OnboardingExperienceLevelViewController::choose(const Level& level)
{
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(QString::fromLatin1(level.name), onboardingExperienceLevelPage));
    Settings& settings = Settings::shared();
    settings.tuningWidth.setValue(level.tuningWidth);
    // The voice overrides the level's dampening. Beginner with the voice stores width 10 and
    // dampening 750; Beginner with any other instrument stores width 10 and dampening 400.
    const bool voice = settings.transposition.value() == Instruments(Instruments::Voice).instrument();
    // Sets it, sends it to the patch and stores it.
    settings.assignTuningDampening(voice ? voiceDampening : level.tuningDampening);
    navigator->navigate(OnboardingNavigator::Destination::complete, true);
}
