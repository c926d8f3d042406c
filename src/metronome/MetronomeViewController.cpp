/*
 * The metronome screen: it takes its widgets from the generated interface, keeps the tempo, beats
 * and subdivision steppers, the tempo marking labels and the tempo strip in step with the shared
 * Settings, and passes the user's changes to the audio patch through MetronomeManager. Values go
 * through Settings::assign, and tempo changes also go through sendTempo. Reports from the patch
 * (downbeat, tempo, state) come to listeners registered in setupControls. receiveFloat queues them
 * onto the screen, where a downbeat also flashes backgrounds through scheduler_. The constructor
 * resolves and wires the widgets, and viewDidLoad then sets up theme, steppers, flash binding and
 * the long press on the tap button.
 */
#include "metronome/MetronomeViewController.h"

#include "audio/AudioService.h"
#include "audio/MetronomeManager.h"
#include "audio/PatchMessages.h"
#include "audio/PdNumbers.h"
#include "metronome/SubdivisionView.h"
#include "metronome/TempoEnterViewController.h"
#include "metronome/TemposCollectionView.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/AlertPresenter.h"
#include "platform/Log.h"
#include "platform/gui/ColorUtilities.h"
#include "platform/gui/FormCardScreen.h"
#include "platform/gui/LongPressRecognizer.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "ui/Banners.h"
#include "ui/FittingLabel.h"
#include "ui/MiniControlPlusMinusView.h"
#include "ui/PlayPauseButton.h"
#include "ui/StepperButton.h"
#include "ui/ViewAlpha.h"
#include "ui/ViewBackground.h"
#include "ui_MetronomeViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace {

// The page name attached to every analytics event from this screen.
const QString pageName = QStringLiteral("Metronome");
// A flash lasts 100 ms, in the themed colour lightened by 0.15. dimmedAlpha is the opacity of a
// toggle button that is off.
constexpr auto flashDuration = std::chrono::milliseconds(100);
constexpr double flashLightening = 0.15;
constexpr double dimmedAlpha = 0.2;
// The lowest tempo the network tempo session follows.
constexpr int lowestLinkTempo = 20;
constexpr int tempoCardHeight = 260;
constexpr int tempoCardRadius = 12;
constexpr int cardMaximumWidth = 400;
constexpr int cardMargins = 16;

// A function-local static, so one factory is shared by every instance. It stays empty until
// setSettingsForm, and while empty the settings button is disabled.
MetronomeViewController::FormFactory& settingsForm()
{
    static MetronomeViewController::FormFactory factory;
    return factory;
}

void logButton(const QString& name) { VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(name, pageName)); }

// Stops the process when the generated interface lacks a widget, so later code can use the
// pointers without checks.
template <typename T> T* outlet(T* view)
{
    // A view missing from the interface file is a fault of the resources.
    if (!view)
        std::abort();
    return view;
}

} // namespace

// scheduler_ is the main scheduler until setScheduler replaces it.
MetronomeViewController::MetronomeViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::MetronomeViewController)
    , scheduler_(&Scheduler::main())
{
    ui_->setupUi(this);
    beatValueLabel = outlet(ui_->beatValueLabel);
    topControlsView = outlet(ui_->topControlsView);
    tempoMarkingLabel = outlet(ui_->tempoMarkingLabel);
    tempoMarkingDescriptionLabel = outlet(ui_->tempoMarkingDescriptionLabel);
    tempoMarkingView = outlet(ui_->tempoMarkingView);
    tempoControlView = outlet(ui_->tempoControlView);
    beatsPerMeasureControlView = outlet(ui_->beatsPerMeasureControlView);
    subdivisionPerMeasureControlView = outlet(ui_->subdivisionPerMeasureControlView);
    subdivisionView = outlet(ui_->subdivisionView);
    metronomeButton = outlet(ui_->metronomeButton);
    temposCollectionView = outlet(ui_->temposCollectionView);
    centerView = outlet(ui_->centerView);
    previousTempoButton = outlet(ui_->previousTempoButton);
    nextTempoButton = outlet(ui_->nextTempoButton);
    settingsButton = outlet(ui_->settingsButton);
    accentButton = outlet(ui_->accentButton);
    tempoTapButton = outlet(ui_->tempoTapButton);
    flashButton = outlet(ui_->flashButton);

    // The actions, as the interface file wires them.
    connect(metronomeButton, &QAbstractButton::clicked, this, [this] { playPauseButton(metronomeButton); });
    connect(tempoTapButton, &QPushButton::clicked, this, [this] { tempoTapAction(tempoTapButton); });
    connect(nextTempoButton, &QToolButton::clicked, this, [this] { nextTempoMarkingAction(nextTempoButton); });
    connect(
        previousTempoButton, &QToolButton::clicked, this, [this] { previousTempoMarkingAction(previousTempoButton); });
    connect(accentButton, &QToolButton::clicked, this, [this] { accentButtonAction(accentButton); });
    connect(flashButton, &QToolButton::clicked, this, [this] { flashButtonAction(flashButton); });
    connect(settingsButton, &QToolButton::clicked, this, [this] { settingsAction(settingsButton); });
    connect(subdivisionPerMeasureControlView, &MiniControlPlusMinusView::valueChanged, this,
        [this] { subdivisionChangedAction(subdivisionPerMeasureControlView); });
    // Checked again in viewWillAppear, since the factory may be set after the screen is built.
    settingsButton->setEnabled(bool(settingsForm()));
}

MetronomeViewController::~MetronomeViewController()
{
    // The pending flash reset is cancelled before the views go away, and the bag ends the Settings
    // subscription.
    flashEnd_.dispose();
    disposeBag.disposeAll();
    delete ui_;
}

// Applies to the steppers and to later flashes. The long-press recogniser copies *scheduler_ when
// viewDidLoad makes it, so a call after that does not reach it.
void MetronomeViewController::setScheduler(Scheduler& scheduler)
{
    scheduler_ = &scheduler;
    for (MiniControlPlusMinusView* stepper :
        { tempoControlView, beatsPerMeasureControlView, subdivisionPerMeasureControlView })
        stepper->setScheduler(scheduler);
}

void MetronomeViewController::setSettingsForm(FormFactory factory) { settingsForm() = std::move(factory); }

void MetronomeViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    beatValueLabel->minimumScaleFactor = 0.1;
    beatValueLabel->adjustsFontSizeToFitWidth = true;
    beatValueLabel->setWordWrap(false);
    applyTheme();
    // Comes before setupControls. Since the tempo equals the stored one, updateTempo raises no
    // Link alert and stores the same value.
    updateTempo(Settings::shared().tempo);
    setupControls();
    bindFlashSetting();
    ViewAlpha::set(accentButton, Settings::shared().bAccentBeatOne ? 1.0 : dimmedAlpha);
    // Holding the tap button opens the tempo entry card, while a tap sends a tempo tap.
    longPress_ = new LongPressRecognizer(tempoTapButton, *scheduler_);
    connect(longPress_, &LongPressRecognizer::began, this, [this] { enterTempoActionWithSender(longPress_); });
}

void MetronomeViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Drawn without animation, matching the state the manager holds now.
    metronomeButton->setPaused(MetronomeManager::shared().state() == MetronomeState::off, false);
    settingsButton->setEnabled(bool(settingsForm()));
    // Restoring the default settings while another tab shows changes the tempo and the
    // accent without a word to this screen (the tempo is not even sent, so no report
    // follows): show what is stored.
    const Settings& settings = Settings::shared();
    if (tempoControlView->currentValue() != settings.tempo)
        updateTempo(settings.tempo);
    ViewAlpha::set(accentButton, settings.bAccentBeatOne ? 1.0 : dimmedAlpha);
}

void MetronomeViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(pageName));
}

void MetronomeViewController::setupControls()
{
    const Settings& settings = Settings::shared();
    struct Stepper {
        MiniControlPlusMinusView* view;
        const char* caption;
        int min;
        int max;
        int value;
    };
    const Stepper steppers[] = {
        { tempoControlView, "Tempo", MetronomeManager::minimumTempo, MetronomeManager::maximumTempo, settings.tempo },
        { beatsPerMeasureControlView, "Beats", 1, 16, settings.beatsPerMeasure },
        { subdivisionPerMeasureControlView, "Subdivision", 1, 8, settings.subdivision },
    };
    for (const Stepper& stepper : steppers) {
        stepper.view->setDelegate(this);
        stepper.view->textLabel->setText(QString::fromLatin1(stepper.caption).toUpper());
        stepper.view->min = stepper.min;
        stepper.view->max = stepper.max;
        stepper.view->setCurrentValue(stepper.value);
        // Three abreast on a phone: room for "400" and no more.
        stepper.view->valueLabel->setMinimumWidth(44);
    }

    subdivisionView->subdivisionCount = subdivisionPerMeasureControlView->currentValue();
    subdivisionView->updateSubdivisions();
    subdivisionView->setPdIn(QString::fromLatin1(patch::metronome::subdivisionFromPatch));
    subdivisionView->pdOut = QStringLiteral("-subdivisionState");

    // For the rest of the process (the screen is never released).
    for (const char* source :
        { patch::metronome::downbeat, patch::metronome::tempoFromPatch, patch::metronome::metronomeState }) {
        MetronomeManager::shared().listen(
            source, this, [this](float value, const std::string& from) { receiveFloat(value, from); });
    }
}

void MetronomeViewController::applyTheme()
{
    const QString background = QStringLiteral("Global.backgroundColor");
    const QString text = QStringLiteral("Global.textColor");
    const QString secondaryText = QStringLiteral("Global.secondaryTextColor");
    for (QWidget* view :
        { static_cast<QWidget*>(this), centerView, tempoMarkingView, static_cast<QWidget*>(temposCollectionView) })
        ThemeBinding::backgroundColor(view, background);
    for (QLabel* label : { static_cast<QLabel*>(beatValueLabel), tempoMarkingLabel, tempoMarkingDescriptionLabel })
        ThemeBinding::textColor(label, text);
    for (QToolButton* button : { previousTempoButton, nextTempoButton, settingsButton, accentButton, flashButton })
        ThemeBinding::tintColor(button, text);
    for (MiniControlPlusMinusView* stepper :
        { tempoControlView, beatsPerMeasureControlView, subdivisionPerMeasureControlView }) {
        ThemeBinding::textColor(stepper->valueLabel, text);
        ThemeBinding::textColor(stepper->textLabel, secondaryText);
        ThemeBinding::paletteRole(stepper->minusBtn, QPalette::ButtonText, text);
        ThemeBinding::paletteRole(stepper->plusBtn, QPalette::ButtonText, text);
    }
    ThemeBinding::paletteRole(tempoTapButton, QPalette::ButtonText, secondaryText);
    metronomeButton->bindFillColor(QStringLiteral("Global.CG.textColor"));
    metronomeButton->layoutSubviews();
}

void MetronomeViewController::bindFlashSetting()
{
    QPointer<MetronomeViewController> self(this);
    disposeBag.insert(
        Settings::shared().bMetronomeFlash.asObservable().distinctUntilChanged().subscribe([self](bool on) {
            if (!self)
                return;
            ViewAlpha::set(self->flashButton, on ? 1.0 : dimmedAlpha);
            logButton(on ? QStringLiteral("Flash Metronome On") : QStringLiteral("Flash Metronome Off"));
        }));
}

void MetronomeViewController::showTempoMarking()
{
    tempoMarkingLabel->setText(tempoMarkingsManager.currentName());
    tempoMarkingDescriptionLabel->setText(tempoMarkingsManager.currentDescription());
}

void MetronomeViewController::updateTempo(int tempo)
{
    // A tempo no marking covers (above 300) keeps the marking shown.
    tempoMarkingsManager.updateTempoMarkingsWithTempo(tempo);
    showTempoMarking();
    tempoControlView->setCurrentValue(tempo);
    temposCollectionView->currentTempo = tempo;
    temposCollectionView->reloadData();
    temposCollectionView->centreCurrentTempo(true);
    Settings& settings = Settings::shared();
    if (tempo != settings.tempo)
        checkLinkTempo(tempo);
    // updateTempo does not call sendTempo; callers that change the patch's tempo send it
    // themselves.
    settings.assign(SettingsTable::tempo, settings.tempo, tempo);
}

// Alerts only on a move from 20 or above to below 20 while Link is enabled and connected, so it
// must run before the stored tempo is overwritten. Example: stored 40 and new 15 alerts; stored 15
// and new 10 does not.
void MetronomeViewController::checkLinkTempo(int tempo)
{
    if (tempo >= lowestLinkTempo || Settings::shared().tempo < lowestLinkTempo)
        return;
    const AudioService& audio = AudioService::sharedInstance();
    if (!audio.isLinkEnabled() || !audio.isLinkConnected())
        return;
    AlertPresenter::current().present(Alert { QStringLiteral("Ableton Link disabled"),
        QStringLiteral("Ableton Link metronome sync requires tempos to be above 20."),
        { Alert::Action { QStringLiteral("Ok"), Alert::ActionStyle::Default, {} } } });
}

// The steppers' delegate callback. Only the tempo is sent here; beats and subdivision reach the
// patch through the settings store.
void MetronomeViewController::miniControlValueChanged(MiniControlPlusMinusView* control, int value)
{
    Settings& settings = Settings::shared();
    if (control == tempoControlView) {
        checkLinkTempo(value);
        settings.assign(SettingsTable::tempo, settings.tempo, value);
        MetronomeManager::shared().sendTempo();
        logButton(QStringLiteral("Tempo Change"));
    } else if (control == beatsPerMeasureControlView) {
        // The settings store sends what the patch hears.
        settings.assign(SettingsTable::beatsPerMeasure, settings.beatsPerMeasure, value);
        logButton(QStringLiteral("Beat Per Measure Change"));
    } else if (control == subdivisionPerMeasureControlView) {
        // The subdivision view itself follows through the valueChanged connection to
        // subdivisionChangedAction.
        settings.assign(SettingsTable::subdivision, settings.subdivision, value);
        logButton(QStringLiteral("Subdivision Change"));
    }
}

void MetronomeViewController::subdivisionChangedAction(MiniControlPlusMinusView* sender)
{
    subdivisionView->subdivisionCount = sender->currentValue();
    subdivisionView->updateSubdivisions();
}

void MetronomeViewController::nextTempoMarkingAction(QToolButton*)
{
    // The manager handles the bounds of the index, and the marking's value then becomes the stored
    // tempo.
    tempoMarkingsManager.setCurrentTempoMarkingIndex(tempoMarkingsManager.currentTempoMarkingIndex() + 1);
    showTempoMarking();
    Settings& settings = Settings::shared();
    settings.assign(SettingsTable::tempo, settings.tempo, tempoMarkingsManager.currentValue());
    MetronomeManager::shared().sendTempo();
    logButton(QStringLiteral("Next Tempo Marking"));
}

void MetronomeViewController::previousTempoMarkingAction(QToolButton*)
{
    tempoMarkingsManager.setCurrentTempoMarkingIndex(tempoMarkingsManager.currentTempoMarkingIndex() - 1);
    showTempoMarking();
    Settings& settings = Settings::shared();
    settings.assign(SettingsTable::tempo, settings.tempo, tempoMarkingsManager.currentValue());
    MetronomeManager::shared().sendTempo();
    logButton(QStringLiteral("Previous Tempo Marking"));
}

void MetronomeViewController::accentButtonAction(QToolButton*)
{
    Settings& settings = Settings::shared();
    // Stored, then sent by the settings store as 1 or 0.
    settings.assign(SettingsTable::bAccentBeatOne, settings.bAccentBeatOne, !settings.bAccentBeatOne);
    const bool on = settings.bAccentBeatOne;
    ViewAlpha::set(accentButton, on ? 1.0 : dimmedAlpha);
    showNotification(on ? QStringLiteral("Enabled") : QStringLiteral("Disabled"), QStringLiteral("Accent Downbeat"));
    logButton(on ? QStringLiteral("Accent Downbeat On") : QStringLiteral("Accent Downbeat Off"));
}

void MetronomeViewController::flashButtonAction(QToolButton*)
{
    // The store keeps it; this screen's own subscription shows and logs it.
    ObservableValue<bool>& flash = Settings::shared().bMetronomeFlash;
    flash.setValue(!flash.value());
}

void MetronomeViewController::tempoTapAction(QPushButton*)
{
    MetronomeManager::shared().sendTempoTap();
    logButton(QStringLiteral("Tempo Tap"));
}

void MetronomeViewController::playPauseButton(PlayPauseButton* sender)
{
    // The button's own state is flipped first, and the metronome state follows from it.
    sender->setPaused(!sender->isPaused(), true);
    if (sender->isPaused()) {
        MetronomeManager::shared().setState(MetronomeState::off);
        logButton(QStringLiteral("Metronome Off"));
    } else {
        MetronomeManager::shared().setState(MetronomeState::on);
        logButton(QStringLiteral("Metronome On"));
    }
}

QSize MetronomeViewController::tempoCardSize() const
{
    // The width leaves the margins and stops at 400. Example: a 360-wide screen gives a 344 by 260
    // card.
    return QSize(std::min(width() - cardMargins, cardMaximumWidth), tempoCardHeight);
}

void MetronomeViewController::enterTempoActionWithSender(LongPressRecognizer*)
{
    auto* card = new TempoEnterViewController;
    // Captures nothing from the screen, so it still works if the screen is gone when the card
    // saves.
    card->saveAction = [](int tempo) {
        Settings& settings = Settings::shared();
        settings.assign(SettingsTable::tempo, settings.tempo, tempo);
        MetronomeManager::shared().sendTempo();
        logButton(QStringLiteral("Tempo Enter"));
    };
    present(card, PresentationStyle::modalCard(tempoCardSize(), tempoCardRadius), true);
}

void MetronomeViewController::settingsAction(QToolButton*)
{
    const FormFactory& factory = settingsForm();
    // Returns when there is no factory or a card is already shown, so repeated taps do not stack
    // cards.
    if (!factory || presentedViewController())
        return;
    // A factory that returns null shows nothing and logs nothing.
    QWidget* form = factory();
    if (!form)
        return;
    // A form that is itself a screen gets a navigation wrapper and a close button. Any other
    // widget is wrapped in a FormCardScreen.
    if (auto* screen = qobject_cast<ViewController*>(form)) {
        // A form screen sits at the root of a navigation screen, so what it opens pushes
        // inside the card, never past its rounded edge.
        auto* navigation = new NavigationController(screen);
        navigation->setAttribute(Qt::WA_StyledBackground);
        auto* closeButton = FormCardScreen::makeCloseButton();
        connect(closeButton, &QToolButton::clicked, this,
            [this, closeButton] { closeViewControllerWithSender(closeButton); });
        NavigationItem::of(screen)->setLeftBarItems({ closeButton });
        present(navigation, settingsCardStyle(size()), true);
    } else {
        auto* card = new FormCardScreen(form, FormCardScreen::closeImage());
        connect(card, &FormCardScreen::closeRequested, this, [this, card] { closeViewControllerWithSender(card); });
        present(card, settingsCardStyle(size()), true);
    }
    logButton(QStringLiteral("Show Metronome Settings"));
}

void MetronomeViewController::closeViewControllerWithSender(QObject*)
{
    dismiss(true);
    logButton(QStringLiteral("Close Metronome Settings"));
}

void MetronomeViewController::receiveFloat(float value, const std::string& source)
{
    // The source is turned into an enum here, so the queued call does not need to hold the string.
    enum class Report { downbeat, tempo, state };
    Report report;
    if (source == patch::metronome::downbeat)
        report = Report::downbeat;
    else if (source == patch::metronome::tempoFromPatch)
        report = Report::tempo;
    else if (source == patch::metronome::metronomeState)
        report = Report::state;
    else
        return;
    // Queued on the screen: dropped if the screen is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, report, value] {
            switch (report) {
            case Report::downbeat:
                // Shows and flashes only when wholeBeat gives a value.
                if (const std::optional<int> beat = wholeBeat(value)) {
                    beatValueLabel->setText(QString::number(*beat));
                    flashBeat(*beat);
                }
                break;
            case Report::tempo:
                // A peer's tempo can be anything; adopt only what the stepper could show.
                if (const std::optional<int> tempo = MetronomeManager::adoptableTempo(value)) {
                    // This stores the tempo without sending it back. Because the stored tempo
                    // differs, it may raise the Link alert.
                    updateTempo(*tempo);
                    qCInfo(lcApp).noquote() << "tempo" << *tempo;
                }
                break;
            case Report::state: {
                // The patch's value is mapped to a state, held by the manager and shown on the
                // button with animation.
                const MetronomeState state = MetronomeManager::stateFromPatch(value);
                MetronomeManager::shared().setState(state);
                metronomeButton->setPaused(state == MetronomeState::off, true);
                break;
            }
            }
        },
        Qt::QueuedConnection);
}

void MetronomeViewController::flashBeat(int beat)
{
    const Settings& settings = Settings::shared();
    // Location 2 flashes nothing. Location 0 flashes the four backgrounds, and location 1 only
    // centerView; other values change no colour but still schedule the reset.
    if (!settings.bMetronomeFlash.value() || settings.metronomeFlashLocation == 2)
        return;
    // When the accent is on, beat 1 uses the tuner target colour and every other beat the global
    // tint.
    const QString keyPath = beat == 1 && settings.bAccentBeatOne ? QStringLiteral("Tuner.targetTuneColor")
                                                                 : QStringLiteral("Global.tintColor");
    std::optional<QColor> colour;
    if (const std::optional<QColor> themed = ThemeManager::shared().color(keyPath))
        colour = lightenedColor(*themed, flashLightening);
    // With no themed colour the flash is transparent.
    const QColor shown = colour.value_or(QColor(Qt::transparent));
    if (settings.metronomeFlashLocation == 0) {
        for (QWidget* view :
            { static_cast<QWidget*>(this), tempoMarkingView, static_cast<QWidget*>(temposCollectionView), centerView })
            setViewBackground(view, shown);
    } else if (settings.metronomeFlashLocation == 1) {
        setViewBackground(centerView, shown);
    }
    // Cancels the earlier reset, so a fast next beat gets its full 100 ms.
    flashEnd_.dispose();
    QPointer<MetronomeViewController> self(this);
    flashEnd_ = scheduler_->schedule(flashDuration, [self] {
        if (!self)
            return;
        // All four backgrounds are bound to the theme again, even when only centerView flashed.
        for (QWidget* view : { static_cast<QWidget*>(self.data()), self->tempoMarkingView,
                 static_cast<QWidget*>(self->temposCollectionView), self->centerView })
            ThemeBinding::backgroundColor(view, QStringLiteral("Global.backgroundColor"));
    });
}
