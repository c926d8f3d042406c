// The session list's sections, titles, header texts and stored order.
#include "sessions/SessionListContents.h"

#include "SessionsTestSupport.h"
#include "model/DatabaseService.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

#include <QLocale>
#include <QUuid>

namespace {

// One session to store: a folder when directory is set, with an optional size, and a score that
// makes add attach SessionData.
struct Row {
    QString filename;
    QString path;
    QDate day;
    bool directory = false;
    std::optional<qint64> size;
    std::optional<double> score;
};

using Sections = std::vector<std::pair<QString, QStringList>>;

// One parameterized case: the rows to store, the folder listed, the order, and the expected
// sections, header count and header title.
struct ListCase {
    const char* label;
    std::vector<Row> rows;
    // The folder shown: its file name and path; no name for the top of the library.
    std::optional<QString> folderName;
    QString folderPath;
    SessionsSort sort;
    Sections expected;
    QString count;
    QString title;
};

// Lets googletest print a case by its label in failure messages.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.label; }

// By default a recording sits at the top of the library (empty path), has size 1000 and no score.
Row recording(const QString& filename, QDate day, std::optional<qint64> size = 1000, std::optional<double> score = {},
    const QString& path = {})
{
    return { filename, path, day, false, size, score };
}
Row folder(const QString& name, QDate day, const QString& path = {}) { return { name, path, day, true, {}, {} }; }

// The two Marches a year apart check that date sections key on month and year; lateMarch2024 puts
// the folder in the same month as b.m4a.
const QDate march2023(2023, 3, 10);
const QDate march2024(2024, 3, 5);
const QDate lateMarch2024(2024, 3, 20);
const QDate june2024(2024, 6, 1);

// Mixed rows of the top folder, for the orders that need no more.
std::vector<Row> mixedTop()
{
    // The sizes 300, 900 and 500 plus a folder with no size make size order differ from date
    // order.
    return {
        recording("a.wav", march2023, 300),
        recording("b.m4a", march2024, 900),
        recording("c.wav", june2024, 500),
        folder("Etudes", lateMarch2024),
    };
}

// In score order, scored recordings go from highest to lowest, unscored ones follow, and folders
// form their own section after them. In size order, a "FILE SIZE" section is shown even when the
// list is empty.
std::vector<ListCase> listCases()
{
    // Shared by the empty cases and the refused-path cases, which list nothing.
    const QString none = "0 Folders, 0 Sessions";
    // In date order, newest comes first, so the March folder dated 20th precedes b.m4a dated 5th.
    // In name order, rows are grouped by upper-cased initial: "Scales.m4a" comes before
    // "scales.m4a", ß goes under SS, and a precomposed and a combining accented e share one
    // section. A folder lists only rows whose path equals its own, so "Scales 2" and "Scales/Deep"
    // are left out. A path containing ".." lists nothing but keeps the folder's name as the title.
    return {
        { "empty, date order", {}, {}, {}, SessionsSort::date, {}, none, "Sessions" },
        { "empty, name order", {}, {}, {}, SessionsSort::name, {}, none, "Sessions" },
        { "empty, type order", {}, {}, {}, SessionsSort::type, {}, none, "Sessions" },
        { "empty, score order", {}, {}, {}, SessionsSort::score, {}, none, "Sessions" },
        { "empty, size order", {}, {}, {}, SessionsSort::size, { { "FILE SIZE", {} } }, none, "Sessions" },
        { "score order, only folders", { folder("B", march2023), folder("A", march2024) }, {}, {}, SessionsSort::score,
            { { "FOLDER", { "B", "A" } } }, "2 Folders, 0 Sessions", "Sessions" },
        { "score order, only recordings",
            { recording("low.m4a", march2023, 1, 40), recording("high.m4a", march2024, 1, 95) }, {}, {},
            SessionsSort::score, { { "SESSION", { "high.m4a", "low.m4a" } } }, "0 Folders, 2 Sessions", "Sessions" },
        { "score order, mixed with and without data",
            { recording("none.m4a", june2024, 1), folder("F", march2023), recording("low.m4a", march2023, 1, 40),
                recording("high.m4a", march2024, 1, 95) },
            {}, {}, SessionsSort::score,
            { { "SESSION", { "high.m4a", "low.m4a", "none.m4a" } }, { "FOLDER", { "F" } } }, "1 Folder, 3 Sessions",
            "Sessions" },
        { "date order, same month of two years, folders by their own date", mixedTop(), {}, {}, SessionsSort::date,
            { { "JUNE 2024", { "c.wav" } }, { "MARCH 2024", { "Etudes", "b.m4a" } }, { "MARCH 2023", { "a.wav" } } },
            "1 Folder, 3 Sessions", "Sessions" },
        { "type order, folders last, newest first", mixedTop(), {}, {}, SessionsSort::type,
            { { "WAV", { "c.wav", "a.wav" } }, { "M4A", { "b.m4a" } }, { "FOLDER", { "Etudes" } } },
            "1 Folder, 3 Sessions", "Sessions" },
        { "type order, a folder with a dot in its name among the folders",
            { recording("b.m4a", march2024), folder("v1.2", march2023), folder("Etudes", lateMarch2024) }, {}, {},
            SessionsSort::type, { { "M4A", { "b.m4a" } }, { "FOLDER", { "Etudes", "v1.2" } } }, "2 Folders, 1 Session",
            "Sessions" },
        { "size order, largest first, folders without a size last", mixedTop(), {}, {}, SessionsSort::size,
            { { "FILE SIZE", { "b.m4a", "c.wav", "a.wav", "Etudes" } } }, "1 Folder, 3 Sessions", "Sessions" },
        { "name order, every row once under its own initial",
            {
                recording("scales.m4a", march2023),
                recording("Scales.m4a", march2024),
                recording("2 Arpeggios.m4a", march2024),
                recording("Arpeggios.m4a", march2024),
                recording(QString::fromUtf8("ßa.m4a"), march2024),
                recording(QString::fromUtf8("éa.m4a"), march2024),
                recording(QString::fromUtf8("e\xCC\x81"
                                            "b.m4a"),
                    march2024), // a combining accent
                recording(QString::fromUtf8("\xF0\x9F\x8E\xBB solo.m4a"), march2024),
                folder("etudes", march2023),
            },
            {}, {}, SessionsSort::name,
            {
                { "2", { "2 Arpeggios.m4a" } },
                { "A", { "Arpeggios.m4a" } },
                { "E", { "etudes" } },
                { "S", { "Scales.m4a", "scales.m4a" } },
                { "SS", { QString::fromUtf8("ßa.m4a") } },
                { QString::fromUtf8("É"),
                    { QString::fromUtf8("éa.m4a"),
                        QString::fromUtf8("e\xCC\x81"
                                          "b.m4a") } },
                { QString::fromUtf8("\xF0\x9F\x8E\xBB"), { QString::fromUtf8("\xF0\x9F\x8E\xBB solo.m4a") } },
            },
            "1 Folder, 8 Sessions", "Sessions" },
        { "a folder lists only its direct children",
            {
                recording("top.m4a", march2023),
                folder("Scales", march2023),
                recording("inner.m4a", march2024, 1, {}, "Scales"),
                recording("inner 2.m4a", march2023, 1, {}, "Scales"),
                folder("Deep", march2023, "Scales"),
                recording("deep.m4a", june2024, 1, {}, "Scales/Deep"),
                recording("sibling.m4a", june2024, 1, {}, "Scales 2"),
            },
            QString("Scales"), {}, SessionsSort::date,
            { { "MARCH 2024", { "inner.m4a" } }, { "MARCH 2023", { "inner 2.m4a", "Deep" } } }, "1 Folder, 2 Sessions",
            "Scales" },
        { "the innermost folder lists the deep recording",
            {
                recording("inner.m4a", march2024, 1, {}, "Scales"),
                recording("deep.m4a", june2024, 1, {}, "Scales/Deep"),
            },
            QString("Deep"), "Scales", SessionsSort::date, { { "JUNE 2024", { "deep.m4a" } } }, "0 Folders, 1 Session",
            "Deep" },
        { "a folder whose path is refused lists nothing",
            { recording("top.m4a", march2023), folder("Scales", march2023) }, QString(".."), {}, SessionsSort::date, {},
            none, ".." },
        { "a folder whose parent path is refused lists nothing", { recording("top.m4a", march2023) }, QString("x"),
            "../..", SessionsSort::type, {}, none, "x" },
    };
}

// Fixes the default locale to US English for each test, so month titles and counts match the
// expected English; the previous locale is restored afterwards.
class SessionListContentsTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        savedLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        QLocale::setDefault(savedLocale_);
        SessionsLibraryTest::TearDown();
    }

    // Each row gets a fresh upper-case UUID and a time of noon on its day. A score also gets
    // SessionData with its own id. A failed store reports the file name.
    SessionRef add(const Row& row)
    {
        Session session;
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        session.setFilename(row.filename);
        session.isDirectory = row.directory;
        session.path = row.path;
        session.date = QDateTime(row.day, QTime(12, 0));
        session.fileSize = row.size;
        if (row.score) {
            SessionData data;
            data.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            data.percentInTune = *row.score;
            session.data = data;
        }
        SessionRef stored = store_->add(session);
        EXPECT_TRUE(stored) << row.filename.toStdString();
        return stored;
    }

    // An unstored root with a fresh id and no file name, standing for the top of the library.
    static SessionRef top()
    {
        auto session = std::make_shared<Session>();
        session->name = "Sessions";
        session->id = newUniqueId<Session>();
        return session;
    }
    // An unstored folder row with only a name, the directory flag and a parent path, used as the
    // folder whose children are listed.
    static SessionRef folderRow(const QString& name, const QString& path)
    {
        auto session = std::make_shared<Session>();
        session->setFilename(name);
        session->isDirectory = true;
        session->path = path;
        return session;
    }

    // Flattens the contents into section titles with file names; a row with no file name shows as
    // "-".
    static Sections shown(const SessionListContents& contents)
    {
        Sections result;
        for (int s = 0; s < contents.sections().size(); ++s) {
            QStringList names;
            for (const SessionRef& row : contents.sectionItems()[s])
                names << row->filename().value_or("-");
            result.emplace_back(contents.sectionTitle(s), names);
        }
        return result;
    }

    QLocale savedLocale_;
};

// Runs SectionsTitlesRowsAndCounts once for each entry of listCases.
class SessionListTable : public SessionListContentsTest, public ::testing::WithParamInterface<ListCase> { };

}

TEST_P(SessionListTable, SectionsTitlesRowsAndCounts)
{
    const ListCase& c = GetParam();
    for (const Row& row : c.rows)
        add(row);
    SessionListContents contents(
        c.folderName ? folderRow(*c.folderName, c.folderPath) : top(), c.sort, *store_, Settings::shared());
    // One reloadSessions call must call the handler exactly once.
    int reloads = 0;
    contents.setReloadHandler([&] { ++reloads; });
    contents.reloadSessions();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(shown(contents), c.expected);
    // Titles and row lists must have the same length, since shown indexes both by the same section
    // number.
    EXPECT_EQ(contents.sections().size(), qsizetype(contents.sectionItems().size()));
    EXPECT_EQ(contents.headerCountText(), c.count);
    EXPECT_EQ(contents.headerTitle(), c.title);
}

// Instances are named with the "Folders" prefix, one per entry of listCases.
INSTANTIATE_TEST_SUITE_P(Folders, SessionListTable, ::testing::ValuesIn(listCases()));

// A second reload replaces the sections rather than appending to them, so a single row still
// appears only once.
TEST_F(SessionListContentsTest, AReloadReplacesTheStateWhole)
{
    add(recording("a.m4a", march2023));
    SessionListContents contents(top(), SessionsSort::date, *store_, Settings::shared());
    contents.reloadSessions();
    contents.reloadSessions();
    EXPECT_EQ(shown(contents), (Sections { { "MARCH 2023", { "a.m4a" } } }));
}

TEST_F(SessionListContentsTest, SortButtonTexts)
{
    // Each button text is the order's name followed by a space and the same single character.
    const QString triangle = QString(QChar(0x25BC));
    EXPECT_EQ(SessionListContents::sortButtonText(SessionsSort::date), "Date " + triangle);
    EXPECT_EQ(SessionListContents::sortButtonText(SessionsSort::name), "Name " + triangle);
    EXPECT_EQ(SessionListContents::sortButtonText(SessionsSort::size), "Size " + triangle);
    EXPECT_EQ(SessionListContents::sortButtonText(SessionsSort::type), "Type " + triangle);
    EXPECT_EQ(SessionListContents::sortButtonText(SessionsSort::score), "Score " + triangle);
}

// A stored value of 5 must load as the type order, both in the shown order and in the button text.
TEST_F(SessionListContentsTest, AStoredOrderOfFiveOpensAsTheTypeOrder)
{
    // Defaults and keychain files under root_ give this Settings object its own store, apart from
    // the shared one.
    UserDefaults defaults(root_.path() + "/config/defaults.json");
    defaults.set(SettingsKey::sessionSort, 5);
    Keychain keychain(Keychain::defaultService, root_.path() + "/config/keychain.json");
    Settings settings(defaults, keychain);
    settings.load();
    SessionListContents contents(top(), settings.sessionSort, *store_, settings);
    EXPECT_EQ(contents.sort(), SessionsSort::type);
    EXPECT_EQ(contents.sortButtonText(), SessionListContents::sortButtonText(SessionsSort::type));
}

// Choosing the order already shown returns false and does not reload, but it still writes the
// order: name is stored as 1.
TEST_F(SessionListContentsTest, ReChoosingTheShownOrderStoresItWithoutReloading)
{
    UserDefaults defaults(root_.path() + "/config/defaults.json");
    Keychain keychain(Keychain::defaultService, root_.path() + "/config/keychain.json");
    Settings settings(defaults, keychain);
    settings.sessionSort = SessionsSort::date;
    defaults.set(SettingsKey::sessionSort, 0);

    SessionListContents contents(top(), SessionsSort::name, *store_, settings);
    int reloads = 0;
    contents.setReloadHandler([&] { ++reloads; });

    EXPECT_FALSE(contents.updateSort(SessionsSort::name));
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(settings.sessionSort, SessionsSort::name);
    EXPECT_EQ(defaults.value<int>(SettingsKey::sessionSort), 1);

    // With score shown, choosing name returns true and reloads once; the settings then hold score,
    // which is stored as 4.
    contents.setSort(SessionsSort::score);
    EXPECT_TRUE(contents.updateSort(SessionsSort::name));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(settings.sessionSort, SessionsSort::score);
    EXPECT_EQ(defaults.value<int>(SettingsKey::sessionSort), 4);
}

// Date order puts June 2024 first, so "second" is row 1 of section 0 and "old" is row 0 of section
// 1. Lookup is by object identity: the object from a fresh store query is found, but a
// field-by-field copy is not.
TEST_F(SessionListContentsTest, IndexPathFindsTheSameStoredObjectOnly)
{
    add(recording("old.m4a", march2023));
    const SessionRef newer = add(recording("new.m4a", june2024));
    const SessionRef second = add(recording("second.m4a", june2024));
    SessionListContents contents(top(), SessionsSort::date, *store_, Settings::shared());
    contents.reloadSessions();
    EXPECT_EQ(contents.indexPath(second.get()), (SessionListContents::IndexPath { 0, 1 }));
    const auto old = store_->sessions(DatabaseQuery().where("filename", QString("old.m4a")));
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(contents.indexPath(old.front().get()), (SessionListContents::IndexPath { 1, 0 }));
    const Session copy = *newer;
    EXPECT_FALSE(contents.indexPath(&copy));
}
