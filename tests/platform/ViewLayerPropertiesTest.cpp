/*
 * The test builds a white canvas with three child views styled through ViewLayerProperties. One is
 * styled by dynamic properties that applyInterfaceProperties() picks up, one by a setter for its
 * shadow, and one has its border colour set and then cleared. The canvas is grabbed to an image
 * and saved as a PNG, and the test checks both the getters and sampled pixels.
 */
#include "platform/gui/ViewLayerProperties.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Autofill with the palette's Window colour paints the view solid, so a pixel's colour shows which
// view, border or shadow drew it. The parent owns the view.
QWidget* filledView(QWidget* parent, const QColor& fill, const QRect& geometry)
{
    auto* view = new QWidget(parent);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, fill);
    view->setPalette(palette);
    view->setGeometry(geometry);
    return view;
}

TEST(ViewLayerPropertiesTest, CornersClipBordersDrawOverChildrenAndShadowsFallBelow)
{
    QWidget canvas;
    canvas.setAutoFillBackground(true);
    QPalette palette = canvas.palette();
    palette.setColor(QPalette::Window, Qt::white);
    canvas.setPalette(palette);
    canvas.resize(360, 140);

    // Set as an interface file would: dynamic properties, applied after loading.
    QWidget* rounded = filledView(&canvas, QColor("#21CE98"), QRect(20, 20, 100, 100));
    // Plain dynamic properties have no effect until applyInterfaceProperties() runs on the canvas
    // below.
    rounded->setProperty("cornerRadius", 30);
    rounded->setProperty("borderWidth", 6);
    rounded->setProperty("borderColor", QColor(Qt::red));
    // The label's own background covers a strip 40 to 60 pixels down the rounded view, which is
    // canvas rows 60 to 80.
    auto* label = new QLabel("covered", rounded);
    label->setAutoFillBackground(true);
    label->setGeometry(0, 40, 100, 20);
    ViewLayerProperties::applyInterfaceProperties(&canvas);

    QWidget* shadowed = filledView(&canvas, QColor("#3366CC"), QRect(140, 20, 100, 100));
    ViewLayerProperties::setShadowRadius(shadowed, 8);

    QWidget* cleared = filledView(&canvas, QColor("#888888"), QRect(260, 20, 80, 100));
    ViewLayerProperties::setBorderWidth(cleared, 4);
    ViewLayerProperties::setBorderColor(cleared, QColor(Qt::black));
    // Clearing the colour with nullopt leaves the 4-pixel width set but should draw no border.
    ViewLayerProperties::setBorderColor(cleared, std::nullopt);

    canvas.show();
    const QImage image = canvas.grab().toImage();
    QDir().mkpath(VELTORO_TEST_OUTPUT_DIR);
    image.save(QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/view_layer_properties.png");

    EXPECT_EQ(ViewLayerProperties::cornerRadius(rounded), 30);
    EXPECT_EQ(ViewLayerProperties::borderWidth(rounded), 6);
    EXPECT_EQ(ViewLayerProperties::borderColor(rounded), QColor(Qt::red));
    EXPECT_EQ(ViewLayerProperties::shadowRadius(shadowed), 8);
    EXPECT_FALSE(ViewLayerProperties::borderColor(cleared));

    // Canvas (22,22) is local (2,2), in the corner outside the 30-pixel arc, so the white canvas
    // shows through.
    EXPECT_EQ(image.pixelColor(22, 22), QColor(Qt::white)) << "the rounded corner is clipped";
    // Local (50,10) lies past the 6-pixel border, so the fill shows.
    EXPECT_EQ(image.pixelColor(70, 30), QColor("#21CE98")) << "inside the border";
    EXPECT_EQ(image.pixelColor(70, 22), QColor(Qt::red)) << "border along the top";
    // Local (2,50) is inside both the border band and the label strip, so red here means the
    // border is drawn above the child.
    EXPECT_EQ(image.pixelColor(22, 70), QColor(Qt::red)) << "border drawn over the child label";
    // The view ends at row 120, so row 123 is 3 pixels below it; a lightness under 250 means
    // something darker than the white canvas.
    EXPECT_LT(image.pixelColor(190, 123).lightness(), 250) << "shadow just below the shadowed view";
    EXPECT_EQ(image.pixelColor(190, 60), QColor("#3366CC"));
    // Local x of 2 lies inside where a 4-pixel border would be, yet the fill shows.
    EXPECT_EQ(image.pixelColor(262, 70), QColor("#888888")) << "a cleared border colour draws nothing";
}

}
