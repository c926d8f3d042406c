/*
 * Tests for the confetti view: its default colours and intensity, how a cell's parameters follow
 * intensity, the loading of pictures and the fallback when one is missing, and the start and stop
 * cycle of its emitter layers. Tests drive the simulation by hand with `advance(seconds)`, so
 * particle counts are exact. `start` creates a line emitter along the top edge with one cell per
 * colour. `stop` sets the newest emitter's birth rate to zero, and its particles then die off
 * within their lifetime. The last test renders stars on a coloured background and saves a
 * screenshot.
 */
#include "ui/ZoConfettiView.h"

#include "platform/ErrorReporter.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Kind = ZoConfettiView::ConfettiType::Kind;

TEST(ZoConfettiView, SetupGivesFiveColoursAtHalfIntensity)
{
    ZoConfettiView view;
    ASSERT_EQ(view.colors.size(), 5);
    EXPECT_EQ(view.colors[0], QColor::fromRgbF(0.95f, 0.40f, 0.27f));
    EXPECT_EQ(view.colors[4], QColor::fromRgbF(0.58f, 0.39f, 0.55f));
    EXPECT_FLOAT_EQ(view.intensity, 0.5f);
    EXPECT_EQ(view.type.kind, Kind::confetti);
    // A new view is idle and has no emitter until `start` is called.
    EXPECT_FALSE(view.isActive());
    EXPECT_EQ(view.emitter, nullptr);
}

TEST(ZoConfettiView, CellParametersScaleWithIntensity)
{
    ZoConfettiView view;
    const EmitterCell cell = view.confettiWithColor(Qt::blue);
    // Both birth rates fit six times the intensity: 0.5 gives 3, and 0.8 gives 4.8.
    EXPECT_FLOAT_EQ(cell.birthRate, 3);
    EXPECT_FLOAT_EQ(cell.lifetime, 7);
    EXPECT_FLOAT_EQ(cell.lifetimeRange, 0);
    EXPECT_DOUBLE_EQ(cell.velocity, 175);
    EXPECT_DOUBLE_EQ(cell.velocityRange, 40);
    EXPECT_DOUBLE_EQ(cell.emissionLongitude, M_PI);
    EXPECT_DOUBLE_EQ(cell.emissionRange, M_PI);
    EXPECT_DOUBLE_EQ(cell.spin, 1.75);
    EXPECT_DOUBLE_EQ(cell.spinRange, 1.5);
    EXPECT_DOUBLE_EQ(cell.scaleRange, 0.5);
    EXPECT_DOUBLE_EQ(cell.scaleSpeed, -0.05);
    EXPECT_EQ(cell.color, QColor(Qt::blue));

    view.intensity = 0.8f;
    EXPECT_NEAR(view.confettiWithColor(Qt::blue).birthRate, 4.8, 1e-5);
}

TEST(ZoConfettiView, EveryPictureOfTheBundleLoads)
{
    for (Kind kind : { Kind::confetti, Kind::triangle, Kind::star, Kind::diamond }) {
        const auto picture = ZoConfettiView::image({ kind, {} });
        ASSERT_TRUE(picture.has_value()) << ZoConfettiView::pictureName(kind).toStdString();
        EXPECT_FALSE(picture->isNull());
    }
    QImage own(4, 4, QImage::Format_ARGB32);
    own.fill(Qt::green);
    // A type built from an image returns that image unchanged, not a bundled picture.
    EXPECT_EQ(ZoConfettiView::image(ZoConfettiView::ConfettiType::withImage(own)), own);
}

TEST(ZoConfettiView, AMissingPictureIsReportedAndGivesNoImage)
{
    QTemporaryDir resources;
    // The folder holds only an empty marker file and no pictures, so looking up the star picture
    // there fails.
    QFile marker(resources.filePath("MAIN_TUNER.pd"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    qputenv("VELTORO_RESOURCES", resources.path().toUtf8());
    QStringList reports;
    ErrorReporter::setListener([&](const QString& context, const QString&) { reports.append(context); });

    EXPECT_FALSE(ZoConfettiView::image({ Kind::star, {} }).has_value());
    ZoConfettiView view;
    view.resize(100, 100);
    view.start();
    view.advance(1);
    EXPECT_GT(view.emitter->particleCount(), 0); // drawn as plain squares
    EXPECT_TRUE(view.emitter->emitterCells().first().contents.isNull());

    // Listener and variable are reset before the check, so later tests use the normal resources
    // even when it fails.
    ErrorReporter::setListener({});
    qunsetenv("VELTORO_RESOURCES");
    EXPECT_FALSE(reports.isEmpty());
}

TEST(ZoConfettiView, EmitsFromTheTopEdgeUntilStopped)
{
    ZoConfettiView view;
    view.resize(300, 400);
    view.start();
    ASSERT_NE(view.emitter, nullptr);
    EXPECT_TRUE(view.isActive());
    EXPECT_EQ(view.emitter->emitterShape, EmitterLayer::Shape::line);
    // The emitter is centred on the top edge: 300 / 2 gives x 150, and y is 0.
    EXPECT_EQ(view.emitter->emitterPosition, QPointF(150, 0));
    EXPECT_EQ(view.emitter->emitterSize, QSizeF(300, 1));
    ASSERT_EQ(view.emitter->emitterCells().size(), 5);
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(view.emitter->emitterCells()[index].color, view.colors[index]);

    // Three a second for each of five colours, all falling from the top edge.
    view.advance(1);
    // 3 a second × 5 cells × 1 second gives 15.
    EXPECT_EQ(view.emitter->particleCount(), 15);
    view.advance(0.5);
    for (const auto& particle : view.emitter->particles()) {
        EXPECT_GE(particle.position.y(), 0);
        // Spreading velocity lets particles drift sideways, so up to 120 pixels past either side
        // of the 300-pixel width is allowed.
        EXPECT_GE(particle.position.x(), -120);
        EXPECT_LE(particle.position.x(), 420);
    }

    view.stop();
    EXPECT_FALSE(view.isActive());
    EXPECT_EQ(view.emitter->birthRate, 0);
    const int emitted = view.emitter->particleCount();
    view.advance(0.5);
    // With birth at zero, no new particles appear, so the count can only fall.
    EXPECT_LE(view.emitter->particleCount(), emitted);
    // Everything emitted has run out its seven seconds.
    view.advance(7);
    EXPECT_EQ(view.emitter->particleCount(), 0);
    EXPECT_TRUE(view.emitter->isIdle());
    // An idle emitter stays attached; it isn't removed once it empties.
    EXPECT_EQ(view.emitterLayers().size(), 1);
}

TEST(ZoConfettiView, ASecondStartAddsAnEmitterAndStopOnlyEndsTheLast)
{
    ZoConfettiView view;
    view.resize(200, 200);
    view.start();
    EmitterLayer* first = view.emitter;
    view.start();
    ASSERT_EQ(view.emitterLayers().size(), 2);
    EXPECT_NE(view.emitter, first);
    view.stop();
    // `stop` ends only the newest emitter; the first keeps a birth rate of 1 and makes its full 15
    // particles in one second.
    EXPECT_EQ(first->birthRate, 1);
    EXPECT_EQ(view.emitter->birthRate, 0);
    view.advance(1);
    EXPECT_EQ(first->particleCount(), 15);
    EXPECT_EQ(view.emitter->particleCount(), 0);
}

TEST(ZoConfettiView, Screenshot)
{
    QWidget background;
    background.resize(320, 240);
    background.setAutoFillBackground(true);
    QPalette palette = background.palette();
    palette.setColor(QPalette::Window, QColor("#1C0C47"));
    background.setPalette(palette);
    auto* view = new ZoConfettiView(&background);
    view->setGeometry(background.rect());
    view->type = { Kind::star, {} };
    view->start();
    // A fixed seed makes the particle layout, and so the saved picture, the same on every run.
    view->emitter->seed(7);
    // Ninety frames of 1/60 s give 1.5 s of simulation.
    for (int frame = 0; frame < 90; ++frame)
        view->advance(1.0 / 60);
    const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    const QImage image = background.grab().toImage();
    EXPECT_TRUE(image.save(folder + "/ZoConfettiView.png"));

    // Stars of every colour over a background that mostly still shows.
    ASSERT_EQ(image.size(), QSize(320, 240));
    int backgroundPixels = 0;
    // For each palette colour, this keeps the smallest largest-channel difference seen on any
    // pixel; 255 is the worst possible value.
    QList<int> closest(view->colors.size(), 255);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == QColor("#1C0C47"))
                ++backgroundPixels;
            for (qsizetype c = 0; c < view->colors.size(); ++c) {
                const QColor& colour = view->colors[c];
                closest[c] = std::min(closest[c],
                    std::max({ std::abs(pixel.red() - colour.red()), std::abs(pixel.green() - colour.green()),
                        std::abs(pixel.blue() - colour.blue()) }));
            }
        }
    }
    // More than half of the pixels must still be the exact background colour.
    EXPECT_GT(backgroundPixels, image.width() * image.height() / 2);
    // Each colour must appear somewhere, within 8 on every channel.
    for (qsizetype c = 0; c < closest.size(); ++c)
        EXPECT_LE(closest[c], 8) << "no pixel of colour " << c << " " << view->colors[c].name().toStdString();
}

} // namespace
