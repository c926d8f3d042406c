/*
 * Runs the strip's fold state and draws its card. toggleToneGenerator and the two show buttons
 * change state, and applyState stores it in the settings, tells the delegate, and fades the
 * settings and fold buttons with a spring curve. The show buttons report the chosen component to
 * the selection delegate and unfold a folded strip. The card is painted by the strip itself from
 * backgroundView's geometry and palette colour, and an event filter repaints it when that palette
 * changes.
 */
#include "tuner/TunerComponentsControlView.h"

#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "ui/ViewAlpha.h"
#include "ui_TunerComponentsControlView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {

// A damped spring from 0 to 1 over the animation's time, as the phone's spring animation
// with damping ratio 0.65 and initial velocity 0.5 moves.
qreal springProgress(qreal t)
{
    // This is the closed form of an underdamped spring: damped is its ringing frequency and decay
    // its envelope. At t = 0 it gives 1 − (1 + 0) = 0. At t = 1, decay is exp(−6.5) ≈ 0.0015, so
    // the curve ends within a fraction of a percent of 1, overshooting on the way.
    constexpr qreal damping = 0.65, velocity = 0.5, stiffness = 10.0;
    const qreal damped = stiffness * std::sqrt(1 - damping * damping);
    const qreal decay = std::exp(-damping * stiffness * t);
    return 1 - decay * (std::cos(damped * t) + (damping * stiffness - velocity) / damped * std::sin(damped * t));
}

} // namespace

TunerComponentsControlView::TunerComponentsControlView(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::TunerComponentsControlView)
{
    ui_->setupUi(this);
    toneGeneratorSettingsButton = ui_->toneGeneratorSettingsButton;
    toggleToneGeneratorButton = ui_->toggleToneGeneratorButton;
    backgroundView = ui_->backgroundView;
    showPianoButton = ui_->showPianoButton;
    showToneGeneratorButton = ui_->showToneGeneratorButton;

    for (QToolButton* button :
        { toggleToneGeneratorButton, toneGeneratorSettingsButton, showPianoButton, showToneGeneratorButton })
        ThemeBinding::textColor(button, QStringLiteral("Global.textColor"));
    // The strip paints the rounded card and its shadow in the colour of backgroundView's
    // palette, which the theme (and the tuner screen's beat flash) set.
    ThemeBinding::backgroundColor(backgroundView, QStringLiteral("Global.backgroundColor"));
    // backgroundView does not fill itself, so the rounded card that paintEvent draws shows
    // through; the filter lets the strip repaint when the card's palette changes.
    backgroundView->setAutoFillBackground(false);
    backgroundView->installEventFilter(this);
    setAutoFillBackground(false);
}

TunerComponentsControlView::~TunerComponentsControlView() { delete ui_; }

QEasingCurve TunerComponentsControlView::springCurve()
{
    QEasingCurve curve;
    curve.setCustomType(springProgress);
    return curve;
}

void TunerComponentsControlView::applyState()
{
    Settings& settings = Settings::shared();
    const bool expanded = state == TunerComponentsControlViewState::expanded;
    // The setting is stored before the delegate is told, so a listener that reads the settings
    // sees the new state.
    settings.bShowToneGenerator = expanded;
    settings.defaults.set(SettingsKey::bShowToneGenerator, settings.bShowToneGenerator);

    if (TunerComponentsControlViewDelegate* listener = delegate())
        listener->tunerComponentsControlViewDidChange(state);

    // The animation deletes itself when stopped, which also clears animation_. Starting from the
    // current alpha lets a reversal part-way through continue without a jump.
    if (animation_)
        animation_->stop();
    // Visibility switches at once, while the alpha below fades in or out.
    toggleToneGeneratorButton->setVisible(expanded);
    toggleRotation = expanded ? 0 : M_PI;
    toggleToneGeneratorButton->setText(expanded ? QStringLiteral("▼") : QStringLiteral("▲"));
    const qreal from = ViewAlpha::get(toneGeneratorSettingsButton), to = expanded ? 1.0 : 0.0;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(springDurationMs);
    animation->setEasingCurve(springCurve());
    animation->setStartValue(from);
    animation->setEndValue(to);
    // Spring overshoot can push the value past 1 or below 0, so it is clamped before it becomes an
    // alpha.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal alpha = std::clamp(value.toReal(), 0.0, 1.0);
        ViewAlpha::set(toneGeneratorSettingsButton, alpha);
        ViewAlpha::set(toggleToneGeneratorButton, alpha);
    });
    // The exact end value is set when the animation finishes, so the buttons settle on it and not
    // on the last eased value.
    connect(animation, &QVariantAnimation::finished, this, [this, to] {
        ViewAlpha::set(toneGeneratorSettingsButton, to);
        ViewAlpha::set(toggleToneGeneratorButton, to);
    });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Activating the layout now applies the fold button's visibility change at once.
    layout()->activate();
}

void TunerComponentsControlView::toggleToneGenerator()
{
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(QStringLiteral("Show Tone Generator"), QStringLiteral("Tuner")));
    // Each call flips between expanded and compacted, then stores and animates the new state.
    state = state == TunerComponentsControlViewState::expanded ? TunerComponentsControlViewState::compacted
                                                               : TunerComponentsControlViewState::expanded;
    applyState();
}

void TunerComponentsControlView::showPianoAction() { select(TunerComponent::Piano, "Show Piano"); }

void TunerComponentsControlView::showToneGeneratorAction()
{
    select(TunerComponent::ToneGenerator, "Show Hex Generator");
}

void TunerComponentsControlView::select(TunerComponent component, const char* eventName)
{
    // expanded is read before any change, so the selection delegate learns whether the strip was
    // already open.
    const bool expanded = state == TunerComponentsControlViewState::expanded;
    if (TunerComponentsControlViewSelectionDelegate* listener = selectionDelegate())
        listener->tunerComponentsControlViewDidSelect(component, expanded);
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(QString::fromUtf8(eventName), QStringLiteral("Tuner")));
    if (!expanded) {
        state = TunerComponentsControlViewState::expanded;
        applyState();
    }
}

bool TunerComponentsControlView::eventFilter(QObject* watched, QEvent* event)
{
    // The card's colour lives in backgroundView's palette but is drawn by this widget, so a
    // palette change there needs a repaint here.
    if (watched == backgroundView && event->type() == QEvent::PaletteChange)
        update();
    return QWidget::eventFilter(watched, event);
}

void TunerComponentsControlView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(backgroundView->geometry());
    constexpr qreal radius = 16, shadowRadius = 8, shadowOpacity = 0.4;
    // A soft black shadow all round (offset 0): rings fading out over the shadow radius.
    painter.setPen(Qt::NoPen);
    // Rings are drawn from the outermost in, each on top of the larger ones, so the shade builds
    // toward the card's edge. Each ring's alpha is 0.1 × (1 − ring / 9): about 0.011 for ring 8
    // and 0.089 for ring 1.
    for (int ring = int(shadowRadius); ring >= 1; --ring) {
        QColor shade(0, 0, 0);
        shade.setAlphaF(shadowOpacity * (1 - ring / (shadowRadius + 1)) / shadowRadius * 2);
        painter.setBrush(shade);
        painter.drawRoundedRect(card.adjusted(-ring, -ring, ring, ring), radius + ring, radius + ring);
    }
    // The card is drawn last, over the shadow, in backgroundView's window colour.
    painter.setBrush(backgroundView->palette().color(QPalette::Window));
    painter.drawRoundedRect(card, radius, radius);
}
