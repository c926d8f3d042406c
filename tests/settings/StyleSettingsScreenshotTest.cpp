// The style form for a person to look at, with the icons locked and unlocked, in both
// themes, and the merchandise strip with a few products. PNGs under the build folder's
// tests/output/settings.
#include "StyleSettingsFixture.h"
#include "settings/SettingsSwagCell.h"
#include "support/ScreenshotPath.h"
#include "ui/CollectionView.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A product picture: a coloured shirt shape on a light ground.
QString productPicture(const QTemporaryDir& folder, const QString& name, const QColor& colour)
{
    // The twelve points trace a shirt outline on the 240 by 240 ground: a body from x 70 to 170
    // and down to y 210, and sleeves that reach out to x 30 and 210.
    QImage picture(240, 240, QImage::Format_ARGB32);
    picture.fill(QColor(0xf2, 0xf2, 0xf2));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygonF({ { 70, 40 }, { 100, 30 }, { 140, 30 }, { 170, 40 }, { 210, 80 }, { 185, 105 },
        { 170, 95 }, { 170, 210 }, { 70, 210 }, { 70, 95 }, { 55, 105 }, { 30, 80 } }));
    painter.end();
    // The file lies inside the temporary folder, so it is removed when that folder goes out of
    // scope at the end of each theme pass, after the strip has been grabbed.
    const QString path = folder.filePath(name + ".png");
    picture.save(path);
    return path;
}

// Each run saves six images: the form locked and unlocked in the light and dark themes, and the
// strip once per theme.
TEST_F(StyleSettingsTest, ScreenshotsOfTheStyleFormAndTheMerchandiseStrip)
{
    for (bool light : { true, false }) {
        const QString theme = VeltoroThemeManager::themeName(light);
        for (int scored : { 0, 1 }) {
            Settings::shared().hasScored75Percent = scored;
            useTheme(light, false);
            // The unlocked pass chooses the pink circle icon and the locked pass clears the
            // choice, so each shot starts from a known icon.
            AlternateIcons::shared().setAlternateIconName(
                scored ? std::optional<QString>("icon-circle-pink") : std::nullopt, {});
            openForm();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(navigation.get()));
            // The short wait after exposure lets queued paint events run before the window is
            // grabbed.
            QTest::qWait(50);
            ASSERT_TRUE(navigation->grab().save(screenshotPath(
                "settings", QStringLiteral("style-form-%1-%2").arg(scored ? "unlocked" : "locked", theme))));
        }

        // The strip, alone in a form.
        QTemporaryDir pictures;
        auto* host = new SettingsBaseViewController;
        NavigationController navigation(host);
        NavigationItem::of(host)->setTitle("Merchandise");
        auto* form = new Form;
        auto* section = new FormSection;
        auto* strip = new SettingsSwagRow("swag");
        // The setup lambda captures the temporary folder by reference, so it must only run while
        // this theme pass is still going.
        strip->cellSetup([&pictures](SettingsSwagCell* cell, SettingsSwagRow*) {
            cell->products = {
                { "Veltoro Hoodie", "veltoro-hoodie", true, false, productPicture(pictures, "hoodie", Qt::darkGray) },
                { "Veltoro Stealth T-Shirt", "veltoro-stealth-t-shirt", true, true,
                    productPicture(pictures, "stealth", Qt::black) },
                { "Veltoro T-Shirt", "veltoro-t-shirt", true, false,
                    productPicture(pictures, "shirt", QColor(0xff4f8b)) },
                { "Veltoro Die-Cut Decals", "veltoro-die-cut-decals", true, true,
                    productPicture(pictures, "decals", QColor(0x2fd27a)) },
            };
            // The collection view is reloaded after the products are replaced, so it shows the new
            // list.
            cell->collectionView->reloadData();
        });
        section->append(strip);
        form->append(section);
        host->setForm(form);
        navigation.resize(390, 500);
        navigation.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigation));
        // The appearance transition is begun and ended by hand, marking the host screen as
        // appeared before the grab.
        navigation.beginAppearanceTransition(true, false);
        navigation.endAppearanceTransition();
        // This wait is longer than the form's 50 ms and gives the product pictures time before the
        // strip is grabbed.
        QTest::qWait(300);
        ASSERT_TRUE(navigation.grab().save(screenshotPath("settings", "merchandise-strip-" + theme)));
    }
}

} // namespace
