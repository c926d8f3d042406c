/*
 * Drives the tuner's needle display. Readings of the tuning manager's last offset arrive at most
 * 30 times a second, and update() turns each into positions along the cents axis, stored in the
 * ...Constraint members. layoutChildren() turns those into child geometry for both layouts.
 * Changes of tolerance, vibrato width, range mode and orientation recompute the centre band, the
 * other bands and the labels. There are two scales: a fixed range, where a quarter of the axis
 * spans twice the tolerance, and a plain one that maps −50…+50 cents onto the axis between the end
 * triangles.
 */
#include "tuner/TuningIndicator.h"

#include "audio/TuningManager.h"
#include "model/Settings.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "tuner/TunerTriangleView.h"
#include "tuner/TuningIndicatorPlotView.h"
#include "ui_TuningIndicator.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// One period of the 30 Hz throttle: 1'000'000'000 / 30 gives 33'333'333 ns, about 33.3 ms, so
// faster readings are thinned out before they reach update().
constexpr auto indicatorThrottle = std::chrono::nanoseconds(1'000'000'000 / 30);
// Screens shorter than this have no room for the range labels.
constexpr int rangeLabelsMinimumScreenHeight = 600;

// Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3; every pixel position placed by
// layoutChildren() goes through this.
int rounded(float value) { return int(std::round(value)); }

} // namespace

TuningIndicator::TuningIndicator(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::TuningIndicator)
    , scheduler_(&Scheduler::main())
{
    // The outlets copied below exist only after setupUi() has built the children.
    ui_->setupUi(this);
    verticalView = ui_->verticalView;
    verticalCenterView = ui_->verticalCenterView;
    verticalTriangleStaticTop = ui_->verticalTriangleStaticTop;
    verticalTriangleStaticBottom = ui_->verticalTriangleStaticBottom;
    verticalTriangleMovingTop = ui_->verticalTriangleMovingTop;
    verticalTriangleMovingBottom = ui_->verticalTriangleMovingBottom;
    verticalOutOfTuneView = ui_->verticalOutOfTuneView;
    verticalInTuneView = ui_->verticalInTuneView;
    verticalPlotView = ui_->verticalPlotView;
    horizontalCentsPositiveLabel = ui_->horizontalCentsPositiveLabel;
    horizontalCentsNegativeLabel = ui_->horizontalCentsNegativeLabel;
    horizontalView = ui_->horizontalView;
    horizontalCenterView = ui_->horizontalCenterView;
    horizontalTriangleStaticLeft = ui_->horizontalTriangleStaticLeft;
    horizontalTriangleStaticRight = ui_->horizontalTriangleStaticRight;
    horizontalTriangleMovingLeft = ui_->horizontalTriangleMovingLeft;
    horizontalTriangleMovingRight = ui_->horizontalTriangleMovingRight;
    horizontalOutOfTuneView = ui_->horizontalOutOfTuneView;
    horizontalInTuneView = ui_->horizontalInTuneView;
    horizontalPlotView = ui_->horizontalPlotView;
    verticalCentsPositiveLabel = ui_->verticalCentsPositiveLabel;
    verticalCentsNegativeLabel = ui_->verticalCentsNegativeLabel;

    // Transparent so that the screen behind shows through wherever the bands and triangles leave
    // gaps.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    // Each band gets its theme colour at a fixed opacity, 0.35 for the target zone and 0.8 for the
    // in- and out-of-tune bands; the bindings keep following theme changes.
    for (QWidget* view : { verticalCenterView, horizontalCenterView })
        ThemeBinding::backgroundColor(view, QStringLiteral("Tuner.targetTuneColor"), 0.35);
    for (QWidget* view : { verticalOutOfTuneView, horizontalOutOfTuneView })
        ThemeBinding::backgroundColor(view, QStringLiteral("Tuner.outTuneColor"), 0.8);
    for (QWidget* view : { verticalInTuneView, horizontalInTuneView })
        ThemeBinding::backgroundColor(view, QStringLiteral("Tuner.inTuneColor"), 0.8);
    // The static triangles mark the target in the target colour, while the moving pair that forms
    // the needle takes the line colour.
    for (TunerTriangleView* triangle : { verticalTriangleStaticTop, verticalTriangleStaticBottom,
             horizontalTriangleStaticLeft, horizontalTriangleStaticRight })
        ThemeManager::shared().bindProperty(triangle, "tintColor", QStringLiteral("Tuner.targetTuneColor"));
    for (TunerTriangleView* triangle : { verticalTriangleMovingTop, verticalTriangleMovingBottom,
             horizontalTriangleMovingLeft, horizontalTriangleMovingRight })
        ThemeManager::shared().bindProperty(triangle, "tintColor", QStringLiteral("Tuner.lineColor"));
    const QList<QLabel*> labels { horizontalCentsPositiveLabel, horizontalCentsNegativeLabel,
        verticalCentsPositiveLabel, verticalCentsNegativeLabel };
    for (QLabel* label : labels) {
        ThemeBinding::textColor(label, QStringLiteral("Global.textColor"));
        label->setAutoFillBackground(false);
    }

    // Checked once, at construction; nothing here shows the labels again later, and a missing
    // primary screen leaves them shown.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && screen->geometry().height() < rangeLabelsMinimumScreenHeight) {
        for (QLabel* label : labels)
            label->setHidden(true);
    }

    // Gives the needle and out-of-tune band a starting place at zero cents before any reading
    // arrives; orientation still holds its default, vertical, at this point.
    moveNeedle(0);
    updateOutOfTuneBand(0);
    updateCentsLabels();
    setupBindings();

    // A true bIndicatorHorizontal selects the vertical layout, whose cents axis runs along the
    // width, and false selects the horizontal one; the binding in setupBindings() uses the same
    // mapping.
    orientation = Settings::shared().bIndicatorHorizontal.value() ? Orientation::vertical : Orientation::horizontal;
    applyOrientation();
}

TuningIndicator::~TuningIndicator()
{
    // The subscriptions capture this and reach the children, so they are disposed before the
    // interface that owns those children is deleted.
    disposeBag.disposeAll();
    delete ui_;
}

void TuningIndicator::setScheduler(Scheduler& scheduler)
{
    // Every subscription, including the settings ones, is dropped and made again, because only a
    // new subscription picks up the new scheduler for its throttle.
    scheduler_ = &scheduler;
    disposeBag.disposeAll();
    setupBindings();
}

void TuningIndicator::setupBindings()
{
    Settings& settings = Settings::shared();
    disposeBag.insert(TuningManager::shared()
                          .lastOffset.asObservable()
                          .throttle(indicatorThrottle, *scheduler_)
                          .subscribe([this](float cents) { update(cents); }));

    // A change of tolerance or range mode resizes the centre band, replays the last shown value
    // and recomputes the labels. Because update() skips the needle when the value equals
    // previousCentsOffset, this replay refreshes the in-tune band and the trace but not the
    // needle.
    const auto toleranceOrRangeChanged = [this] {
        updateCenterBand();
        update(previousCentsOffset);
        updateCentsLabels();
    };
    disposeBag.insert(settings.tuningWidth.subscribe([toleranceOrRangeChanged](int) { toleranceOrRangeChanged(); }));
    disposeBag.insert(settings.vibratoWidth.subscribe([toleranceOrRangeChanged](float) { toleranceOrRangeChanged(); }));
    disposeBag.insert(
        settings.bTunerRangeStatic.subscribe([toleranceOrRangeChanged](bool) { toleranceOrRangeChanged(); }));
    // Switching layout hides the other layout, replays the newest reading into this one and
    // resizes the centre band for the new axis.
    disposeBag.insert(settings.bIndicatorHorizontal.subscribe([this](bool horizontalSetting) {
        orientation = horizontalSetting ? Orientation::vertical : Orientation::horizontal;
        applyOrientation();
        updateCenterBand();
    }));
}

// The newest entry of the tuning history, or none when the history is empty.
std::optional<float> TuningIndicator::newestCents() const
{
    const std::vector<TuningHistory>& history = TuningManager::shared().tuningHistory;
    if (history.empty())
        return std::nullopt;
    return history.back().centsOffset;
}

TuningIndicatorPlotView* TuningIndicator::currentPlotView() const
{
    return orientation == Orientation::horizontal ? horizontalPlotView : verticalPlotView;
}

float TuningIndicator::axisLength() const
{
    return orientation == Orientation::vertical ? float(width()) : float(height());
}

// The in-tune width and band are refreshed even without a reading, because they depend on the time
// in tune. The needle and out-of-tune band move only on a changed value, but the trace is redrawn
// for every reading.
void TuningIndicator::update(std::optional<float> cents)
{
    updateInTuneWidth();
    updateInTuneBand();
    if (!cents)
        return;
    if (*cents != previousCentsOffset) {
        moveNeedle(*cents);
        updateOutOfTuneBand(*cents);
    }
    currentPlotView()->redraw();
    previousCentsOffset = *cents;
}

void TuningIndicator::applyOrientation()
{
    horizontalView->setHidden(orientation != Orientation::horizontal);
    verticalView->setHidden(orientation != Orientation::vertical);
    update(newestCents());
}

// A quarter of the axis covers twice the tolerance, and the tolerance is floored at
// minimumTolerance. Example: an axis of 400 px and a tolerance of 5 cents give 100 / 10 = 10 px
// per cent.
float TuningIndicator::pixelsPerCent() const
{
    const float tolerance = std::max(TuningManager::shared().tolerance(), TuningIndicatorPlotView::minimumTolerance);
    return float(axisLength() * 0.25f) / (2.0f * tolerance);
}

// Sets the left (or top) edge of both moving triangles; each triangle is 2k wide, so its centre
// lies k further on. Plain range example: width 416, k 8 and +10 cents give a fraction of 0.6 and
// a position of 0.6 × 400 = 240, with the centre at 248. The horizontal layout uses 1 − fraction
// so that sharp points upward.
void TuningIndicator::moveNeedle(float cents)
{
    const bool fixedRange = Settings::shared().bTunerRangeStatic.value();
    const float k = carrotHeight;
    const float w = float(width());
    const float h = float(height());
    float position = 0;
    if (fixedRange) {
        const float offset = pixelsPerCent() * cents;
        // The max(0, …) keeps the clamp bounds in order when the widget is narrower than the two
        // triangles, as std::clamp requires.
        if (orientation == Orientation::vertical)
            position = std::clamp((w - 2 * k) / 2 + offset, 0.0f, std::max(0.0f, w - 2 * k));
        else
            position = float(rounded(std::clamp((h - 2 * k) / 2 - offset, 0.0f, std::max(0.0f, h - 2 * k))));
    } else {
        const float fraction = (cents + 50) / 100;
        if (orientation == Orientation::vertical)
            position = fraction * (w - 2 * k);
        else
            position = float(rounded((1 - fraction) * (h - 2 * k)));
    }
    if (orientation == Orientation::vertical) {
        verticalTriangleMovingTopLeftConstraint = position;
        verticalTriangleMovingBottomLeftConstraint = position;
    } else {
        horizontalTriangleMovingTopLeftConstraint = position;
        horizontalTriangleMovingBottomLeftConstraint = position;
    }
    layoutChildren();
}

// The band runs from the axis centre to the needle's centre, and offset is the needle centre minus
// the axis centre. Plain range example: width 416, k 8 and +10 cents give 8 + 240 − 208 = 40, so
// the band starts at 208 and is 40 wide. At −10 cents the offset is −40 and the band starts at
// 168. In the horizontal layout sharp values give a negative offset, which puts the band above the
// centre.
void TuningIndicator::updateOutOfTuneBand(float cents)
{
    verticalOutOfTuneView->setHidden(false);
    const bool fixedRange = Settings::shared().bTunerRangeStatic.value();
    const float k = carrotHeight;
    const float length = axisLength();
    const float w = float(width());
    const float h = float(height());
    float offset = 0;
    if (fixedRange) {
        const float span = length - 2 * k;
        const float q = std::clamp(pixelsPerCent() * cents + span / 2, 0.0f, std::max(0.0f, span));
        offset = orientation == Orientation::vertical ? q - span / 2 : span / 2 - q;
    } else {
        const float fraction = (cents + 50) / 100;
        if (orientation == Orientation::vertical)
            offset = k + fraction * (w - 2 * k) - w / 2;
        else
            offset = k + (1 - fraction) * (h - 2 * k) - h / 2;
    }
    const float extent = float(rounded(std::abs(offset)));
    const float start = offset < 0 ? float(rounded(length / 2 - std::abs(offset))) : float(rounded(length / 2));
    if (orientation == Orientation::vertical) {
        verticalOutOfTuneViewWidthConstraint = extent;
        verticalOutOfTuneViewLeftConstraint = start;
    } else {
        horizontalOutOfTuneViewWidthConstraint = extent;
        horizontalOutOfTuneViewLeftConstraint = start;
    }
    layoutChildren();
}

// The labels show half the axis in cents: ±50 in the plain range. In the fixed range, half the
// axis divided by pixelsPerCent works out as four times the tolerance, for example ±20 for 5
// cents, truncated by the int conversion.
void TuningIndicator::updateCentsLabels()
{
    int range = 50;
    if (Settings::shared().bTunerRangeStatic.value()) {
        const float perCent = pixelsPerCent();
        const float quotient = float(axisLength()) / perCent * 0.5f;
        // An indicator without length has no range to show.
        range = std::isfinite(quotient) ? int(quotient) : 0;
    }
    const QString positive = QStringLiteral("+") + QString::number(range);
    const QString negative = QStringLiteral("-") + QString::number(range);
    horizontalCentsPositiveLabel->setText(positive);
    verticalCentsPositiveLabel->setText(positive);
    horizontalCentsNegativeLabel->setText(negative);
    verticalCentsNegativeLabel->setText(negative);
}

// The centre band marks the in-tune zone. In the fixed range it is a quarter of the axis, matching
// pixelsPerCent; in the plain range it is twice the tolerance out of 100 cents, so a length of 400
// and a tolerance of 5 give 40 px.
void TuningIndicator::updateCenterBand()
{
    const float length = axisLength();
    const float extent = Settings::shared().bTunerRangeStatic.value()
        ? length * 0.25f
        : length * (2 * TuningManager::shared().tolerance()) / 100;
    if (orientation == Orientation::horizontal)
        horizontalCenterViewWidthConstraint = float(rounded(extent));
    else
        verticalCenterViewWidthConstraint = float(rounded(extent));
    layoutChildren();
}

// The base width comes from the tuningWidth setting. From a timeInTune of 30 on, the width grows
// linearly toward the full axis, reaching it at 3500 and clamped there. Example: length 400, base
// 40 and timeInTune 1750 give 40 + 360 × 0.5 = 220.
void TuningIndicator::updateInTuneWidth()
{
    const Settings& settings = Settings::shared();
    const float length = axisLength();
    const qint64 t = TuningManager::shared().timeInTune;
    const float base = settings.bTunerRangeStatic.value() ? length * 0.25f
                                                          : (2.0f * float(settings.tuningWidth.value())) / 100 * length;
    float extent = base;
    if (t >= 30) {
        extent = base + (length - base) * float(t) / 3500;
        extent = std::min(length, std::max(base, extent));
    }
    inTuneWidth = extent;
}

void TuningIndicator::updateInTuneBand()
{
    // At exactly 30 the width has already started growing in updateInTuneWidth(), but the band
    // stays hidden; the bands of both layouts hide together.
    if (TuningManager::shared().timeInTune <= 30) {
        verticalInTuneView->setHidden(true);
        horizontalInTuneView->setHidden(true);
        return;
    }
    if (orientation == Orientation::horizontal) {
        horizontalInTuneViewWidthConstraint = float(rounded(inTuneWidth));
        horizontalInTuneView->setHidden(false);
    } else {
        verticalInTuneViewWidthConstraint = float(rounded(inTuneWidth));
        verticalInTuneView->setHidden(false);
    }
    layoutChildren();
}

// Inserting at index 0 paints the envelope before the trace and the note layer, and the contains
// check stops a second call from adding it twice.
void TuningIndicator::showVolume()
{
    for (TuningIndicatorPlotView* plot : { verticalPlotView, horizontalPlotView }) {
        if (!plot->sublayers.contains(&plot->volume))
            plot->sublayers.insert(0, &plot->volume);
        plot->update();
    }
}

void TuningIndicator::hideVolume()
{
    for (TuningIndicatorPlotView* plot : { verticalPlotView, horizontalPlotView }) {
        plot->sublayers.removeAll(&plot->volume);
        plot->update();
    }
}

// Both layouts fill the whole widget, so switching orientation needs no new geometry.
void TuningIndicator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    verticalView->setGeometry(rect());
    horizontalView->setGeometry(rect());
    // Positions depend on the length of the axis: a new size places the needle and the
    // bands again for the value already shown.
    moveNeedle(previousCentsOffset);
    updateOutOfTuneBand(previousCentsOffset);
    updateCentsLabels();
    // Passing the newest history entry refreshes the in-tune band and the trace for the new size.
    update(newestCents());
    updateCenterBand();
}

// Places the children of both layouts, including the hidden one, so that a switch shows correct
// positions at once; place clamps any negative size from a widget smaller than its triangles to
// zero.
void TuningIndicator::layoutChildren()
{
    const int k = rounded(carrotHeight);
    const int w = width();
    const int h = height();
    const auto place = [](QWidget* view, int x, int y, int width, int height) {
        view->setGeometry(x, y, std::max(0, width), std::max(0, height));
    };

    // Vertical layout: the cents axis runs along the width.
    {
        // The bands take the middle 40 % of the height between the triangle rows: h 116 and k 8
        // give an inner height of 100, bandTop 38 and bandHeight 40.
        const int bandTop = k + rounded(float(h - 2 * k) * 0.3f);
        const int bandHeight = rounded(float(h - 2 * k) * 0.4f);
        const int center = rounded(float(w) / 2);
        place(verticalTriangleStaticTop, center - k, 0, 2 * k, k);
        place(verticalTriangleStaticBottom, center - k, h - k, 2 * k, k);
        place(verticalTriangleMovingTop, rounded(verticalTriangleMovingTopLeftConstraint), 0, 2 * k, k);
        place(verticalTriangleMovingBottom, rounded(verticalTriangleMovingBottomLeftConstraint), h - k, 2 * k, k);
        const int centerWidth = rounded(verticalCenterViewWidthConstraint);
        place(verticalCenterView, center - centerWidth / 2, k, centerWidth, h - 2 * k);
        place(verticalOutOfTuneView, rounded(verticalOutOfTuneViewLeftConstraint), bandTop,
            rounded(verticalOutOfTuneViewWidthConstraint), bandHeight);
        const int inTune = rounded(verticalInTuneViewWidthConstraint);
        place(verticalInTuneView, center - inTune / 2, bandTop, inTune, bandHeight);
        place(verticalPlotView, 0, 0, w, h);
        const int labelHeight = verticalCentsPositiveLabel->sizeHint().height();
        // The labels are 48 px wide, inset 2 px from the sides and placed just above the bottom
        // row of triangles.
        place(verticalCentsNegativeLabel, 2, h - k - labelHeight - 1, 48, labelHeight);
        place(verticalCentsPositiveLabel, w - 50, h - k - labelHeight - 1, 48, labelHeight);
    }
    // Horizontal layout: the cents axis runs along the height, sharp upward.
    {
        const int bandLeft = k + rounded(float(w - 2 * k) * 0.3f);
        const int bandWidth = rounded(float(w - 2 * k) * 0.4f);
        const int center = rounded(float(h) / 2);
        place(horizontalTriangleStaticLeft, 0, center - k, k, 2 * k);
        place(horizontalTriangleStaticRight, w - k, center - k, k, 2 * k);
        // The horizontal layout reads its needle offset from the Top/Bottom constraint members and
        // applies it to the left and right triangles.
        place(horizontalTriangleMovingLeft, 0, rounded(horizontalTriangleMovingTopLeftConstraint), k, 2 * k);
        place(horizontalTriangleMovingRight, w - k, rounded(horizontalTriangleMovingBottomLeftConstraint), k, 2 * k);
        const int centerWidth = rounded(horizontalCenterViewWidthConstraint);
        place(horizontalCenterView, k, center - centerWidth / 2, w - 2 * k, centerWidth);
        place(horizontalOutOfTuneView, bandLeft, rounded(horizontalOutOfTuneViewLeftConstraint), bandWidth,
            rounded(horizontalOutOfTuneViewWidthConstraint));
        const int inTune = rounded(horizontalInTuneViewWidthConstraint);
        place(horizontalInTuneView, bandLeft, center - inTune / 2, bandWidth, inTune);
        place(horizontalPlotView, 0, 0, w, h);
        const int labelHeight = horizontalCentsPositiveLabel->sizeHint().height();
        place(horizontalCentsPositiveLabel, k + 2, 2, 48, labelHeight);
        place(horizontalCentsNegativeLabel, k + 2, h - labelHeight - 2, 48, labelHeight);
    }
}
