/*
 * Builds the tuner's settings strip: buttons titled with the reference A, the temperament and its
 * key, the transposition and the notation, plus toggles for the alternative temperament and the
 * volume waveform. Titles follow the settings through subscriptions held in disposeBag, each
 * firing only when its own value changes. The toggles write the settings and log the click.
 */
#include "tuner/TunerView.h"

#include "model/MusicalKey.h"
#include "model/Scale.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/ThemeBinding.h"
#include "tuner/TuningIndicator.h"
#include "ui/Banners.h"
#include "ui/ElidingToolButton.h"
#include "ui/ViewAlpha.h"
#include "ui_TunerView.h"

#include <QToolButton>

namespace {

const QString tunerViewPage = QStringLiteral("Tuner");
const QString equalTemperamentName = QStringLiteral("Equal Temperament");
const QString perfectFifthsName = QStringLiteral("Perfect 5ths");
constexpr double tunerViewDimmedAlpha = 0.2;

} // namespace

TunerView::TunerView(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::TunerView)
{
    // setupUi must run first: every outlet copied below comes from the generated form.
    ui_->setupUi(this);
    view = ui_->view;
    referenceAButton = ui_->referenceAButton;
    temperamentButton = ui_->temperamentButton;
    tuningIndicatorView = ui_->tuningIndicatorView;
    equalTemperamentToggleButton = ui_->equalTemperamentToggleButton;
    transpositionButton = ui_->transpositionButton;
    notationButton = ui_->notationButton;
    settingsButton = ui_->settingsButton;
    drawVolumeButton = ui_->drawVolumeButton;

    // A long name gives way before the key or the sharps and flats that end it.
    for (ElidingToolButton* title : { ui_->temperamentButton, ui_->transpositionButton, ui_->notationButton })
        title->setKeepsBracketedEnd(true);

    connect(equalTemperamentToggleButton, &QToolButton::clicked, this, [this] { toggleTemperament(); });
    connect(drawVolumeButton, &QToolButton::clicked, this, [this] { toggleDrawVolume(); });

    // The inner view paints no background of its own, so the screen's flash shows through it.
    view->setAutoFillBackground(false);
    view->setAttribute(Qt::WA_TranslucentBackground);

    Settings& settings = Settings::shared();
    disposeBag.insert(settings.referenceA.asObservable().distinctUntilChanged().subscribe(
        [this](float reference) { referenceAButton->setText(QString::asprintf("A = %.1f", double(reference))); }));
    disposeBag.insert(
        settings.temperament.asObservable().distinctUntilChanged().subscribe([this](const Temperament& temperament) {
            // The toggle is hidden while the chosen temperament is itself equal temperament, since
            // there would be nothing to switch to.
            equalTemperamentToggleButton->setHidden(temperament.name() == equalTemperamentName);
            temperamentButton->setText(temperamentTitle());
        }));
    disposeBag.insert(settings.temperamentKey.asObservable().distinctUntilChanged().subscribe(
        [this](MusicalKey) { temperamentButton->setText(temperamentTitle()); }));
    disposeBag.insert(settings.bUseEqualTemperament.asObservable().distinctUntilChanged().subscribe(
        [this](bool useEqual) { temperamentButton->setText(useEqual ? equalTemperamentName : temperamentTitle()); }));
    disposeBag.insert(settings.transposition.asObservable().distinctUntilChanged().subscribe(
        [this](const Instrument& instrument) { transpositionButton->setText(transpositionTitle(instrument)); }));
    // A notation change also retitles the transposition, whose key name comes from the note names.
    disposeBag.insert(
        settings.tuningNotation.asObservable().distinctUntilChanged().subscribe([this](const Notation& notation) {
            notationButton->setText(notation.rawValue());
            transpositionButton->setText(transpositionTitle(Settings::shared().transposition.value()));
        }));

    ThemeBinding::textColor(equalTemperamentToggleButton, QStringLiteral("Global.tintColor"));
    for (QToolButton* button :
        { referenceAButton, temperamentButton, transpositionButton, notationButton, settingsButton, drawVolumeButton })
        ThemeBinding::textColor(button, QStringLiteral("Global.textColor"));
    // A button whose form is not available reads as such.
    for (QToolButton* button :
        { referenceAButton, temperamentButton, transpositionButton, notationButton, settingsButton })
        ThemeBinding::paletteRole(
            button, QPalette::ButtonText, QStringLiteral("Global.secondaryTextColor"), 1.0, QPalette::Disabled);

    // The waveform button starts at full alpha or dimmed, from the stored setting.
    ViewAlpha::set(drawVolumeButton, settings.bDrawTunerVolume ? 1.0 : tunerViewDimmedAlpha);
}

TunerView::~TunerView()
{
    disposeBag.disposeAll();
    delete ui_;
}

void TunerView::setNeedsDisplay()
{
    // Repaints both the strip and the tuning indicator.
    QWidget::update();
    tuningIndicatorView->update();
}

void TunerView::toggleTemperament()
{
    Settings& settings = Settings::shared();
    // The subscription on this setting retitles the temperament button.
    settings.bUseEqualTemperament.setValue(!settings.bUseEqualTemperament.value());
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(QStringLiteral("Toggle Alternative Temperament"), tunerViewPage));
}

void TunerView::toggleDrawVolume()
{
    Settings& settings = Settings::shared();
    // This setting is a plain field with no subscription, so the defaults, the indicator and the
    // button's alpha are all updated by hand below.
    settings.bDrawTunerVolume = !settings.bDrawTunerVolume;
    settings.defaults.set(SettingsKey::bDrawTunerVolume, settings.bDrawTunerVolume);
    if (settings.bDrawTunerVolume) {
        tuningIndicatorView->showVolume();
        ViewAlpha::set(drawVolumeButton, 1.0);
        showNotification(QStringLiteral("Show Volume Waveform"), QStringLiteral("Enabled"));
        VeltoroAnalytics::shared().log(
            VeltoroAppEvent::buttonClicked(QStringLiteral("Toggle Volume Waveform On"), tunerViewPage));
    } else {
        tuningIndicatorView->hideVolume();
        ViewAlpha::set(drawVolumeButton, tunerViewDimmedAlpha);
        showNotification(QStringLiteral("Show Volume Waveform"), QStringLiteral("Disabled"));
        VeltoroAnalytics::shared().log(
            VeltoroAppEvent::buttonClicked(QStringLiteral("Toggle Volume Waveform Off"), tunerViewPage));
    }
}

QString TunerView::temperamentTitle()
{
    const Settings& settings = Settings::shared();
    const QString& name = settings.temperament.value().name();
    // Names equal temperament and Perfect 5ths bare; any other gains its key in brackets, as
    // "Meantone (D)".
    if (name == equalTemperamentName || name == perfectFifthsName)
        return name;
    return name + QStringLiteral(" (") + settings.temperamentKey.value().note().name + QStringLiteral(")");
}

QString TunerView::transpositionTitle(const Instrument& instrument)
{
    // Every offered transposition lies within -11...11; anything further is folded into
    // the octave so the title still names a key.
    const int position = Scale::pitchClass(instrument.transposition);
    // A position with no key falls back to C, and an empty instrument name to "Transposition", as
    // in "Transposition (C)".
    const QString key = MusicalKey::fromPosition(position).value_or(MusicalKey::C).note().name;
    const QString name = instrument.name.isEmpty() ? QStringLiteral("Transposition") : instrument.name;
    return name + QStringLiteral(" (") + key + QStringLiteral(")");
}
