/*
 * A card-styled widget showing one note's statistics. The constructor loads the designer form,
 * copies its widgets into the public QPointer members, binds text colours, sets up the chart's
 * axes and centre line, and builds the shadowed card, whose fill follows the theme. configure()
 * reads noteHistory and the current settings to fill the labels, colour both badges by whether the
 * average deviation lies within tolerance, and give the chart a four-point envelope. Every resize
 * reruns layoutSubviews, which places each child at fixed offsets and rebuilds the card path that
 * paintEvent draws over a layered shadow.
 */
#include "sessions/SessionNoteHistoryCell.h"

#include "audio/SessionStatistics.h"
#include "audio/TuningManager.h"
#include "model/Settings.h"
#include "platform/gui/CombinedChartView.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "sessions/MyFillFormatter.h"
#include "sessions/SessionScoreCell.h"
#include "ui/ViewAlpha.h"
#include "ui_SessionNoteHistoryCell.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The card sits 8 px in from the left, top and right. Its height of height() minus 8, starting at
// y 8, carries it to the bottom edge.
constexpr double cardInset = 8;
constexpr double cardRadius = 8;

QString envelopeText(const char* name, double average)
{
    // Only a positive value gets a "+"; a negative one gets its minus from the format. For
    // example, 2.34 gives "Attack +2.3", -0.5 gives "Attack -0.5" and 0 gives "Attack 0.0".
    return QLatin1String(name) + (average > 0 ? QStringLiteral("+") : QString()) + QString::asprintf("%.1f", average);
}

// A badge's fill, with white text on it, in the badge's own style sheet: the application's
// style sheet gives a widget back the palette it had when first polished whenever it is
// polished again (as when the split view moves the session screen to another column), which
// would undo a fill set in the palette.
void fillBadge(QLabel* label, const QString& keyPath)
{
    // The callback rebuilds the whole style sheet from the colour that keyPath resolves to, alpha
    // included.
    ThemeManager::shared().bindColor(label, QStringLiteral("badgeFill"), keyPath, [label](const QColor& color) {
        label->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, %4); color: white; }")
                                 .arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue())
                                 .arg(color.alpha()));
    });
}

} // namespace

SessionNoteHistoryCell::SessionNoteHistoryCell(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::SessionNoteHistoryCell)
{
    ui_->setupUi(this);
    // These point into the form's widgets, which this widget owns as their parent; a QPointer
    // turns null if its widget is destroyed.
    deviationLabel = ui_->deviationLabel;
    noteLabel = ui_->noteLabel;
    percentLabel = ui_->percentLabel;
    playCountLabel = ui_->playCountLabel;
    attackSustainReleaseGraphView = ui_->attackSustainReleaseGraphView;
    attackLabel = ui_->attackLabel;
    sustainLabel = ui_->sustainLabel;
    releaseLabel = ui_->releaseLabel;

    for (QLabel* label :
        { noteLabel.data(), playCountLabel.data(), attackLabel.data(), sustainLabel.data(), releaseLabel.data() })
        ThemeBinding::textColor(label, QStringLiteral("Global.textColor"));
    // The play count is shown at 40% opacity.
    ViewAlpha::set(playCountLabel, 0.4);

    setupChart();

    CardLayer card;
    card.shadowColor = Qt::black;
    // A zero offset spreads the shadow evenly on every side.
    card.shadowOffset = QPointF(0, 0);
    card.shadowOpacity = 0.35;
    card.shadowRadius = 6;
    // Assigned before the binding below, because its callback dereferences shadowLayer.
    shadowLayer = card;
    ThemeManager::shared().bindColor(this, QStringLiteral("shadowLayer.fillColor"),
        QStringLiteral("Global.CG.backgroundColor"), [this](const QColor& color) {
            shadowLayer->fillColor = color;
            update();
        });
    // A first layout before any resize event arrives.
    layoutSubviews();
}

SessionNoteHistoryCell::~SessionNoteHistoryCell() { delete ui_; }

void SessionNoteHistoryCell::setupChart()
{
    CombinedChartView* chart = attackSustainReleaseGraphView;
    // ±27 against the envelope's clamp of ±18 leaves 9 cents of room above and below the curve.
    chart->leftAxis.axisMinimum = -27;
    chart->leftAxis.axisMaximum = 27;
    chart->leftAxis.drawLimitLinesBehindData = true;
    chart->xAxis.axisMinimum = 0;
    // The x range 0 to 6 holds the envelope's points at 0.3 through 5.7.
    chart->xAxis.axisMaximum = 6;

    ChartLimitLine centre;
    centre.limit = 0;
    centre.label = QStringLiteral("Center");
    centre.lineWidth = 1;
    centre.lineDashLengths = { 3 };
    // Read once: the line keeps this colour through later theme changes.
    centre.lineColor = ThemeManager::shared().color(QStringLiteral("Tuner.targetTuneColor")).value_or(Qt::black);
    // Clearing first keeps exactly one centre line.
    chart->leftAxis.removeAllLimitLines();
    chart->leftAxis.addLimitLine(centre);
}

void SessionNoteHistoryCell::configure()
{
    // With no history the call returns, and the labels keep whatever they showed before.
    if (!noteHistory)
        return;
    const NoteHistory& note = *noteHistory;
    const Settings& settings = Settings::shared();

    // A damaged note number beyond int shows no name rather than a wrapped one.
    const qint64 written = note.note - qint64(settings.transposition.value().transposition);
    if (written >= std::numeric_limits<int>::min() && written <= std::numeric_limits<int>::max()) {
        const int n = int(written);
        // The octave is (n - 12) / 12 in integer division; for example, 60 gives (60 - 12) / 12 =
        // 4.
        noteLabel->setText(TuningManager::note(n).name + QString::number((n - 12) / 12));
    } else {
        noteLabel->setText(QString());
    }

    const qint64 percent = SessionScoreCell::score(note.percentInTune);
    percentLabel->setText(QString::number(percent) + '%');
    // Only a score of exactly 100 replaces the deviation with "In Tune".
    if (percent == 100)
        deviationLabel->setText(QStringLiteral("In Tune"));
    else
        deviationLabel->setText(QString::asprintf("%.1f ", double(std::abs(note.averageDeviation)))
            + (note.averageDeviation < 0 ? QStringLiteral("flat") : QStringLiteral("sharp")));

    const float tolerance
        = SessionStatistics::inTuneTolerance(settings.tuningWidth.value(), settings.vibratoWidth.value());
    // A strict comparison: a deviation equal to the tolerance counts as out of tune. Both badges
    // get the same colour whatever the percentage says.
    const QString colour = std::abs(note.averageDeviation) < tolerance ? QStringLiteral("Tuner.targetTuneColor")
                                                                       : QStringLiteral("Tuner.outTuneColor");
    // White text on either colour.
    fillBadge(deviationLabel, colour);
    fillBadge(percentLabel, colour);

    // Zero or negative counts hide the text; 1 gives "Played 1 time" and 3 gives "Played 3 times".
    if (note.playCount < 1)
        playCountLabel->setText(QString());
    else
        playCountLabel->setText(QStringLiteral("Played ") + QString::number(note.playCount)
            + (note.playCount == 1 ? QStringLiteral(" time") : QStringLiteral(" times")));

    // Only the plotted points are clamped. A deviation of 25 is drawn at 18, while its label below
    // still reads "+25.0".
    const auto limited = [](double value) { return std::clamp(value, -envelopeLimit, envelopeLimit); };
    // The attack sits at 0.3, the sustain holds flat from 1.2 to 4.8, and the release sits at 5.7.
    LineChartDataSet results(
        {
            { 0.3, limited(note.averageAttackDeviation) },
            { 1.2, limited(note.averageSustainDeviation) },
            { 4.8, limited(note.averageSustainDeviation) },
            { 5.7, limited(note.averageReleaseDeviation) },
        },
        QStringLiteral("Results"));
    results.drawFilledEnabled = true;
    results.fillAlpha = 1;
    results.fillFormatter = std::make_shared<MyFillFormatter>();
    const ThemeManager& theme = ThemeManager::shared();
    const std::optional<QColor> outOfTune = theme.color(QStringLiteral("Tuner.outTuneColor"));
    const std::optional<QColor> inTune = theme.color(QStringLiteral("Tuner.targetTuneColor"));
    results.lineWidth = 0;
    if (outOfTune && inTune) {
        // The stops put the in-tune colour at 0.5, with the out-of-tune colour at 0.3 and 0.7.
        results.fill = LinearGradientFill { { *outOfTune, *inTune, *outOfTune }, { 0.3, 0.5, 0.7 }, 90 };
    } else {
        // A theme without the colours: the envelope as a bare line.
        results.drawFilledEnabled = false;
        results.lineWidth = 1.5;
        results.color = theme.color(QStringLiteral("Global.textColor")).value_or(Qt::gray);
    }
    results.mode = LineChartDataSet::Mode::horizontalBezier;
    // setData is given the whole list, so a reused cell shows only this note's envelope.
    attackSustainReleaseGraphView->setData({ results });
    attackSustainReleaseGraphView->animate(1.0, QEasingCurve::InOutSine);

    attackLabel->setText(envelopeText("Attack ", note.averageAttackDeviation));
    sustainLabel->setText(envelopeText("Sustain ", note.averageSustainDeviation));
    releaseLabel->setText(envelopeText("Release ", note.averageReleaseDeviation));
}

// A fixed preferred size of 375 by 144.
QSize SessionNoteHistoryCell::sizeHint() const { return { 375, 144 }; }

void SessionNoteHistoryCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void SessionNoteHistoryCell::layoutSubviews()
{
    // The note and its numbers on top, the envelope across the card below them with its
    // three values underneath.
    const int w = width();
    // 20 px margins on both sides.
    const int left = 20;
    const int right = w - 20;
    noteLabel->setGeometry(left, 14, 120, 30);
    playCountLabel->setGeometry(left, 44, 150, 18);
    deviationLabel->setGeometry(right - 100, 22, 100, 26);
    // The percent badge sits 6 px to the left of the 100 px deviation badge, starting at right -
    // 162.
    percentLabel->setGeometry(right - 100 - 6 - 56, 22, 56, 26);
    // max(1, ...) keeps the chart width positive in a cell narrower than 40 px.
    const int chartWidth = std::max(1, right - left);
    attackSustainReleaseGraphView->setGeometry(left, 66, chartWidth, 48);
    // The remainder goes to the release label: a width of 335 splits as 111, 111 and 113.
    const int third = chartWidth / 3;
    attackLabel->setGeometry(left, 118, third, 16);
    sustainLabel->setGeometry(left + third, 118, third, 16);
    releaseLabel->setGeometry(left + 2 * third, 118, chartWidth - 2 * third, 16);

    attackSustainReleaseGraphView->notifyDataSetChanged();
    QPainterPath card;
    card.addRoundedRect(
        QRectF(cardInset, cardInset, width() - 2 * cardInset, height() - cardInset), cardRadius, cardRadius);
    // The card and its shadow use the same shape, so the shadow follows the card's outline.
    shadowLayer->path = card;
    shadowLayer->shadowPath = card;
    update();
}

void SessionNoteHistoryCell::paintEvent(QPaintEvent*)
{
    // The constructor sets shadowLayer, so this guard only matters if it is later reset.
    if (!shadowLayer)
        return;
    const CardLayer& layer = *shadowLayer;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow: rings of the shadow colour fading outwards over the radius, kept
    // inside the cell's margins by the cell's own clip.
    painter.setPen(Qt::NoPen);
    const QPainterPath shadow = layer.shadowPath.translated(layer.shadowOffset);
    // One ring per point of radius, and at least one: a radius of 6 gives 6 rings.
    const int rings = std::max(1, int(std::ceil(layer.shadowRadius)));
    // The widest ring is drawn first and the narrower ones over it, so the shadow darkens towards
    // the card.
    for (int ring = rings; ring >= 1; --ring) {
        QColor colour = layer.shadowColor;
        const double share = 1.0 - double(ring) / double(rings + 1);
        // Opacity 0.35 with 6 rings gives ring 1 a share of 1 - 1/7 ≈ 0.86 and an alpha of about
        // 0.107, while ring 6 has a share of about 0.14 and an alpha of about 0.003.
        colour.setAlphaF(std::clamp(layer.shadowOpacity * share * share / rings * 2.5, 0.0, 1.0));
        QPainterPathStroker stroker;
        // Half of the stroke width lies outside the path, so ring r reaches r * radius / rings
        // outside the card; with 6 rings of radius 6, ring 6 reaches 6 px.
        stroker.setWidth(2.0 * ring * layer.shadowRadius / rings);
        stroker.setJoinStyle(Qt::RoundJoin);
        painter.setBrush(colour);
        // Uniting with the shape fills the inside too, not just a band along the outline.
        painter.drawPath(stroker.createStroke(shadow).united(shadow));
    }
    // The card is drawn last, over its shadow.
    layer.paint(painter);
}
