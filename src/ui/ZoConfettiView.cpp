/*
 * Rains confetti by adding an EmitterLayer along the widget's top edge on each start, with one
 * emitter cell per colour whose rates, speeds and spins scale with intensity. A QTimer ticks about
 * every 16 ms. Each tick measures the real time since the last one, advances every layer by at
 * most 0.1 s, requests a repaint, and stops the timer once every layer reports idle. paintEvent
 * draws the layers oldest first. stop only zeroes the birth rate of the emitter of the last start,
 * so particles already emitted keep falling until they expire.
 */
#include "ui/ZoConfettiView.h"

#include "platform/ErrorReporter.h"
#include "platform/Resources.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// The bundle of confetti pictures among the resources.
const QString bundleName = QStringLiteral("ZoConfettiView.bundle");
constexpr int frameInterval = 16; // milliseconds, about 60 frames a second
}

ZoConfettiView::ZoConfettiView(QWidget* parent)
    : QWidget(parent)
{
    timer_.setInterval(frameInterval);
    connect(&timer_, &QTimer::timeout, this, &ZoConfettiView::tick);
    setup();
}

void ZoConfettiView::setup()
{
    colors = { QColor::fromRgbF(0.95f, 0.40f, 0.27f), QColor::fromRgbF(1.00f, 0.78f, 0.36f),
        QColor::fromRgbF(0.48f, 0.78f, 0.64f), QColor::fromRgbF(0.30f, 0.76f, 0.85f),
        QColor::fromRgbF(0.58f, 0.39f, 0.55f) };
    intensity = 0.5f;
    // A default ConfettiType is the bundled confetti picture kind.
    type = ConfettiType();
    active = false;
}

void ZoConfettiView::start()
{
    auto layer = std::make_unique<EmitterLayer>();
    layer->emitterShape = EmitterLayer::Shape::line;
    // The line emitter is centred on the top edge and spans the width the view has at this start,
    // so particles leave from anywhere along the top. A later resize does not move an emitter that
    // already exists.
    layer->emitterPosition = QPointF(width() / 2.0, 0);
    layer->emitterSize = QSizeF(width(), 1);
    QList<EmitterCell> cells;
    for (const QColor& color : colors)
        cells.append(confettiWithColor(color));
    layer->setEmitterCells(cells);
    emitter = layer.get();
    layers_.push_back(std::move(layer));
    active = true;
    // A running timer keeps its clock, so a second start does not reset the time measured between
    // ticks.
    if (!timer_.isActive()) {
        clock_.start();
        timer_.start();
    }
}

void ZoConfettiView::stop()
{
    if (emitter)
        emitter->birthRate = 0;
    active = false;
}

bool ZoConfettiView::isActive() const { return active; }

EmitterCell ZoConfettiView::confettiWithColor(const QColor& color)
{
    // With the default intensity of 0.5, each cell gets birth rate 3, lifetime 7, velocity 175
    // with range 40, and spin 1.75 with range 1.5.
    const float i = intensity;
    EmitterCell cell;
    cell.birthRate = 6 * i;
    cell.lifetime = 14 * i;
    cell.lifetimeRange = 0;
    cell.color = color;
    cell.velocity = 350 * i;
    cell.velocityRange = 80 * i;
    cell.emissionLongitude = M_PI;
    cell.emissionRange = M_PI;
    cell.spin = 3.5 * i;
    cell.spinRange = 3 * i;
    cell.scaleRange = i;
    cell.scaleSpeed = -0.1 * i;
    // An unreadable picture gives the cell an empty image rather than failing the start.
    cell.contents = image(type).value_or(QImage());
    return cell;
}

QString ZoConfettiView::pictureName(ConfettiType::Kind kind)
{
    switch (kind) {
    case ConfettiType::Kind::confetti:
        return QStringLiteral("confetti");
    case ConfettiType::Kind::triangle:
        return QStringLiteral("triangle");
    case ConfettiType::Kind::star:
        return QStringLiteral("star");
    case ConfettiType::Kind::diamond:
        return QStringLiteral("diamond");
    case ConfettiType::Kind::image:
        break;
    }
    // The image kind has no bundle file, so it falls through to an empty name.
    return {};
}

std::optional<QImage> ZoConfettiView::image(const ConfettiType& type)
{
    if (type.kind == ConfettiType::Kind::image)
        return type.picture;
    const QString file = Resources::directory() + '/' + bundleName + '/' + pictureName(type.kind) + ".png";
    QFile picture(file);
    QImage result;
    // A failure to open the file and a failure to decode it as PNG are both recorded with the file
    // path and QFile's error text.
    if (!picture.open(QIODevice::ReadOnly) || !result.loadFromData(picture.readAll(), "PNG")) {
        ErrorReporter::recordError(
            QStringLiteral("confetti picture"), QStringLiteral("cannot read %1: %2").arg(file, picture.errorString()));
        return std::nullopt;
    }
    return result;
}

QList<EmitterLayer*> ZoConfettiView::emitterLayers() const
{
    QList<EmitterLayer*> result;
    for (const auto& layer : layers_)
        result.append(layer.get());
    return result;
}

void ZoConfettiView::advance(qreal seconds)
{
    for (const auto& layer : layers_)
        layer->advance(seconds);
    update();
}

void ZoConfettiView::tick()
{
    // restart returns the milliseconds since the previous tick and resets the clock for the next
    // one.
    const qreal seconds = clock_.restart() / 1000.0;
    // A stalled event loop must not burst out a second's worth of particles at once.
    advance(std::min(seconds, 0.1));
    // Layers are never removed, so finished emitters are still advanced and painted on every tick
    // until all of them are idle.
    const bool idle = std::all_of(layers_.cbegin(), layers_.cend(), [](const auto& layer) { return layer->isIdle(); });
    if (idle)
        timer_.stop();
}

void ZoConfettiView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& layer : layers_)
        layer->paint(painter);
}
