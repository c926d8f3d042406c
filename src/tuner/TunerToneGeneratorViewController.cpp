/*
 * Runs the tuner tab's screen. Readings from the tuning manager pass a throttle on a swappable
 * scheduler into the note, cents and frequency labels, all three taken from one reading. The
 * read-outs are dimmed, with a message, while audio input is off, dropped or its device is lost.
 * Chosen backgrounds flash on metronome downbeats. The components strip is linked to the keyboard
 * area, and the two settings forms come from process-wide factories, presented inside a navigation
 * screen or a FormCardScreen card. Subscriptions live in disposeBag and are rebuilt whenever the
 * scheduler changes; the pending end of a flash lives in flashEnd_.
 */
#include "tuner/TunerToneGeneratorViewController.h"

#include "audio/AudioService.h"
#include "audio/MetronomeManager.h"
#include "audio/TuningManager.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/ColorUtilities.h"
#include "platform/gui/FormCardScreen.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "tuner/ToneGenerator.h"
#include "tuner/TunerComponentsControlView.h"
#include "tuner/TunerComponentsView.h"
#include "tuner/TunerView.h"
#include "tuner/TuningIndicator.h"
#include "ui/PlayPauseButton.h"
#include "ui/ViewAlpha.h"
#include "ui/ViewBackground.h"
#include "ui_TunerToneGeneratorViewController.h"

#include <QLabel>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <optional>

namespace {

const QString pageName = QStringLiteral("Tuner");
// 1'000'000'000 / 15 is 66'666'666 ns in integer arithmetic, so at most 15 read-out updates a
// second.
constexpr auto readoutThrottle = std::chrono::nanoseconds(1'000'000'000 / 15);
constexpr auto flashDuration = std::chrono::milliseconds(100);
// The alpha of the read-outs while the tuner cannot hear.
constexpr double dimmedAlpha = 0.2;
// The two signs splitAccidental looks for, the sharp first.
const QString sharpSign = QStringLiteral("♯");
const QString flatSign = QStringLiteral("♭");

// Function-local statics: one factory per form, shared by every instance and created on first use.
// The static setters write them; an empty std::function means no form, and its buttons are
// disabled.
TunerToneGeneratorViewController::FormFactory& tunerSettingsForm()
{
    static TunerToneGeneratorViewController::FormFactory factory;
    return factory;
}

TunerToneGeneratorViewController::FormFactory& toneGeneratorSettingsForm()
{
    static TunerToneGeneratorViewController::FormFactory factory;
    return factory;
}

// Every button event of this screen is logged under the same page name.
void logButton(const QString& name) { VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(name, pageName)); }

} // namespace

TunerToneGeneratorViewController::TunerToneGeneratorViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::TunerToneGeneratorViewController)
    , scheduler_(&Scheduler::main())
{
    // setupUi must run first: every outlet copied below comes from the generated form.
    ui_->setupUi(this);
    pitchView = ui_->pitchView;
    centsView = ui_->centsView;
    hertzView = ui_->hertzView;
    tunerView = ui_->tunerView;
    tunerTopView = ui_->tunerTopView;
    centsLabel = ui_->centsLabel;
    centsSecondaryLabel = ui_->centsSecondaryLabel;
    hertzLabel = ui_->hertzLabel;
    hertzSecondaryLabel = ui_->hertzSecondaryLabel;
    noteNameLabel = ui_->noteNameLabel;
    noteAccidentalLabel = ui_->noteAccidentalLabel;
    noteOctaveLabel = ui_->noteOctaveLabel;
    microphoneStateLabel = ui_->microphoneStateLabel;
    metronomeButton = ui_->metronomeButton;
    toneGeneratorContainer = ui_->toneGeneratorContainer;
    tunerComponentsControlView = ui_->tunerComponentsControlView;
    tunerComponentsView = ui_->tunerComponentsView;

    ThemeBinding::tintColor(this, QStringLiteral("Global.tintColor"));
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    // These five labels start in the text colour; updateCents later rebinds all five to the target
    // colour or back.
    for (QLabel* label : { centsLabel, hertzLabel, noteNameLabel, noteAccidentalLabel, noteOctaveLabel })
        ThemeBinding::textColor(label, QStringLiteral("Global.textColor"));
    for (QLabel* label : { centsSecondaryLabel, hertzSecondaryLabel, microphoneStateLabel })
        ThemeBinding::textColor(label, QStringLiteral("Global.secondaryTextColor"));
    metronomeButton->bindFillColor(QStringLiteral("Global.CG.textColor"));
    metronomeButton->kScale = 1.0;
    metronomeButton->layoutSubviews();
    // Flash targets in order: the screen, the strip's background, the keyboard area and the tone
    // generator's view; the QPointers let a destroyed view be skipped.
    beatFlashViews.append(this);
    beatFlashViews.append(tunerComponentsControlView->backgroundView);
    beatFlashViews.append(tunerComponentsView);
    beatFlashViews.append(tunerComponentsView->toneGeneratorView->view);

    // The strip reports folding to this controller and keyboard choices to the keyboard area.
    tunerComponentsControlView->setDelegate(this);
    tunerComponentsControlView->setSelectionDelegate(tunerComponentsView);
    connect(tunerComponentsControlView->toneGeneratorSettingsButton, &QToolButton::clicked, this,
        [this] { showToneGeneratorSettings(); });
    // The strip's starting fold comes from bShowToneGenerator; applyState must follow the
    // assignment for it to take effect.
    tunerComponentsControlView->state = Settings::shared().bShowToneGenerator
        ? TunerComponentsControlViewState::expanded
        : TunerComponentsControlViewState::compacted;
    tunerComponentsControlView->applyState();

    connect(metronomeButton, &QAbstractButton::clicked, this, [this] { playPauseButton(metronomeButton); });
    // All five strip buttons open the same tuner settings form.
    for (QToolButton* button : { tunerView->notationButton, tunerView->temperamentButton,
             tunerView->transpositionButton, tunerView->referenceAButton, tunerView->settingsButton })
        connect(button, &QToolButton::clicked, this, [this] { showTunerSettings(); });
    // Reads the factories as they stand now; the buttons' enabled state is set only here.
    updateFormButtons();

    setupBindings();
    // The metronome connections are made once, here; setScheduler rebuilds only the subscriptions
    // of setupBindings.
    followMetronome();
    // A device that stopped hears nothing: the last reading is not the musician's now.
    AudioService& audio = AudioService::sharedInstance();
    connect(&audio, &AudioService::deviceLost, this, [this] { showInputState(); });
    connect(&audio, &AudioService::deviceReturned, this, [this] { showInputState(); });
    connect(&audio, &AudioService::microphoneStateChanged, this, [this] { showInputState(); });
    // Shows the current input state without waiting for the first signal.
    showInputState();
}

TunerToneGeneratorViewController::~TunerToneGeneratorViewController()
{
    // The pending flash end is cancelled and the subscriptions disposed before the form is
    // deleted, so no callback writes to a deleted label.
    flashEnd_.dispose();
    disposeBag.disposeAll();
    delete ui_;
}

// The throttle holds the old scheduler, so the subscriptions are disposed and rebuilt on the new
// one; a flash end already scheduled stays on the old clock.
void TunerToneGeneratorViewController::setScheduler(Scheduler& scheduler)
{
    scheduler_ = &scheduler;
    tunerView->tuningIndicatorView->setScheduler(scheduler);
    tunerComponentsView->setScheduler(scheduler);
    disposeBag.disposeAll();
    setupBindings();
}

void TunerToneGeneratorViewController::setupBindings()
{
    TuningManager& tuning = TuningManager::shared();
    Settings& settings = Settings::shared();
    // The note, the cents and the frequency of one reading at a time, so that the octave of a
    // passing reading never stands beside the frequency of the next; each read-out changes only
    // when its own value does.
    shownReading_.reset();
    disposeBag.insert(tuning.reading.asObservable()
                          .throttle(readoutThrottle, *scheduler_)
                          .subscribe([this](const TuningManager::Reading& reading) { showReading(reading); }));
    // A notation change renames the shown note without waiting for a new reading.
    disposeBag.insert(settings.tuningNotation.asObservable().distinctUntilChanged().subscribe(
        [this](const Notation&) { updateNoteLabels(); }));
    disposeBag.insert(
        settings.bAudioIn.asObservable().distinctUntilChanged().subscribe([this](bool) { showInputState(); }));
}

void TunerToneGeneratorViewController::followMetronome()
{
    MetronomeManager& metronome = MetronomeManager::shared();
    // The button mirrors the reported state, animated; any state but off shows it playing.
    connect(&metronome, &MetronomeManager::stateReported, this,
        [this](MetronomeState state) { metronomeButton->setPaused(state == MetronomeState::off, true); });
    // Each downbeat calls flashBeat with its beat number.
    connect(&metronome, &MetronomeManager::downbeat, this, &TunerToneGeneratorViewController::flashBeat);
}

void TunerToneGeneratorViewController::showReading(const TuningManager::Reading& reading)
{
    // The previous reading is kept to compare against before it is replaced; on the first reading
    // there is none, so every read-out is written.
    const std::optional<TuningManager::Reading> shown = shownReading_;
    shownReading_ = reading;
    if (!shown || shown->cents != reading.cents)
        updateCents(reading.cents);
    if (!shown || shown->frequency != reading.frequency)
        hertzLabel->setText(QString::asprintf("%.1f", reading.frequency));
    if (!shown || shown->note != reading.note) {
        currentNoteNumber = reading.note;
        updateNoteLabels();
    }
}

QString TunerToneGeneratorViewController::centsText(float cents)
{
    // Rounding to tenths before choosing the sign keeps tiny negatives from reading "-0.0": −0.04
    // rounds to −0.0, which equals 0 and gives "0.0"; 0.06 gives "+0.1"; −1.26 gives "-1.3".
    const float shown = std::round(cents * 10) / 10;
    if (shown > 0)
        return QString::asprintf("+%.1f", double(shown));
    if (shown == 0)
        return QStringLiteral("0.0");
    return QString::asprintf("%.1f", double(shown));
}

void TunerToneGeneratorViewController::updateCents(float cents)
{
    centsLabel->setText(centsText(cents));
    // The unrounded cents decide the colour, and only a value strictly inside the tolerance counts
    // as in tune; all five labels take the same colour.
    const QString colour = std::abs(cents) < TuningManager::shared().tolerance()
        ? QStringLiteral("Tuner.targetTuneColor")
        : QStringLiteral("Global.textColor");
    for (QLabel* label : { centsLabel, hertzLabel, noteNameLabel, noteAccidentalLabel, noteOctaveLabel })
        ThemeBinding::textColor(label, colour);
}

std::pair<QString, QString> TunerToneGeneratorViewController::splitAccidental(const QString& name)
{
    // Only the first sign found is split off, and remove() takes out every copy of it: "C♯" gives
    // {"C", "♯"}, "D" gives {"D", ""}.
    for (const QString& sign : { sharpSign, flatSign }) {
        if (name.contains(sign))
            return { QString(name).remove(sign), sign };
    }
    return { name, QString() };
}

void TunerToneGeneratorViewController::updateNoteLabels()
{
    // Name and octave both come from currentNoteNumber, which showReading sets before calling
    // this.
    const auto [name, accidental] = splitAccidental(TuningManager::note(currentNoteNumber).name);
    noteNameLabel->setText(name);
    noteAccidentalLabel->setText(accidental);
    noteOctaveLabel->setText(QString::asprintf("%i", TuningManager::octave(currentNoteNumber)));
}

void TunerToneGeneratorViewController::showInputState()
{
    const AudioService& audio = AudioService::sharedInstance();
    const bool audioIn = Settings::shared().bAudioIn.value();
    // The drop reason is asked for only while audio input is on; an empty reason means the
    // microphone is open.
    const QString dropped = audioIn ? audio.microphoneDropReason() : QString();
    // The last reading stays behind the dimming; the words say it is not what the tuner hears.
    const bool lost = audioIn && audio.isDeviceLost();
    // Full alpha only with input on, no drop reason and the device present; input switched off
    // dims the read-outs without a message, since the label stays hidden.
    setDimmed(audioIn && dropped.isEmpty() && !lost);
    // A lost device takes precedence over a drop reason in the message.
    if (lost)
        microphoneStateLabel->setText(
            QStringLiteral("The audio device stopped: the tuner cannot hear you until it is back."));
    else if (!dropped.isEmpty())
        microphoneStateLabel->setText(
            QStringLiteral("Microphone unavailable: %1. The tuner cannot hear you; tones and the metronome go on.")
                .arg(dropped));
    microphoneStateLabel->setVisible(lost || !dropped.isEmpty());
}

void TunerToneGeneratorViewController::setDimmed(bool audioIn)
{
    // The flag true means full alpha; false means dimmedAlpha on the four read-out views.
    for (QWidget* view : { static_cast<QWidget*>(tunerView), pitchView, hertzView, centsView })
        ViewAlpha::set(view, audioIn ? 1.0 : dimmedAlpha);
}

void TunerToneGeneratorViewController::flashBeat(int beat)
{
    const Settings& settings = Settings::shared();
    // Flashes only when the flash setting is on and its location is 0; any other location returns
    // at once.
    if (!settings.bMetronomeFlash.value() || settings.metronomeFlashLocation != 0)
        return;
    // Beat 1 with the accent setting flashes the target colour, every other beat the tint; the
    // themed colour is lightened by 0.15, and a key with no theme colour flashes transparent.
    const QString keyPath = beat == 1 && settings.bAccentBeatOne ? QStringLiteral("Tuner.targetTuneColor")
                                                                 : QStringLiteral("Global.tintColor");
    std::optional<QColor> colour;
    if (const std::optional<QColor> themed = ThemeManager::shared().color(keyPath))
        colour = lightenedColor(*themed, 0.15);
    for (const QPointer<QWidget>& view : std::as_const(beatFlashViews)) {
        if (view)
            setViewBackground(view, colour.value_or(QColor(Qt::transparent)));
    }
    // A new beat cancels the pending end, so each flash lasts the full 100 ms from its own beat.
    flashEnd_.dispose();
    // The callback checks the guarded pointer and does nothing once the controller is gone.
    QPointer<TunerToneGeneratorViewController> self(this);
    flashEnd_ = scheduler_->schedule(flashDuration, [self] {
        if (!self)
            return;
        for (const QPointer<QWidget>& view : std::as_const(self->beatFlashViews)) {
            if (!view)
                continue;
            // Back to the themed colour; whether the view fills its own background is its
            // own choice (the strip's card is painted rounded by the strip, not filled).
            const bool fills = view->autoFillBackground();
            ThemeBinding::backgroundColor(view, QStringLiteral("Global.backgroundColor"));
            view->setAutoFillBackground(fills);
        }
    });
}

void TunerToneGeneratorViewController::playNote(int pitchClass)
{
    // A folded strip is expanded and applied before the note plays, so the keyboard that plays is
    // seen.
    if (tunerComponentsControlView->state == TunerComponentsControlViewState::compacted) {
        tunerComponentsControlView->state = TunerComponentsControlViewState::expanded;
        tunerComponentsControlView->applyState();
    }
    tunerComponentsView->play(pitchClass);
}

void TunerToneGeneratorViewController::tunerComponentsControlViewDidChange(TunerComponentsControlViewState state)
{
    // Activating the layout at once hands the freed or needed space over without waiting for the
    // next layout pass.
    tunerComponentsView->setVisible(state == TunerComponentsControlViewState::expanded);
    if (layout())
        layout()->activate();
}

void TunerToneGeneratorViewController::playPauseButton(PlayPauseButton* button)
{
    // The button toggles first, animated; the metronome state then follows the button's new value.
    button->setPaused(!button->isPaused(), true);
    if (button->isPaused()) {
        MetronomeManager::shared().setState(MetronomeState::off);
        logButton(QStringLiteral("Metronome Off"));
    } else {
        MetronomeManager::shared().setState(MetronomeState::on);
        logButton(QStringLiteral("Metronome On"));
    }
}

void TunerToneGeneratorViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    tunerView->setNeedsDisplay();
    // On appearing the button takes the metronome's current state, without animation.
    metronomeButton->setPaused(MetronomeManager::shared().state() == MetronomeState::off, false);
}

void TunerToneGeneratorViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(pageName));
}

void TunerToneGeneratorViewController::setTunerSettingsForm(FormFactory factory)
{
    // Static: the factory serves every controller, present and later.
    tunerSettingsForm() = std::move(factory);
}

void TunerToneGeneratorViewController::setToneGeneratorSettingsForm(FormFactory factory)
{
    toneGeneratorSettingsForm() = std::move(factory);
}

void TunerToneGeneratorViewController::updateFormButtons()
{
    // An empty std::function converts to false, disabling the five tuner buttons.
    const bool available = bool(tunerSettingsForm());
    for (QToolButton* button : { tunerView->notationButton, tunerView->temperamentButton,
             tunerView->transpositionButton, tunerView->referenceAButton, tunerView->settingsButton })
        button->setEnabled(available);
    tunerComponentsControlView->toneGeneratorSettingsButton->setEnabled(bool(toneGeneratorSettingsForm()));
}

void TunerToneGeneratorViewController::showTunerSettings()
{
    presentSettings(tunerSettingsForm(), QStringLiteral("Show Tuner Settings"), QStringLiteral("Close Tuner Settings"));
}

void TunerToneGeneratorViewController::showToneGeneratorSettings()
{
    presentSettings(toneGeneratorSettingsForm(), QStringLiteral("Show Tone Generator Settings"),
        QStringLiteral("Close Tone Generator Settings"));
}

void TunerToneGeneratorViewController::closeTunerSettingsViewController()
{
    closeSettings(QStringLiteral("Close Tuner Settings"));
}

void TunerToneGeneratorViewController::closeToneGeneratorSettingsViewController()
{
    closeSettings(QStringLiteral("Close Tone Generator Settings"));
}

void TunerToneGeneratorViewController::presentSettings(
    const FormFactory& factory, const QString& showEvent, const QString& closeEvent)
{
    // With no factory or a settings form already shown, nothing happens and nothing is logged.
    if (!factory || presentedSettings())
        return;
    logButton(showEvent);
    QWidget* form = factory();
    // A factory that gives no widget leaves the show event logged but presents nothing.
    if (!form)
        return;

    // The close event string decides which close method the close button calls.
    const bool tunerForm = closeEvent == QStringLiteral("Close Tuner Settings");
    auto close = [this, tunerForm] {
        if (tunerForm)
            closeTunerSettingsViewController();
        else
            closeToneGeneratorSettingsViewController();
    };
    // A form that is a ViewController becomes the root of a NavigationController, whose left bar
    // item is the close button.
    if (auto* screen = qobject_cast<ViewController*>(form)) {
        auto* navigation = new NavigationController(screen);
        // The lists the form pushes slide inside the card, never past its rounded edge.
        navigation->setAttribute(Qt::WA_StyledBackground);
        auto* closeButton = FormCardScreen::makeCloseButton();
        connect(closeButton, &QToolButton::clicked, this, close);
        NavigationItem::of(screen)->setLeftBarItems({ closeButton });
        // The card's size is derived from this controller's current size.
        present(navigation, settingsPresentationStyle(size()), true);
        return;
    }
    // Any other widget is wrapped in a FormCardScreen, whose closeRequested signal closes it.
    auto* card = new FormCardScreen(form);
    connect(card, &FormCardScreen::closeRequested, this, close);
    present(card, settingsPresentationStyle(size()), true);
}

PresentationStyle TunerToneGeneratorViewController::settingsPresentationStyle(QSize screenSize)
{
    PresentationStyle style = settingsCardStyle(screenSize);
    // Only the corner radius is set here; the rest of the style is settingsCardStyle's.
    style.cornerRadius = 12;
    return style;
}

ViewController* TunerToneGeneratorViewController::presentedSettings() const
{
    ViewController* shown = presentedViewController();
    // Only these two types count as settings; any other presented controller yields null.
    if (!qobject_cast<FormCardScreen*>(shown) && !qobject_cast<NavigationController*>(shown))
        return nullptr;
    // One on its way out is no longer the form shown.
    return shown->isBeingDismissed() ? nullptr : shown;
}

void TunerToneGeneratorViewController::closeSettings(const QString& closeEvent)
{
    // Dismisses only while settings are shown, but the close event is logged either way.
    if (presentedSettings())
        dismiss(true);
    logButton(closeEvent);
}
