// The merchandise strip: the unlock rules and messages, the tile's name and picture, the
// product record's JSON form, and what a click on a tile logs.
#include "model/Settings.h"
#include "platform/gui/ImageCache.h"
#include "settings/MonetizrProduct.h"
#include "settings/ProductUnlock.h"
#include "settings/SettingsSwagCell.h"
#include "settings/SettingsSwagCollectionViewCell.h"
#include "support/Eventually.h"
#include "support/RecordingAnalyticsProvider.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The three counters as a test sets them, put back afterwards.
class Counters : public ::testing::Test {
protected:
    void SetUp() override { set(0, 0, 0); }
    void TearDown() override { set(0, 0, 0); }
    // Writes the two score counters and the day count straight into the shared settings; SetUp()
    // and TearDown() zero them, so no test inherits another test's counts.
    static void set(int scored75, int scored90, int days)
    {
        Settings& settings = Settings::shared();
        settings.hasScored75Percent = scored75;
        settings.hasScored90Percent = scored90;
        settings.appDayCount = days;
    }
};

using ProductUnlockTest = Counters;

// The stealth shirt needs five scores of 90%: at four, one more is asked for, and at five it is
// unlocked while the message still says zero. It ignores the other counters, so 9/0/9 still asks
// for five. The concept shirt needs seven days; at six the message reads "1 more day" with no
// "for". The decals need three scores of 75%. A tag with no rule, even one that differs only in
// letter case, or an empty tag, is unlocked with an empty message.
TEST_F(ProductUnlockTest, RewardsUnlockAtTheirCountsAndSayWhatIsLeft)
{
    const QString stealth = "veltoro-stealth-t-shirt";
    const QString conceptShirt = "veltoro-concept-t-shirt";
    const QString decals = "veltoro-die-cut-decals";
    const struct {
        QString tag;
        int scored75, scored90, days;
        bool unlocked;
        QString message;
    } cases[] {
        { stealth, 0, 4, 0, false, "Score 90% or higher on a practice session 1 more time to unlock this." },
        { stealth, 0, 5, 0, true, "Score 90% or higher on a practice session 0 more times to unlock this." },
        { stealth, 9, 0, 9, false, "Score 90% or higher on a practice session 5 more times to unlock this." },
        { conceptShirt, 0, 0, 2, false, "Tune with Veltoro for 5 more days to unlock this." },
        { conceptShirt, 0, 0, 6, false, "Tune with Veltoro 1 more day to unlock this." },
        { conceptShirt, 0, 0, 7, true, "Tune with Veltoro for 0 more days to unlock this." },
        { decals, 0, 0, 0, false, "Score 75% or higher on a practice session 3 more times to unlock this." },
        { decals, 2, 0, 0, false, "Score 75% or higher on a practice session 1 more time to unlock this." },
        { decals, 3, 0, 0, true, "Score 75% or higher on a practice session 0 more times to unlock this." },
        // A counter below zero still asks for the whole threshold and more, never less.
        { decals, -2, 0, 0, false, "Score 75% or higher on a practice session 5 more times to unlock this." },
        { "veltoro-hoodie", 0, 0, 0, true, "" },
        { "veltoro-t-shirt", 0, 0, 0, true, "" },
        { "veltoro-decals", 0, 0, 0, true, "" },
        { "Veltoro-Die-Cut-Decals", 0, 0, 0, true, "" },
        { "", 0, 0, 0, true, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2/%3/%4").arg(c.tag).arg(c.scored75).arg(c.scored90).arg(c.days).toStdString());
        set(c.scored75, c.scored90, c.days);
        EXPECT_EQ(isProductUnlocked(c.tag), c.unlocked);
        EXPECT_EQ(productUnlockMessage(c.tag), c.message);
    }
}

// encoded() writes the five keys in a fixed order, and both decoded() and fromJson() give back an
// equal product. Keys beyond the five are ignored. Removing any one of the five keys, or giving it
// a value of another JSON type, makes fromJson() give nothing: the string "true" is not read as a
// bool and 1 is not read as claimable.
TEST(MonetizrProduct, ReadsOnlyCompleteRecordsOfTheRightTypesAndWritesTheKeysInOrder)
{
    const MonetizrProduct hoodie { "Veltoro Hoodie", "veltoro-hoodie", true, false, "/pictures/hoodie.png" };
    const QByteArray encoded = hoodie.encoded();
    EXPECT_EQ(encoded,
        R"({"name":"Veltoro Hoodie","product_tag":"veltoro-hoodie","is_active":true,"claimable":false,)"
        R"("product_thumbnail":"/pictures/hoodie.png"})");
    EXPECT_EQ(MonetizrProduct::decoded(encoded), hoodie);
    EXPECT_EQ(MonetizrProduct::fromJson(hoodie.toJson()), hoodie);

    // Parses the encoded bytes back into an object that serves as the base for the extra, missing
    // and mistyped variants.
    const QJsonObject complete = QJsonDocument::fromJson(encoded).object();
    QJsonObject extra = complete;
    extra.insert("price", 30);
    EXPECT_EQ(MonetizrProduct::fromJson(extra), hoodie);

    const struct {
        const char* key;
        QJsonValue wrong;
    } broken[] {
        { "name", 3 },
        { "product_tag", QJsonValue::Null },
        { "is_active", "true" },
        { "claimable", 1 },
        { "product_thumbnail", false },
    };
    for (const auto& [key, wrong] : broken) {
        QJsonObject missing = complete;
        missing.remove(key);
        EXPECT_EQ(MonetizrProduct::fromJson(missing), std::nullopt) << "without " << key;
        QJsonObject mistyped = complete;
        mistyped.insert(key, wrong);
        EXPECT_EQ(MonetizrProduct::fromJson(mistyped), std::nullopt) << "mistyped " << key;
    }
    // Valid JSON that is not an object, and text that is not JSON, both decode to nothing.
    EXPECT_EQ(MonetizrProduct::decoded("[]"), std::nullopt);
    EXPECT_EQ(MonetizrProduct::decoded("not json"), std::nullopt);
}

// The cases show "Veltoro " and "T-" being removed wherever they stand, with case mattering:
// "T-Bone" becomes "Bone", the lowercase "veltoro t-shirt" stays as it is, and "Veltoro Veltoro
// T-T-" loses every piece and ends empty.
TEST(SettingsSwagTile, CleansUpTheName)
{
    const struct {
        const char* name;
        const char* shown;
    } cases[] {
        { "Veltoro Stealth T-Shirt", "Stealth Shirt" },
        { "Veltoro Hoodie", "Hoodie" },
        { "T-Bone", "Bone" },
        { "veltoro t-shirt", "veltoro t-shirt" },
        { "Veltoro Veltoro T-T-", "" },
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(SettingsSwagCollectionViewCell::displayName(name), shown) << name;
}

// Pictures in a folder of the test's own, and a strip on screen.
class SwagStripTest : public Counters {
protected:
    void SetUp() override
    {
        Counters::SetUp();
        // A 40 by 40 red picture is saved in the test's own folder, so tiles load a local file and
        // the tests can check its colour.
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(pictures.filePath("red.png")));
    }
    QString picturePath() const { return pictures.filePath("red.png"); }

    // Waits for a tile's picture load to end.
    static void settle(SettingsSwagCollectionViewCell& tile, bool expectPicture)
    {
        if (expectPicture)
            ASSERT_EVENTUALLY(tile.imageView->pixmap().isNull() == false, 60000);
        else
            QTest::qWait(200);
    }

    QTemporaryDir pictures;
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
};

// With all counters at zero the stealth shirt is locked: its title is hidden and the lock label,
// lock picture and blur are shown, with the message asking for five more scores.
TEST_F(SwagStripTest, TileShowsAnUnlockedProductOrTheLockAndWhatIsLeft)
{
    SettingsSwagCollectionViewCell tile;
    tile.show();
    tile.setProduct(
        MonetizrProduct { "Veltoro Stealth T-Shirt", "veltoro-stealth-t-shirt", true, true, picturePath() });
    settle(tile, true);
    EXPECT_EQ(tile.imageView->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(tile.titleLabel->isHidden());
    EXPECT_FALSE(tile.lockLabel->isHidden());
    EXPECT_FALSE(tile.lockedImageView->isHidden());
    EXPECT_FALSE(tile.blurEffectView()->isHidden());
    EXPECT_EQ(tile.lockLabel->text(), "Score 90% or higher on a practice session 5 more times to unlock this.");
    // The blur covers the picture, nearly opaque.
    EXPECT_EQ(tile.blurEffectView()->parentWidget(), tile.imageView.data());
    EXPECT_EQ(tile.blurEffectView()->geometry(), tile.imageView->rect());
    auto* alpha = qobject_cast<QGraphicsOpacityEffect*>(tile.blurEffectView()->graphicsEffect());
    ASSERT_NE(alpha, nullptr);
    EXPECT_DOUBLE_EQ(alpha->opacity(), 0.98);

    // Five scores of 90% unlock the shirt; prepareForReuse() must clear the old picture before the
    // product is set again.
    Settings::shared().hasScored90Percent = 5;
    tile.prepareForReuse();
    EXPECT_TRUE(tile.imageView->pixmap().isNull());
    tile.setProduct(
        MonetizrProduct { "Veltoro Stealth T-Shirt", "veltoro-stealth-t-shirt", true, true, picturePath() });
    settle(tile, true);
    EXPECT_FALSE(tile.titleLabel->isHidden());
    EXPECT_EQ(tile.titleLabel->text(), "Stealth Shirt");
    EXPECT_TRUE(tile.lockLabel->isHidden());
    EXPECT_TRUE(tile.lockedImageView->isHidden());
    EXPECT_TRUE(tile.blurEffectView()->isHidden());

    // No product changes nothing.
    tile.setProduct(std::nullopt);
    // The title is still the one from the unlocked product.
    EXPECT_EQ(tile.titleLabel->text(), "Stealth Shirt");
}

// A web address, text that is no address and an empty path all leave the picture empty, while the
// hoodie's title and lock state are still set; the hoodie has no unlock rule, so its lock label
// stays hidden.
TEST_F(SwagStripTest, ARemotePictureLeavesThePictureEmptyAndTheRestConfigured)
{
    for (const QString& address : { QString("https://example.com/hoodie.png"), QString("not an address"), QString() }) {
        SettingsSwagCollectionViewCell tile;
        tile.show();
        tile.setProduct(MonetizrProduct { "Veltoro Hoodie", "veltoro-hoodie", true, false, address });
        settle(tile, false);
        EXPECT_TRUE(tile.imageView->pixmap().isNull()) << address.toStdString();
        EXPECT_EQ(tile.titleLabel->text(), "Hoodie");
        EXPECT_FALSE(tile.titleLabel->isHidden());
        EXPECT_TRUE(tile.lockLabel->isHidden());
    }
}

// The strip scrolls sideways with 124 by 164 tiles and 8 points of inset at each side, so the
// first tile begins at x = 8; the cell refuses focus.
TEST_F(SwagStripTest, StripShowsOneTilePerProductAndLogsClicks)
{
    SettingsSwagRow row("swag");
    SettingsSwagCell* cell = row.cell();
    ASSERT_NE(cell->collectionView, nullptr);
    ASSERT_NE(cell->collectionViewFlowLayout, nullptr);
    EXPECT_EQ(cell->collectionViewFlowLayout->scrollDirection(), CollectionViewFlowLayout::ScrollDirection::horizontal);
    EXPECT_EQ(cell->collectionViewFlowLayout->itemSize(), QSizeF(124, 164));
    EXPECT_EQ(cell->collectionViewFlowLayout->sectionInset(), QMarginsF(8, 0, 8, 0));
    EXPECT_FALSE(cell->becomeFirstResponder());
    EXPECT_EQ(cell->focusPolicy(), Qt::NoFocus);
    // rowHeight() may give nothing, so 244 stands in as the height.
    cell->resize(390, cell->rowHeight().value_or(244));
    cell->show();

    // Nothing to show: an empty strip.
    cell->collectionView->layoutIfNeeded();
    EXPECT_EQ(cell->collectionView->numberOfItemsInSection(0), 0);
    EXPECT_EQ(cell->collectionView->cellForItem({ 0, 0 }), nullptr);

    // With the counters at zero the decals are locked and the hoodie is not, which is why the
    // second tile's title is hidden.
    cell->products = {
        { "Veltoro Hoodie", "veltoro-hoodie", true, false, picturePath() },
        { "Veltoro Die-Cut Decals", "veltoro-die-cut-decals", true, true, picturePath() },
    };
    cell->collectionView->reloadData();
    cell->collectionView->layoutIfNeeded();
    auto* first = dynamic_cast<SettingsSwagCollectionViewCell*>(cell->collectionView->cellForItem({ 0, 0 }));
    auto* second = dynamic_cast<SettingsSwagCollectionViewCell*>(cell->collectionView->cellForItem({ 0, 1 }));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->geometry().topLeft().x(), 8);
    EXPECT_EQ(first->geometry().size(), QSize(124, 164));
    EXPECT_EQ(first->titleLabel->text(), "Hoodie");
    EXPECT_TRUE(second->titleLabel->isHidden());

    for (QWidget* tile : { static_cast<QWidget*>(first), static_cast<QWidget*>(second) })
        QTest::mouseClick(cell->collectionView->viewport(), Qt::LeftButton, {}, tile->geometry().center());
    // An unlocked tile logs "Swag" and a locked one "Swag Locked", both on the page "Settings".
    ASSERT_EQ(analytics->events.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(analytics->events[i].name, "button_clicked");
        EXPECT_EQ(analytics->events[i].parameters.value("page_name"), "Settings");
    }
    EXPECT_EQ(analytics->events[0].parameters.value("button_name"), "Swag");
    EXPECT_EQ(analytics->events[1].parameters.value("button_name"), "Swag Locked");
    // A click unlocks nothing.
    EXPECT_FALSE(isProductUnlocked("veltoro-die-cut-decals"));
}

} // namespace
