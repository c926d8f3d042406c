/*
 * Draws the tuner's trace of recent readings as path layers painted in list order: an optional
 * volume envelope, the cents line and a note layer. redraw() rebuilds the paths from the tuning
 * manager's history, with the newest reading at the start of the time axis and the same fixed or
 * plain cents scale as the indicator, then schedules a repaint. paintEvent() only fills and
 * strokes the stored paths. Redraws follow resizes, changes of line style and calls from the
 * indicator.
 */
#include "tuner/TuningIndicatorPlotView.h"

#include "audio/TuningManager.h"
#include "model/Settings.h"
#include "platform/gui/ThemeManager.h"
#include "tuner/ColorExtension.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

TuningIndicatorPlotView::TuningIndicatorPlotView(QWidget* parent)
    : QWidget(parent)
{
    // Clicks pass through to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    Settings& settings = Settings::shared();

    volume.lineWidth = 1;
    // The layer order sets the paint order, so the envelope, when present, lies beneath the line.
    if (settings.bDrawTunerVolume)
        sublayers.append(&volume);

    shape.fillColor = Qt::transparent;
    shape.lineWidth = 2;
    ThemeManager::shared().bindColor(
        this, QStringLiteral("shape.strokeColor"), QStringLiteral("Tuner.CG.lineColor"), [this](const QColor& color) {
            shape.strokeColor = color;
            update();
        });
    sublayers.append(&shape);

    notes.fillColor = Qt::transparent;
    sublayers.append(&notes);

    disposeBag.insert(settings.tuningIndicatorLine.subscribe([this](const TuningIndicatorLine&) { redraw(); }));
}

float TuningIndicatorPlotView::pixelsPerCent() const
{
    const Settings& settings = Settings::shared();
    const float length = settings.bIndicatorHorizontal.value() ? float(width()) : float(height());
    // Uses the same scale as the indicator, a quarter of the axis for twice the tolerance; the
    // axis is the width when bIndicatorHorizontal is true.
    return float(length * 0.25f) / (2.0f * std::max(TuningManager::shared().tolerance(), minimumTolerance));
}

void TuningIndicatorPlotView::redraw()
{
    const std::vector<TuningHistory>& history = TuningManager::shared().tuningHistory;
    const int n = int(history.size());
    // With fewer than three entries the previous paths stay in place.
    if (n < 3)
        return;

    const Settings& settings = Settings::shared();
    const bool horizontal = settings.bIndicatorHorizontal.value();
    const bool fixedRange = settings.bTunerRangeStatic.value();
    const TuningIndicatorLine line = settings.tuningIndicatorLine.value();
    const bool drawVolume = settings.bDrawTunerVolume;
    const float w = float(width());
    const float h = float(height());
    const float k = carrotHeight;
    const float perCent = fixedRange ? pixelsPerCent() : 0.0f;

    // Volumes are normalised against the loudest entry, which then reaches r = 1.
    float maxVolume = 0;
    for (const TuningHistory& entry : history)
        maxVolume = std::max(maxVolume, entry.volume);

    QPainterPath path;
    QList<QPointF> volumePoints;
    // Index i = 0 is the newest entry, at the start of the time axis; with 5 entries and a width
    // of 400 each step is 100 and the oldest entry lands at 400.
    for (int i = 0; i < n; ++i) {
        const TuningHistory& entry = history[size_t(n - 1 - i)];
        const float v = entry.centsOffset;
        float x = 0;
        float y = 0;
        if (horizontal)
            y = h * float(i) / float(n - 1);
        else
            x = w * float(i) / float(n - 1);
        if (fixedRange) {
            if (horizontal)
                x = std::clamp(w / 2 + perCent * v, k, std::max(k, w - k));
            else
                y = std::clamp(h / 2 - perCent * v, k, std::max(k, h - k));
        } else {
            const float f = (v + 50) / 100;
            if (horizontal)
                x = k + f * (w - 2 * k);
            else
                y = k + (1 - f) * (h - 2 * k);
        }
        const QPointF point(std::round(x), std::round(y));
        if (i == 0) {
            path.moveTo(point);
        } else {
            // In disconnected mode a change of note starts a new subpath; the oldest point is
            // still joined, so the path does not end on a lone point.
            const TuningHistory& visitedBefore = history[size_t(n - i)];
            const bool isOldest = i == n - 1;
            if (line == TuningIndicatorLine::disconnected && entry.note != visitedBefore.note && !isOldest)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        if (maxVolume > 0 && drawVolume) {
            const float r = entry.volume / maxVolume;
            volumePoints.append(horizontal ? QPointF(r, i) : QPointF(i, r));
        }
    }

    shape.path = line == TuningIndicatorLine::none ? QPainterPath() : path;

    if (drawVolume) {
        const float length = horizontal ? w : h;
        // The envelope is as thick as the indicator's centre band.
        const float thickness = (fixedRange ? 0.25f : (2 * TuningManager::shared().tolerance()) / 100) * length;
        const QRectF rect = horizontal ? QRectF(w / 2 - thickness / 2, 0, thickness, h)
                                       : QRectF(0, h / 2 - thickness / 2, w, thickness);
        volume.path = volumePath(volumePoints, rect);
        if (const std::optional<QColor> color = ThemeManager::shared().color(QStringLiteral("Tuner.targetTuneColor"))) {
            volume.fillColor = adjust(*color, -0.2);
            volume.strokeColor = volume.fillColor;
        }
    }
    update();
}

// Builds half of the envelope, closed along a baseline of zero, and maps it so that r = 1 reaches
// half the rect's thickness from the centre line. It then flips the transform and adds the mirror
// image. Example: a thickness of 40 gives a half of 20, so r 0.5 spans 10 px on each side.
// Dividing by the point count leaves the last point one step short of the end.
QPainterPath TuningIndicatorPlotView::volumePath(const QList<QPointF>& points, const QRectF& rect)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    const qreal m = points.size();
    QTransform transform;
    QPolygonF polyline;
    if (Settings::shared().bIndicatorHorizontal.value()) {
        const qreal half = std::floor(rect.width() / 2);
        transform.translate(rect.x() + half, 0);
        transform.scale(-half, rect.height() / m);
        polyline << QPointF(0, points.first().y()) << QPolygonF(points) << QPointF(0, points.last().y());
        path.addPolygon(transform.map(polyline));
        transform.scale(-1, 1);
    } else {
        const qreal half = std::floor(rect.height() / 2);
        transform.translate(0, rect.y() + half);
        transform.scale(rect.width() / m, -half);
        polyline << QPointF(points.first().x(), 0) << QPolygonF(points) << QPointF(points.last().x(), 0);
        path.addPolygon(transform.map(polyline));
        transform.scale(1, -1);
    }
    path.addPolygon(transform.map(polyline));
    path.closeSubpath();
    return path;
}

void TuningIndicatorPlotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ShapeLayer* layer : std::as_const(sublayers)) {
        if (layer->path.isEmpty())
            continue;
        // A clear stroke colour or zero width gives no pen, and a clear fill gives no brush, so
        // the cents line is drawn as an outline only.
        const bool stroked = layer->strokeColor.alpha() > 0 && layer->lineWidth > 0;
        painter.setPen(stroked ? QPen(layer->strokeColor, layer->lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                               : QPen(Qt::NoPen));
        painter.setBrush(layer->fillColor.alpha() > 0 ? QBrush(layer->fillColor) : QBrush(Qt::NoBrush));
        painter.drawPath(layer->path);
    }
}

void TuningIndicatorPlotView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Positions depend on the size, so the paths are rebuilt.
    redraw();
}
