// The main form's own cells on their own: the about card's entrance and buttons, the
// footer's version text, and the supporters strip with its tiles, taps and mail.
#include "SettingsFormFixture.h"
#include "platform/BuildInfo.h"
#include "settings/SettingsAboutCell.h"
#include "settings/SettingsFooterCell.h"
#include "settings/SettingsSupporterCell.h"
#include "settings/SettingsSupporterCollectionViewCell.h"
#include "support/Eventually.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/RotatingButton.h"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMovie>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTest>
#include <QUrlQuery>

namespace {

// A widget with no opacity effect, or with an effect of another type, counts as fully opaque. This
// is how the finished entrance is recognised once its effects are removed.
qreal opacity(QWidget* view)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

TEST(SettingsAboutCell, FirstUpdateHidesThenBringsInPictureAndButtonsInOrder)
{
    SettingsAboutCell cell;
    cell.setup();
    cell.resize(390, 300);
    cell.show();
    // The first cellUpdate starts the entrance: the buttons and the picture begin at opacity 0,
    // and the picture is pushed down by pictureDrop through its top margin.
    cell.cellUpdate();
    ASSERT_TRUE(cell.hasAnimated);
    QSequentialAnimationGroup* entrance = cell.entranceAnimation();
    ASSERT_NE(entrance, nullptr);
    const QList<QWidget*> buttons { cell.rateButton, cell.friendButton, cell.instagramButton, cell.facebookButton,
        cell.twitterButton };
    for (QWidget* view : buttons)
        EXPECT_EQ(opacity(view), 0.0) << view->objectName().toStdString();
    EXPECT_EQ(opacity(cell.porofileImageView), 0.0);
    EXPECT_EQ(cell.porofileImageView->contentsMargins().top(), SettingsAboutCell::pictureDrop);

    // 0.5 s of waiting and five fades of 0.35 s.
    EXPECT_EQ(entrance->totalDuration(), 2250);
    // The six children are the pause at index 0, the picture-and-rate group at 1, and one fade for
    // each of the other four buttons at 2 to 5. That totals 500 + 5 × 350 = 2250 ms.
    ASSERT_EQ(entrance->animationCount(), 6);
    // Step 1 after the pause brings the picture with the rate button; then one button each.
    auto targetOf = [](QAbstractAnimation* animation) -> QObject* {
        // The target's parent is compared with each widget, so each animation is expected to drive
        // an object owned by that widget. Any other kind of animation yields null and is skipped.
        auto* property = qobject_cast<QPropertyAnimation*>(animation);
        return property ? property->targetObject()->parent() : nullptr;
    };
    // Index 1 must be a group holding both the picture's and the rate button's animations. Its
    // children that are not property animations are ignored.
    auto* first = qobject_cast<QAnimationGroup*>(entrance->animationAt(1));
    ASSERT_NE(first, nullptr);
    QList<QObject*> firstTargets;
    for (int index = 0; index < first->animationCount(); ++index)
        if (QObject* target = targetOf(first->animationAt(index)))
            firstTargets << target;
    EXPECT_TRUE(firstTargets.contains(cell.porofileImageView.data()));
    EXPECT_TRUE(firstTargets.contains(cell.rateButton.data()));
    const QList<QObject*> chain { cell.friendButton.data(), cell.instagramButton.data(), cell.facebookButton.data(),
        cell.twitterButton.data() };
    for (int index = 0; index < chain.size(); ++index)
        EXPECT_EQ(targetOf(entrance->animationAt(2 + index)), chain[index]) << index;

    // At its end everything is in place and opaque.
    entrance->setCurrentTime(entrance->totalDuration());
    for (QWidget* view : buttons)
        EXPECT_EQ(opacity(view), 1.0) << view->objectName().toStdString();
    EXPECT_EQ(opacity(cell.porofileImageView), 1.0);
    EXPECT_EQ(cell.porofileImageView->contentsMargins().top(), 0);
    // And drawn as usual: an opacity effect kept on them draws from what it took of them
    // while the card was out of sight, which left them blank when the card scrolled in.
    for (QWidget* view : buttons)
        EXPECT_EQ(view->graphicsEffect(), nullptr) << view->objectName().toStdString();
    EXPECT_EQ(cell.porofileImageView->graphicsEffect(), nullptr);

    // A later update does not replay it.
    cell.cellUpdate();
    // hasAnimated stays set, so a second cellUpdate leaves every widget opaque instead of
    // resetting it to 0.
    for (QWidget* view : buttons)
        EXPECT_EQ(opacity(view), 1.0);
}

TEST(SettingsAboutCell, ButtonsCallOnlyTheirInstalledCallback)
{
    SettingsAboutCell cell;
    QStringList calls;
    // With no callbacks installed yet, these clicks must leave calls empty.
    cell.rateButton->click();
    cell.friendButton->click();
    EXPECT_TRUE(calls.isEmpty());
    cell.rateCallback = [&calls] { calls << "rate"; };
    cell.tellFriendCallback = [&calls] { calls << "friend"; };
    cell.instagramCallback = [&calls] { calls << "instagram"; };
    cell.facebookCallback = [&calls] { calls << "facebook"; };
    cell.twitterCallback = [&calls] { calls << "twitter"; };
    // The buttons are clicked in a different order from their installation. Getting that same
    // order back shows each button calls only its own callback, once per click.
    for (RotatingButton* button : { cell.twitterButton.data(), cell.rateButton.data(), cell.facebookButton.data(),
             cell.friendButton.data(), cell.instagramButton.data() })
        button->click();
    EXPECT_EQ(calls, QStringList({ "twitter", "rate", "facebook", "friend", "instagram" }));
}

TEST(SettingsFooterCell, VersionTextNeedsBothValues)
{
    // The parts are joined as v<version>.<build>, so 4.2 and 17 give v4.2.17. If either part is
    // missing, the result is nullopt rather than a partial string.
    EXPECT_EQ(SettingsFooterCell::versionText(QString("4.2"), QString("17")), QString("v4.2.17"));
    EXPECT_EQ(SettingsFooterCell::versionText(std::nullopt, QString("17")), std::nullopt);
    EXPECT_EQ(SettingsFooterCell::versionText(QString("4.2"), std::nullopt), std::nullopt);

    SettingsFooterCell cell;
    // Before setup the label holds the text the interface file gave it. setup then replaces it
    // with the build's version and build number.
    const QString fromInterfaceFile = cell.versionLabel->text();
    EXPECT_FALSE(fromInterfaceFile.isEmpty());
    cell.setup();
    EXPECT_EQ(cell.versionLabel->text(),
        "v" + QString::fromLatin1(BuildInfo::version) + "." + QString::number(BuildInfo::buildNumber));
    ASSERT_NE(cell.bassImageView->movie(), nullptr);
    EXPECT_TRUE(cell.bassImageView->movie()->isValid());
    // It plays once the cell shows.
    EXPECT_NE(cell.bassImageView->movie()->state(), QMovie::Running);
    cell.show();
    // The movie is valid but idle until the cell is shown.
    EXPECT_EQ(cell.bassImageView->movie()->state(), QMovie::Running);
}

class SettingsSupporterCellTest : public SettingsFormTest {
protected:
    // Each call builds a new cell, loads the supporters, sizes it to its row height (220 when
    // rowHeight gives none), then forces a reload and layout. This lets cellForItem return tiles
    // at once.
    void show(const QList<Supporter>& supporters)
    {
        cell = std::make_unique<SettingsSupporterCell>();
        cell->setup();
        cell->supporters = supporters;
        cell->cellUpdate();
        cell->resize(800, int(cell->rowHeight().value_or(220)));
        cell->show();
        cell->collectionView->reloadData();
        cell->collectionView->layoutIfNeeded();
    }
    SettingsSupporterCollectionViewCell* tile(int item) const
    {
        // Null when item has no cell in section 0 or its cell is not a supporter tile.
        return dynamic_cast<SettingsSupporterCollectionViewCell*>(cell->collectionView->cellForItem({ 0, item }));
    }
    void writeLogo(const QString& name)
    {
        QDir().mkpath(SupporterDocuments::logoFolder());
        // A 40×20 picture filled blue, saved under the given name in the logos folder.
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(QDir(SupporterDocuments::logoFolder()).filePath(name)));
    }
    std::unique_ptr<SettingsSupporterCell> cell;
};

TEST_F(SettingsSupporterCellTest, AnEmptyListStillShowsTheHeaderAndTheButton)
{
    setLinks(true);
    show({});
    EXPECT_EQ(cell->collectionView->numberOfItemsInSection(0), 0);
    EXPECT_TRUE(cell->headerLabel->isVisible());
    EXPECT_TRUE(cell->button->isVisible());
    EXPECT_FALSE(cell->statsLabel->isVisible());
    CollectionViewFlowLayout* layout = cell->collectionViewFlowLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->itemSize(), QSizeF(128, 96));
    EXPECT_EQ(layout->sectionInset(), QMarginsF(8, 0, 8, 0));
    EXPECT_EQ(layout->scrollDirection(), CollectionViewFlowLayout::ScrollDirection::horizontal);
}

TEST_F(SettingsSupporterCellTest, LogosComeFromTheSupportersFolderByTheirLastName)
{
    // Only the last path segment of each logo address is used, so A's web address and B's gs
    // address both find logo.png in the local folder. C ends in .. and D has no address, so
    // neither gets a path.
    writeLogo("logo.png");
    const QString expected = QDir(SupporterDocuments::logoFolder()).filePath("logo.png");
    show({
        { "A", std::nullopt, "https://cdn.example/elsewhere/logo.png" },
        { "B", std::nullopt, "gs://bucket/logo.png" },
        { "C", std::nullopt, "../logo.png/.." },
        { "D", std::nullopt, std::nullopt },
    });
    ASSERT_EQ(cell->collectionView->numberOfItemsInSection(0), 4);
    ASSERT_NE(tile(0), nullptr);
    ASSERT_NE(tile(1), nullptr);
    EXPECT_EQ(tile(0)->logoPath(), expected);
    EXPECT_EQ(tile(1)->logoPath(), expected);
    // The pictures appear asynchronously, so each check polls for up to 60000 ms.
    ASSERT_EVENTUALLY(!tile(0)->imageView->pixmap().isNull(), 60000);
    ASSERT_EVENTUALLY(!tile(1)->imageView->pixmap().isNull(), 60000);
    for (int item : { 2, 3 }) {
        SCOPED_TRACE(item);
        ASSERT_NE(tile(item), nullptr);
        EXPECT_TRUE(tile(item)->logoPath().isEmpty());
        // The short wait lets any late load land before checking that tiles 2 and 3 stayed blank.
        QTest::qWait(20);
        EXPECT_TRUE(tile(item)->imageView->pixmap().isNull());
    }
}

TEST_F(SettingsSupporterCellTest, ATapOpensOnlyWebAddressesAndAlwaysLogs)
{
    show({
        { "Web", "https://band.example/", std::nullopt },
        { "None", std::nullopt, std::nullopt },
        { "Script", "javascript:alert(1)", std::nullopt },
        { "File", "file:///etc/passwd", std::nullopt },
        { "Plain", "http://plain.example", std::nullopt },
        { "Mail", "mailto:someone@example.org", std::nullopt },
    });
    // Only the https and http addresses are opened, in tap order. Every tap still logs
    // viewed_supporter with its url as given, which is empty for the supporter that has none.
    for (int item = 0; item < 6; ++item)
        cell->didSelectItem(item);
    EXPECT_EQ(opened, QList<QUrl>({ QUrl("https://band.example/"), QUrl("http://plain.example") }));
    QStringList visited;
    for (const auto& event : analytics->events)
        if (event.name == "viewed_supporter")
            visited << event.parameters.value("url").toString();
    EXPECT_EQ(visited,
        QStringList({ "https://band.example/", "", "javascript:alert(1)", "file:///etc/passwd", "http://plain.example",
            "mailto:someone@example.org" }));
}

TEST_F(SettingsSupporterCellTest, TheButtonPreparesTheSupporterMail)
{
    setLinks(true);
    show({});
    // With links set, the mail goes to the address setLinks stored for the supporter mailbox. Its
    // body ends with a colon, a blank line and the version text.
    cell->button->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), "mailto");
    EXPECT_EQ(opened.first().path(), "supporterMailbox@example.org");
    const QString body = QUrlQuery(opened.first()).queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_TRUE(body.endsWith(":\n\n" + SettingsSupporterCell::versionText()));
    // Only the click itself is logged, named by its button_name.
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Become Supporter" }));
}

} // namespace
