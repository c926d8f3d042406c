// The icon grid: its groups and locks, what a click on a tile does, which tile shows
// selected, and the grid's geometry (the row is as tall as the grid, which never scrolls).
#include "StyleSettingsFixture.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ViewLayerProperties.h"
#include "settings/SectionHeader.h"
#include "settings/SocialProviderIconCell.h"
#include "support/LogCapture.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The element kinds used to look up a group's title view (header) and note view (footer).
const QString header = CollectionViewLayoutAttributes::elementKindSectionHeader;
const QString footer = CollectionViewLayoutAttributes::elementKindSectionFooter;

// Icons are compared through their rendered 64×64 images.
QImage iconImage(const QIcon& icon) { return icon.pixmap(QSize(64, 64)).toImage(); }

QStringList namesOf(const QList<SocialProvider>& icons)
{
    QStringList names;
    for (const SocialProvider& icon : icons)
        names << icon.name();
    return names;
}

// A test tile with an empty pixmap, unlocked unless asked otherwise.
SocialProvider tile(const QString& name, bool unlocked = true) { return SocialProvider(name, QPixmap(), unlocked); }

SocialProviderIconCell* tileAt(SocialProvidersPickerCell& cell, const IndexPath& indexPath)
{
    // Null when the item has no shown cell, or when that cell is not an icon tile.
    return dynamic_cast<SocialProviderIconCell*>(cell.collectionView->cellForItem(indexPath));
}

void clickTile(SocialProvidersPickerCell& cell, const IndexPath& indexPath)
{
    QWidget* tile = cell.collectionView->cellForItem(indexPath);
    ASSERT_NE(tile, nullptr);
    // Straight to the grid: the form may have scrolled the tile out of the window.
    const QPointF at = tile->geometry().center();
    QWidget* viewport = cell.collectionView->viewport();
    const QPointF global = viewport->mapToGlobal(at);
    // Press, then release, sent straight to the viewport. Window hit-testing plays no part, so a
    // tile scrolled out of the window still takes the click.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
}

// Every tile of the grid that shows selected, by icon name.
QStringList selectedTiles(SocialProvidersPickerCell& cell)
{
    QStringList names;
    // Walks every group and item of the cell's own list, so a tile that isn't shown is reported.
    for (int s = 0; s < cell.socialProviders().size(); ++s) {
        for (int i = 0; i < cell.socialProviders()[s].icons.size(); ++i) {
            SocialProviderIconCell* shown = tileAt(cell, { s, i });
            if (!shown) {
                // Records the failure but keeps checking the remaining tiles.
                ADD_FAILURE() << "tile " << s << "," << i << " not shown";
                continue;
            }
            // The look follows the selection: 2 points in the in-tune colour, else 1 faint point.
            const qreal border = ViewLayerProperties::borderWidth(shown);
            EXPECT_EQ(border, shown->isSelected() ? 2 : 1);
            if (shown->isSelected()) {
                EXPECT_EQ(ViewLayerProperties::borderColor(shown), ThemeManager::shared().color("Tuner.inTuneColor"));
                names << cell.socialProviders()[s].icons[i].name();
            } else {
                // Black at alpha 26 of 255, about ten percent.
                EXPECT_EQ(ViewLayerProperties::borderColor(shown), QColor(0, 0, 0, 26));
            }
        }
    }
    return names;
}

TEST_F(StyleSettingsTest, GridHoldsFourGroupsWithTheAlternativeIconsLockedUntilA75PercentSession)
{
    // Runs once locked (0) and once after a 75 % session (1).
    for (int scored : { 0, 1 }) {
        SCOPED_TRACE(scored);
        Settings::shared().hasScored75Percent = scored;
        openForm();
        ASSERT_NE(pickerCell(), nullptr);
        const QList<SocialProviders>& groups = pickerCell()->socialProviders();
        ASSERT_EQ(groups.size(), 4);
        QStringList names;
        QList<qsizetype> sizes;
        for (const SocialProviders& group : groups) {
            names << group.name;
            sizes << group.icons.size();
            for (const SocialProvider& icon : group.icons) {
                // Only the Alternative group is ever locked, and only while no such session has
                // been scored.
                EXPECT_EQ(icon.isUnlocked(), group.name != "Alternative" || scored > 0) << icon.name().toStdString();
                EXPECT_FALSE(icon.icon().isNull()) << icon.name().toStdString();
            }
        }
        EXPECT_EQ(names, QStringList({ "Default", "Simple", "Alternative", "Unique" }));
        // Nineteen icons in all.
        EXPECT_EQ(sizes, QList<qsizetype>({ 1, 7, 5, 6 }));
        EXPECT_EQ(namesOf(groups[0].icons), QStringList { "icon-default" });
        EXPECT_EQ(namesOf(groups[2].icons),
            QStringList({ "icon-circle-black", "icon-circle-black-pink", "icon-circle-pink", "icon-circle-outline-pink",
                "icon-circle-white-outline-pink" }));
        if (scored == 0) {
            // The unlock note exists only while the group is locked.
            EXPECT_EQ(groups[2].sectionInfo,
                "Score a 75% or higher on a practice recording session to unlock Alternative icons.");
        } else {
            EXPECT_FALSE(groups[2].sectionInfo);
        }
        for (int g : { 0, 1, 3 })
            EXPECT_FALSE(groups[g].sectionInfo);

        // The shown tiles carry the locks and the note shows under its group.
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(tileAt(*pickerCell(), { 2, i }), nullptr);
            // The lock mark shows, within the picker, exactly on locked tiles.
            EXPECT_EQ(tileAt(*pickerCell(), { 2, i })->imageLockView->isVisibleTo(pickerCell()), scored == 0);
        }
        // A tile of the Simple group never shows a lock.
        EXPECT_FALSE(tileAt(*pickerCell(), { 1, 0 })->imageLockView->isVisibleTo(pickerCell()));
        // The note is the footer view of group 2 and is absent once unlocked.
        auto* note = dynamic_cast<SectionHeader*>(pickerCell()->collectionView->supplementaryView(footer, { 2, 0 }));
        EXPECT_EQ(note != nullptr, scored == 0);
        if (note) {
            EXPECT_EQ(note->label->text(), groups[2].sectionInfo.value_or(""));
        }
    }
    // Every grid icon is one of the application's declared icons.
    for (const SocialProviders& group : SettingsStyleViewController::iconGroups())
        for (const SocialProvider& icon : group.icons)
            EXPECT_TRUE(AlternateIcons::isDeclared(icon.name())) << icon.name().toStdString();
}

TEST_F(StyleSettingsTest, ClickingAnIconSetsTheWindowIconKeepsItAndSelectsExactlyThatTile)
{
    openForm();
    ASSERT_NE(pickerCell(), nullptr);
    // Before any choice nothing shows selected, not even the default icon.
    EXPECT_EQ(selectedTiles(*pickerCell()), QStringList());
    // Kept so the locked click can be shown to leave the window icon alone.
    const QImage before = iconImage(QGuiApplication::windowIcon());

    // A locked icon changes nothing.
    clickTile(*pickerCell(), { 2, 1 });
    // The row's value still takes the clicked tile. Only the icon, the analytics and the selection
    // stay as they were.
    EXPECT_EQ(picker()->value(), tile("icon-circle-black-pink"));
    EXPECT_EQ(AlternateIcons::shared().alternateIconName(), std::nullopt);
    EXPECT_EQ(iconImage(QGuiApplication::windowIcon()), before);
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_EQ(selectedTiles(*pickerCell()), QStringList());

    // The third tile of the Unique group.
    clickTile(*pickerCell(), { 3, 2 });
    EXPECT_EQ(AlternateIcons::shared().alternateIconName(), "icon-tuner");
    EXPECT_EQ(iconImage(QGuiApplication::windowIcon()), iconImage(AlternateIcons::icon("icon-tuner")));
    // events() joins the event name and its telling parameter with a colon.
    EXPECT_EQ(events(), QStringList { "changed_app_icon:icon-tuner" });
    EXPECT_EQ(selectedTiles(*pickerCell()), QStringList { "icon-tuner" });

    // The default icon is an alternate icon like the others.
    analytics->clear();
    clickTile(*pickerCell(), { 0, 0 });
    EXPECT_EQ(events(), QStringList { "changed_app_icon:icon-default" });
    EXPECT_EQ(selectedTiles(*pickerCell()), QStringList { "icon-default" });

    // A new build of the form shows the choice too.
    openForm();
    EXPECT_EQ(selectedTiles(*pickerCell()), QStringList { "icon-default" });
}

TEST_F(StyleSettingsTest, TheChosenIconStaysAcrossARestart)
{
    // Its own defaults file, apart from the shared one.
    QTemporaryDir folder;
    const QString file = folder.filePath("defaults.json");
    {
        UserDefaults defaults(file);
        AlternateIcons icons(defaults);
        EXPECT_EQ(icons.alternateIconName(), std::nullopt);
        // A sentinel value: if the callback never runs, the check below fails instead of passing
        // on nullopt.
        std::optional<QString> reported = "not called";
        icons.setAlternateIconName("icon-pink-black", [&](const std::optional<QString>& error) { reported = error; });
        // nullopt reports success.
        EXPECT_EQ(reported, std::nullopt);
    }
    // Clears the window icon, so only applyStoredIcon can set it again.
    QGuiApplication::setWindowIcon(QIcon());
    UserDefaults defaults(file);
    AlternateIcons icons(defaults);
    EXPECT_EQ(icons.alternateIconName(), "icon-pink-black");
    icons.applyStoredIcon();
    EXPECT_EQ(iconImage(QGuiApplication::windowIcon()), iconImage(AlternateIcons::icon("icon-pink-black")));
}

TEST_F(StyleSettingsTest, AFailedIconChangeOnlyWritesTheErrorToTheLog)
{
    // An unknown name, a path and an empty name must all report an error.
    for (const QString& name : { QString("no-such-icon"), QString("../icons/veltoro"), QString("") }) {
        std::optional<QString> reported;
        AlternateIcons::shared().setAlternateIconName(
            name, [&](const std::optional<QString>& error) { reported = error; });
        EXPECT_TRUE(reported) << name.toStdString();
    }
    // None of the failed names was stored.
    EXPECT_EQ(AlternateIcons::shared().alternateIconName(), std::nullopt);

    openForm();
    // The fourth tile of the Simple group.
    clickTile(*pickerCell(), { 1, 3 });
    ASSERT_EQ(AlternateIcons::shared().alternateIconName(), "icon-black-pink");
    // Replaces the grid with one undeclared icon, so that clicking it fails.
    pickerCell()->setSocialProviders({ { "Broken", { tile("icon-missing") }, std::nullopt } });
    analytics->clear();
    const QImage before = iconImage(QGuiApplication::windowIcon());
    LogCapture log;
    clickTile(*pickerCell(), { 0, 0 });
    // The failure leaves exactly one log line, naming the icon.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("error ")) << log.lines().first().toStdString();
    EXPECT_TRUE(log.lines().first().contains("icon-missing"));
    EXPECT_TRUE(analytics->events.empty());
    // The earlier choice and the window icon both survive the failure.
    EXPECT_EQ(AlternateIcons::shared().alternateIconName(), "icon-black-pink");
    EXPECT_EQ(iconImage(QGuiApplication::windowIcon()), before);
}

// A picker cell of its own at a given width.
struct GridFixture {
    // The height of 10 only starts the cell off; the tests read contentHeight, not the widget's
    // height.
    explicit GridFixture(int width = 390)
    {
        cell.resize(width, 10);
        cell.show();
    }
    QRect tileFrame(const IndexPath& indexPath) const
    {
        QWidget* shown = cell.collectionView->cellForItem(indexPath);
        // An empty QRect when the item has no shown cell.
        return shown ? shown->geometry() : QRect();
    }
    QWidget* supplement(const QString& kind, int section) const
    {
        return cell.collectionView->supplementaryView(kind, { section, 0 });
    }
    SocialProvidersPickerCell cell;
};

// Tiles named t0 to t(count-1), all unlocked.
QList<SocialProvider> tiles(int count)
{
    QList<SocialProvider> list;
    for (int i = 0; i < count; ++i)
        list << tile(QString("t%1").arg(i));
    return list;
}

TEST(SocialProvidersPickerGrid, IsAsTallAsItsGroupsWithHeadersNotesTilesAndInsets)
{
    const struct {
        const char* name;
        QList<SocialProviders> groups;
        qreal height;
    } cases[] {
        // 20 header + 16 + 64 + 24.
        { "one titled icon", { { "A", tiles(1), std::nullopt } }, 124 },
        // No title, an empty note: neither takes space.
        { "untitled", { { "", tiles(1), QString("") } }, 104 },
        { "with a note", { { "A", tiles(1), QString("a note") } }, 172 },
        // Four tiles fit in 358 points: five make two lines, 16 apart.
        { "two lines", { { "A", tiles(5), std::nullopt } }, 204 },
        { "the application's groups, locked", SettingsStyleViewController::iconGroups(), 124 + 204 + 252 + 204 },
        { "nothing", {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridFixture grid;
        grid.cell.setSocialProviders(c.groups);
        EXPECT_EQ(grid.cell.contentHeight(), c.height);
    }

    // More icons make the cell taller, and the row follows.
    Settings::shared().hasScored75Percent = 0;
    SocialProvidersPickerRow row("grid");
    row.cellSetup([](SocialProvidersPickerCell* cell, SocialProvidersPickerRow*) {
        cell->setSocialProviders({ { "A", tiles(4), std::nullopt } });
    });
    row.cell()->resize(390, 10);
    row.cell()->show();
    // Applies the setup, which sets the tiles and the row height.
    row.updateCell();
    EXPECT_EQ(row.cell()->rowHeight(), 124);
    // The grid is sized to its content, so it shows no scroll bar.
    EXPECT_FALSE(row.cell()->collectionView->verticalScrollBar()->isVisible());
    row.cell()->setSocialProviders({ { "A", tiles(9), std::nullopt } });
    // Nine tiles make three lines: 20+16+3·64+2·16+24 = 284.
    EXPECT_EQ(row.cell()->rowHeight(), 284);
}

TEST(SocialProvidersPickerGrid, WrapsTilesLeftAlignedUnderTheirHeaderAndNote)
{
    // Loaded so that the note's colour is compared against the value of a known theme.
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
    GridFixture grid(390);
    grid.cell.setSocialProviders(
        { { "First", tiles(6), QString("A note under the first group") }, { "", tiles(2), std::nullopt } });
    // Sized to the whole content, so every tile gets a shown cell.
    grid.cell.resize(390, int(grid.cell.contentHeight()));
    // Line one: four tiles from the left inset, 16 apart; line two: two tiles, 16 below.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(grid.tileFrame({ 0, i }), QRect(16 + 80 * i, 36, 64, 64)) << i;
    // The second line starts at 36 + 64 + 16 = 116.
    EXPECT_EQ(grid.tileFrame({ 0, 4 }), QRect(16, 116, 64, 64));
    EXPECT_EQ(grid.tileFrame({ 0, 5 }), QRect(96, 116, 64, 64));
    ASSERT_NE(grid.supplement(header, 0), nullptr);
    EXPECT_EQ(grid.supplement(header, 0)->geometry(), QRect(0, 0, 390, 20));
    ASSERT_NE(grid.supplement(footer, 0), nullptr);
    // The note follows the last line's bottom inset: 116 + 64 + 24 = 204. It is 48 tall.
    EXPECT_EQ(grid.supplement(footer, 0)->geometry(), QRect(0, 204, 390, 48));
    // The untitled group starts right after the note, its tiles below its top inset.
    EXPECT_EQ(grid.supplement(header, 1), nullptr);
    // The untitled group begins at 204 + 48 = 252 and has no header, so its tiles sit at 252 + 16
    // = 268.
    EXPECT_EQ(grid.tileFrame({ 1, 0 }), QRect(16, 268, 64, 64));
    EXPECT_EQ(grid.tileFrame({ 1, 1 }), QRect(96, 268, 64, 64));

    // Titles and notes: 13 points, 16 in from the left, pinned to the top.
    auto* title = dynamic_cast<SectionHeader*>(grid.supplement(header, 0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->label->text(), "First");
    EXPECT_EQ(title->label->geometry().topLeft(), QPoint(16, 0));
    // Column 389 is the last of a 390-wide view, so the label runs to the right edge.
    EXPECT_EQ(title->label->geometry().right(), 389);
    EXPECT_EQ(title->label->font().weight(), QFont::DemiBold);
    auto* note = dynamic_cast<SectionHeader*>(grid.supplement(footer, 0));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->label->font().weight(), QFont::Normal);
    EXPECT_EQ(note->label->font().pixelSize(), 13);
    EXPECT_EQ(
        note->label->palette().color(QPalette::WindowText), ThemeManager::shared().color("Global.secondaryTextColor"));

    // The lookup from a group name.
    EXPECT_EQ(grid.cell.indexPath("First"), (IndexPath { 0, 0 }));
    EXPECT_EQ(grid.cell.indexPath(""), (IndexPath { 0, 1 }));
    EXPECT_EQ(grid.cell.indexPath("Other"), std::nullopt);
}

TEST(SocialProvidersPickerGrid, LockMarkSitsFourPointsInFromTheBottomRightCorner)
{
    for (const QSize size : { QSize(64, 64), QSize(80, 100) }) {
        SocialProviderIconCell cell(QRect(QPoint(0, 0), size));
        EXPECT_EQ(cell.imageView->geometry(), QRect(QPoint(0, 0), size));
        // The mark is 22 points square with a 4-point inset, hence the 26. A 64-point tile puts it
        // at (38, 38).
        EXPECT_EQ(cell.imageLockView->geometry(), QRect(size.width() - 26, size.height() - 26, 22, 22));
        EXPECT_EQ(ViewLayerProperties::cornerRadius(&cell), 10);
        EXPECT_EQ(ViewLayerProperties::cornerRadius(cell.imageLockView), 5);
        EXPECT_FALSE(cell.isSelected());
        // A new tile is unselected, with the 1-point border that selectedTiles expects.
        EXPECT_EQ(ViewLayerProperties::borderWidth(&cell), 1);
    }
}

} // namespace
