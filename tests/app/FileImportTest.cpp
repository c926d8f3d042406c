// The import of handed-over files, end to end: a private documents folder and database,
// a private shared temporary folder, banners and alerts as the user would see them.
#include "app/FileImport.h"

#include "app/FileDropFilter.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "model/SessionStore.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSystem.h"
#include "platform/FilesInProgress.h"
#include "platform/LibraryLock.h"
#include "platform/RecordingsAccess.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/ThemeManager.h"
#include "sessions/SessionOperations.h"
#include "settings/TemperamentFiles.h"
#include "support/AudioFileProbe.h"
#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/ShownText.h"
#include "support/WavFixture.h"
#include "support/WithoutPermissionOverride.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray temperamentDocument
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>name</key><string>Handed "
      "over</string><key>offsets</key><array><real>1</real><real>-2.5</real></array></dict></plist>\n";

class FileImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Paths::setRootsForTesting(root.filePath("Documents"), root.filePath("Library"));
        QDir().mkpath(root.filePath("Library"));
        DatabaseService& database = DatabaseService::shared();
        database.setLocations({ { root.filePath("Library"), root.filePath("Documents") } });
        database.setOlderDatabaseKeyProvider([] { return QString(); });
        database.setFileMover({});

        // The temporary folder other users share, made private to the test.
        savedTemp = qgetenv("TMPDIR");
        QDir().mkpath(sharedTemp());
        qputenv("TMPDIR", QFile::encodeName(sharedTemp()));

        ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
        shown = QObject::connect(&BannerPresenter::shared(), &BannerPresenter::entryShown, [this](const QString& name) {
            const auto* view = BannerPresenter::shared().currentWindow()->findChild<NotificationMessageView*>();
            banners.append(view ? shownText(view->titleLabel()) + " | " + shownText(view->descriptionLabel()) : name);
        });
        // The import's own reports: an earlier test's work that ends late (an audio
        // device, an export of its own) reports under its own name.
        ErrorReporter::setListener([this](const QString& context, const QString& description) {
            if (context == QLatin1String("file import"))
                reports.append(description);
        });
        analytics = RecordingAnalyticsProvider::install();
    }
    void TearDown() override
    {
        QObject::disconnect(shown);
        BannerPresenter::shared().dismissCurrent();
        ErrorReporter::setListener(nullptr);
        qputenv("TMPDIR", savedTemp);
        DatabaseService::shared().setLocations({ { root.filePath("gone"), root.filePath("gone") } });
        Paths::setRootsForTesting({}, {});
    }

    // The documents folder on a small tmpfs of the test's own (the test runs in a mount
    // namespace), filled but for `room` bytes, with the imported folder made. Unmounted when
    // the test's child ends.
    void fillDocuments(qint64 room)
    {
        const QByteArray documents = QFile::encodeName(Paths::documents());
        ASSERT_TRUE(QDir().mkpath(Paths::documents()));
        ASSERT_EQ(::mount("tmpfs", documents.constData(), "tmpfs", 0, "size=64k,mode=0700"), 0) << std::strerror(errno);
        ASSERT_TRUE(QDir().mkpath(imported()));
        QFile filler(Paths::documents() + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        const QByteArray block(4096, '\0');
        for (int written = 0; written < 64 && filler.write(block) == block.size(); ++written) { }
        if (room > 0) {
            ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - room)));
        }
    }

    QString sharedTemp() const { return root.filePath("shared-tmp"); }
    QString source(const QString& name) const
    {
        QDir().mkpath(root.filePath("handed over"));
        return root.filePath("handed over/" + name);
    }
    static QString imported(const QString& name = {}) { return Paths::importedSessions() + "/" + name; }
    static QString customTemperament(const QString& name) { return Paths::customTemperaments() + "/" + name; }

    // "Imported/<file>" of every session row, sorted.
    static QStringList importedRows()
    {
        QStringList rows;
        for (const Session& session : DatabaseService::shared().realm().objects<Session>()) {
            if (session.path == "Imported" && session.filename())
                rows.append(session.path + "/" + *session.filename());
        }
        rows.sort();
        return rows;
    }
    // Anything the imports left in the shared temporary folder.
    QStringList leftInTemp() const
    {
        return QDir(sharedTemp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Waits for the banner that ends an audio import.
    bool waitForBanners(int count)
    {
        return QTest::qWaitFor([&] { return banners.filter(" | ").size() >= count; }, 60000);
    }
    QStringList launchedApp() const
    {
        QStringList values;
        for (const auto& event : analytics->events) {
            if (event.name == "launched_app")
                values.append(event.parameters.value("value").toString());
        }
        return values;
    }

    QTemporaryDir root;
    QByteArray savedTemp;
    QMetaObject::Connection shown;
    QStringList banners; // "title | description", or a note's name
    QStringList reports;
    std::shared_ptr<RecordingAnalyticsProvider> analytics;
    RecordingAlertPresenter alerts;
};

const QString importedBanner = "Imported To: | Sessions > Imported Folder";

QString notAudio(const QString& name)
{
    return "Import Failed | “" + name + "” could not be read as audio. Please check the audio file type.";
}

} // namespace

TEST_F(FileImportTest, AnM4aTwiceGivesTwoNumberedSessions)
{
    ASSERT_TRUE(
        makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=1", { "-c:a", "aac" }, source("song.m4a")));
    // A link another user planted where the working copy used to go.
    const QString victim = root.filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }
    ASSERT_TRUE(QFile::link(victim, sharedTemp() + "/song.m4a"));
    ASSERT_FALSE(QFileInfo::exists(imported()));

    FileImport::importFile(source("song.m4a"));
    FileImport::importFile(source("song.m4a"));
    ASSERT_TRUE(waitForBanners(1));

    EXPECT_EQ(QDir(imported()).entryList(QDir::Files), QStringList({ "song (1).m4a", "song.m4a" }));
    EXPECT_EQ(importedRows(), QStringList({ "Imported/song (1).m4a", "Imported/song.m4a" }));
    EXPECT_EQ(banners, QStringList({ "Importing...", importedBanner })) << "two imports together, one answer";
    EXPECT_EQ(launchedApp(), QStringList({ "Audio File", "Audio File" }));
    EXPECT_TRUE(QFileInfo::exists(source("song.m4a"))) << "the handed-over file stays where it was";

    EXPECT_EQ(QFileInfo(sharedTemp() + "/song.m4a").symLinkTarget(), victim);
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "untouched");
    EXPECT_EQ(leftInTemp(), QStringList({ "song.m4a" }));
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
}

TEST_F(FileImportTest, AWavIsConvertedUnderAFreeName)
{
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=48000:duration=1.5", {}, source("take.wav")));
    const AudioFileProbe original = AudioFileProbe::read(source("take.wav"));
    ASSERT_TRUE(original.readable);

    FileImport::importFile(source("take.wav"));
    ASSERT_TRUE(waitForBanners(1));
    FileImport::importFile(source("take.wav"));
    ASSERT_TRUE(waitForBanners(2));

    EXPECT_EQ(banners, QStringList({ "Importing...", importedBanner, "Importing...", importedBanner }));
    for (const QString name : { "take.m4a", "take (1).m4a" }) {
        SCOPED_TRACE(name.toStdString());
        const AudioFileProbe converted = AudioFileProbe::read(imported(name));
        ASSERT_TRUE(converted.readable) << converted.error;
        EXPECT_EQ(converted.codec, "aac");
        EXPECT_NEAR(converted.durationSeconds, original.durationSeconds, 0.05);
    }
    EXPECT_EQ(importedRows(), QStringList({ "Imported/take (1).m4a", "Imported/take.m4a" }));
    EXPECT_NE(BannerPresenter::shared().currentName(), "Importing...");
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(", ").toStdString();
}

// A take recording into the Imported folder holds its name from its start: an import of
// a file of the same name goes under a name of its own and leaves the take's alone.
TEST_F(FileImportTest, AnImportNeverTakesTheNameOfATakeInProgress)
{
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=1", {}, source("Session.wav")));
    ASSERT_TRUE(QDir().mkpath(imported()));
    const QString take = imported("Session.m4a");
    ASSERT_TRUE(FilesInProgress::add(take));
    const auto release = qScopeGuard([&] { FilesInProgress::remove(take); });

    FileImport::importFile(source("Session.wav"));
    ASSERT_TRUE(waitForBanners(1));
    EXPECT_EQ(banners.last(), importedBanner);
    EXPECT_EQ(importedRows(), QStringList({ "Imported/Session (1).m4a" }));
    EXPECT_TRUE(FilesInProgress::contains(take)) << "the import gave back the take's name";
    EXPECT_FALSE(FilesInProgress::contains(imported("Session (1).m4a")));
}

// Field recorders and other systems write the type in capitals or mixed case: each is
// imported as its lower-case twin is, and listed where that one would be.
TEST_F(FileImportTest, FileTypesAreRecognisedInAnyLetterCase)
{
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=48000:duration=0.5", {}, source("TAKE.WAV")));
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=0.5", {}, source("take.Mp3")));
    ASSERT_TRUE(
        makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=0.5", { "-c:a", "aac" }, source("X.M4A")));
    {
        QFile file(source("Handed over.TEMPERAMENT"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(temperamentDocument);
    }
    for (const QString name : { "TAKE.WAV", "take.Mp3", "X.M4A", "Handed over.TEMPERAMENT" })
        FileImport::importFile(source(name));
    ASSERT_TRUE(waitForBanners(1));

    EXPECT_EQ(banners, QStringList({ "Importing...", importedBanner }));
    // The converted ones take the lower-case type of what the recorder writes; an "m4a"
    // keeps its name, and the library registers it whatever the case of its type.
    EXPECT_EQ(importedRows(), QStringList({ "Imported/TAKE.m4a", "Imported/X.M4A", "Imported/take.m4a" }));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].title, "Temperament Imported");
    QStringList custom;
    for (const Temperament& temperament : readCustomTemperaments())
        custom << temperament.name();
    EXPECT_EQ(custom, QStringList({ "Handed over" }));
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
}

// What is not imported says so, naming each file and why, in one alert for the files
// handed over together: a file of no import type, and one that cannot be opened whatever
// its name says (a folder, a named pipe, a link to nothing, a file that is gone). Nothing
// is made for them, and the good files handed over with them are imported.
TEST_F(FileImportTest, AFileOfNoImportTypeOrThatCannotBeOpenedIsRefusedWithItsReason)
{
    for (const QString name : { "notes.TXT", "noextension", "take.wav.zip" }) {
        QFile file(source(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QDir().mkpath(source("Takes"));
    QDir().mkpath(source("Takes.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(source("fifo.wav")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(source("fifo.wav"), source("link.wav")));
    ASSERT_TRUE(QFile::link(source("nowhere.wav"), source("dangling.wav")));
    ASSERT_TRUE(writeSilentWav(source("good1.wav"), 44100, 1, 4410));
    const QString typesLine = "\nVeltoro imports audio files (M4A, MP3, AIFF, WAV, CAF) and temperament files.";
    const struct {
        QStringList names;
        QString title;
        QStringList lines;
        // The last line, which names the types imported, goes with a refused type.
        bool namesTypes;
    } cases[] = {
        { { "notes.TXT" }, "File Not Imported",
            { "“notes.TXT” is not imported: files of type “.TXT” are not supported." }, true },
        { { "noextension", "take.wav.zip", "Takes" }, "Files Not Imported",
            { "“noextension” has no file type.",
                "“take.wav.zip” is not imported: files of type “.zip” are not supported.",
                "“Takes” is a folder, not a file." },
            true },
        { { "Takes.wav" }, "File Not Imported", { "“Takes.wav” is a folder, not a file." }, false },
        { { "fifo.wav", "link.wav", "dangling.wav" }, "Files Not Imported",
            { "“fifo.wav” is not a regular file.", "“link.wav” is not a regular file.",
                "“dangling.wav” cannot be read: No such file or directory" },
            false },
        { { "gone.wav", "notes.TXT" }, "Files Not Imported",
            { "“gone.wav” cannot be read: No such file or directory",
                "“notes.TXT” is not imported: files of type “.TXT” are not supported." },
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(", ").toStdString());
        alerts.alerts.clear();
        QElapsedTimer took;
        took.start();
        for (const QString& name : c.names)
            FileImport::importFile(source(name));
        EXPECT_LT(took.elapsed(), 60000) << "nothing waited on a pipe";
        ASSERT_EVENTUALLY(!alerts.alerts.empty(), 60000);
        QTest::qWait(0);
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].title, c.title);
        EXPECT_EQ(alerts.alerts[0].message, c.lines.join('\n') + (c.namesTypes ? typesLine : QString()));
    }
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Paths::sessions()));
    EXPECT_FALSE(QFileInfo::exists(Paths::customTemperaments()));
    EXPECT_TRUE(leftInTemp().isEmpty());
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();

    // Handed over with a good file: that one is imported, the others are named.
    alerts.alerts.clear();
    for (const QString name : { "good1.wav", "Takes", "Takes.wav" })
        FileImport::importFile(source(name));
    ASSERT_TRUE(waitForBanners(1));
    EXPECT_EQ(banners.filter(" | "), QStringList { importedBanner });
    EXPECT_EQ(importedRows(), QStringList { "Imported/good1.m4a" });
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].title, "Files Not Imported");
    EXPECT_EQ(alerts.alerts[0].message, "“Takes” is a folder, not a file.\n“Takes.wav” is a folder, not a file.");
}

TEST_F(FileImportTest, ATemperamentIsReadThenMovedInOnce)
{
    struct Case {
        QString file;
        QByteArray content;
        QString title;
        bool inFolder;
    };
    const Case cases[] = {
        { "Handed over.temperament", temperamentDocument, "Temperament Imported", true },
        { "Handed over.temperament", temperamentDocument, "Temperament Import Failed", true },
        { "malformed.temperament", "<plist><dict><key>name</key>", "Temperament Import Failed", false },
        { "mistyped.temperament",
            "<plist><dict><key>name</key><string>x</string><key>offsets</key><array><real>nan</real></array></dict>"
            "</plist>",
            "Temperament Import Failed", false },
        { "far.temperament",
            "<plist><dict><key>name</key><string>Far</string><key>offsets</key><array><real>0</real><real>1e300</real>"
            "</array></dict></plist>",
            "Temperament Import Failed", false },
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " " + c.title.toStdString());
        {
            QFile file(source(c.file));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        alerts.alerts.clear();
        FileImport::importFile(source(c.file));
        ASSERT_EQ(alerts.alerts.size(), 1u);
        const Alert& alert = alerts.alerts.front();
        EXPECT_EQ(alert.title, c.title);
        ASSERT_EQ(alert.actions.size(), 1u);
        EXPECT_EQ(alert.actions.front().title, "Ok");
        EXPECT_EQ(alert.actions.front().style, Alert::ActionStyle::Cancel);
        if (c.title == "Temperament Imported")
            EXPECT_EQ(
                alert.message, "You can select this temperament in Settings > Tuner Settings > Alternate Temperament.");
        else
            EXPECT_FALSE(alert.message.isEmpty());
        EXPECT_EQ(QFileInfo::exists(customTemperament(c.file)), c.inFolder);
        EXPECT_TRUE(leftInTemp().isEmpty());
    }
    QFile moved(customTemperament("Handed over.temperament"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), temperamentDocument);
    EXPECT_TRUE(log.containsText("file moved from:"));
    EXPECT_EQ(launchedApp(), QStringList(5, "Temperament File"));
    EXPECT_EQ(reports.size(), 4);
    EXPECT_TRUE(alerts.alerts.front().message.contains("offset 2 (C♯/D♭) is 1e+300 cents"))
        << alerts.alerts.front().message.toStdString();
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(FileImportTest, AudioThatCannotBeReadFailsAndLeavesNothing)
{
    // A WAV cut off inside its header, and an "m4a" that holds text.
    ASSERT_TRUE(writeSilentWav(source("whole.wav"), 44100, 1, 44100));
    {
        QFile whole(source("whole.wav"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile truncated(source("truncated.wav"));
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        truncated.write(whole.read(30));
        QFile text(source("text.m4a"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("this is not audio at all\n");
    }

    FileImport::importFile(source("truncated.wav"));
    ASSERT_TRUE(waitForBanners(1));
    EXPECT_EQ(banners, QStringList({ "Importing...", notAudio("truncated.wav") }));
    EXPECT_NE(BannerPresenter::shared().currentName(), "Importing...");

    FileImport::importFile(source("text.m4a"));
    ASSERT_TRUE(waitForBanners(2));
    EXPECT_EQ(banners.last(), notAudio("text.m4a"));

    EXPECT_TRUE(QDir(imported()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(importedRows().isEmpty());
    EXPECT_EQ(reports.size(), 2);
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(", ").toStdString();
}

// A file the musician may not read (or a link to one) is named in the alert with that
// cause, and an imports folder they may not write in the banner: never the audio file
// type, and nothing is left behind.
// A failure told with its reasons (up to a few lines) stays until it is tapped, however long
// its reading takes; a success goes by itself.
TEST_F(FileImportTest, AFailureStaysUntilTappedWhileASuccessGoesByItself)
{
    VirtualScheduler clock;
    BannerPresenter::shared().setScheduler(clock);
    const auto restore = qScopeGuard([] { BannerPresenter::shared().setScheduler(Scheduler::main()); });
    const QStringList unreadable { "one.m4a", "two.m4a", "three.m4a", "four.m4a" };
    for (const QString& name : unreadable) {
        QFile text(source(name));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("this is not audio at all\n") > 0);
    }
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=1", { "-c:a", "aac" }, source("good.m4a")));

    for (const QString& name : unreadable)
        FileImport::importFile(source(name));
    ASSERT_TRUE(waitForBanners(1));
    ASSERT_TRUE(banners.last().startsWith("Import Failed | ")) << banners.last().toStdString();
    EXPECT_EQ(banners.last().count('\n'), 3) << "three reasons and how many more";
    const QPointer<BannerWindow> failure = BannerPresenter::shared().currentWindow();
    clock.advance(std::chrono::minutes(5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(failure && !failure->isDismissing()) << "gone before it could be read";

    FileImport::importFile(source("good.m4a"));
    ASSERT_TRUE(waitForBanners(2));
    EXPECT_EQ(banners.last(), importedBanner);
    const QPointer<BannerWindow> success = BannerPresenter::shared().currentWindow();
    ASSERT_FALSE(success.isNull());
    clock.advance(std::chrono::seconds(3));
    QCoreApplication::processEvents();
    EXPECT_TRUE(success.isNull() || success->isDismissing());
}

TEST_F(FileImportTest, AFileOrFolderThatCannotBeUsedNamesItsCause)
{
    ASSERT_TRUE(writeSilentWav(source("locked.wav"), 44100, 1, 4410));
    ASSERT_TRUE(QFile::setPermissions(source("locked.wav"), {}));
    ASSERT_TRUE(QFile::link(source("locked.wav"), source("link.wav")));
    ASSERT_TRUE(writeSilentWav(source("fine.wav"), 44100, 1, 4410));
    ASSERT_TRUE(QDir().mkpath(imported()));
    const WithoutPermissionOverride ordinaryUser;
    ASSERT_TRUE(ordinaryUser.holds());

    for (const char* name : { "locked.wav", "link.wav" }) {
        alerts.alerts.clear();
        FileImport::importFile(source(name));
        ASSERT_EVENTUALLY(!alerts.alerts.empty(), 60000);
        EXPECT_EQ(alerts.alerts[0].title, "File Not Imported");
        EXPECT_EQ(alerts.alerts[0].message, QString("“%1” cannot be read: Permission denied").arg(name));
    }

    ASSERT_TRUE(QFile::setPermissions(imported(), QFile::ReadOwner | QFile::ExeOwner));
    FileImport::importFile(source("fine.wav"));
    ASSERT_TRUE(waitForBanners(1));
    QFile::setPermissions(imported(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(banners.last(),
        "Import Failed | The folder “" + Paths::importedSessions() + "” cannot be written: Permission denied");
    EXPECT_TRUE(QDir(imported()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(importedRows().isEmpty());
    EXPECT_EQ(reports.size(), 1);
}

// Recordings another instance holds (a start with another library on the same documents
// folder made and locked the folder first): an audio import, a temperament import, a
// temperament saved in the settings and a new folder of sessions each say so, and none
// of them writes there.
TEST_F(FileImportTest, NothingIsWrittenIntoRecordingsAnotherInstanceHolds)
{
    ASSERT_TRUE(writeSilentWav(source("take.wav"), 44100, 1, 4410));
    {
        QFile file(source("Handed over.temperament"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(temperamentDocument) > 0);
    }
    LibraryLock theirs(Paths::documents(), LibraryLock::Kind::recordings);
    QString error;
    ASSERT_EQ(theirs.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
    LibraryLock ours(Paths::documents(), LibraryLock::Kind::recordings);
    ASSERT_EQ(ours.take(&error), LibraryLock::Outcome::heldByAnother);
    RecordingsAccess::setLock(&ours);
    const auto restore = qScopeGuard([] { RecordingsAccess::setLock(nullptr); });
    const QString held = "Another Veltoro keeps its recordings in " + Paths::documents();

    FileImport::importFile(source("take.wav"));
    ASSERT_TRUE(waitForBanners(1));
    EXPECT_TRUE(banners.last().startsWith("Import Failed | " + held)) << banners.last().toStdString();
    FileImport::importFile(source("Handed over.temperament"));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].title, "Temperament Import Failed");
    EXPECT_TRUE(alerts.alerts[0].message.startsWith(held)) << alerts.alerts[0].message.toStdString();
    const TemperamentFileWrite saved = writeTemperamentFile("Mine", QList<double>(12, 0.0), std::nullopt);
    EXPECT_TRUE(saved.error.startsWith(held)) << saved.error.toStdString();
    Session top;
    EXPECT_EQ(SessionOperations(SessionStore::shared()).createFolder("Etudes", top), nullptr);

    EXPECT_EQ(QDir(Paths::documents()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "written into recordings another instance holds";
    EXPECT_TRUE(importedRows().isEmpty());
}

// A temperament folder the musician may not write, or none and no right to make it: the
// alert names that cause, never the missing file that follows from it.
TEST_F(FileImportTest, ATemperamentFolderThatCannotBeWrittenNamesItsCause)
{
    {
        QFile file(source("Handed over.temperament"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(temperamentDocument);
    }
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    const QFile::Permissions writable = readOnly | QFile::WriteOwner;
    const struct {
        const char* what;
        QString readOnlyFolder;
    } cases[] = {
        { "the folder is read-only", Paths::customTemperaments() },
        { "no folder and its parent is read-only", Paths::documents() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Paths::customTemperaments()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(c.readOnlyFolder));
        ASSERT_TRUE(QFile::setPermissions(c.readOnlyFolder, readOnly));
        alerts.alerts.clear();
        {
            const WithoutPermissionOverride ordinaryUser;
            ASSERT_TRUE(ordinaryUser.holds());
            FileImport::importFile(source("Handed over.temperament"));
        }
        QFile::setPermissions(c.readOnlyFolder, writable);
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].title, "Temperament Import Failed");
        EXPECT_TRUE(alerts.alerts[0].message.contains("Permission denied")) << alerts.alerts[0].message.toStdString();
        EXPECT_FALSE(alerts.alerts[0].message.contains("No such file")) << alerts.alerts[0].message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(customTemperament("Handed over.temperament")));
    }
}

TEST_F(FileImportTest, OnlyLocalAddressesHaveAWorkingCopy)
{
    {
        QFile file(source("local.temperament"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(temperamentDocument);
    }
    FileImport::importUrl(QUrl("https://example.org/remote.txt"));
    FileImport::importUrl(QUrl("https://example.org/remote.temperament"));
    FileImport::importUrl(QUrl("https://example.org/remote.wav"));
    FileImport::importUrl(QUrl::fromLocalFile(source("local.temperament")));

    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts[0].title, "Temperament Import Failed");
    EXPECT_EQ(alerts.alerts[1].title, "Temperament Imported");
    EXPECT_EQ(banners,
        QStringList({ "Import Failed | Only local files can be imported, not https://example.org/remote.wav." }));
    EXPECT_TRUE(QFileInfo::exists(customTemperament("local.temperament")));
    EXPECT_EQ(reports.size(), 2);
}

TEST_F(FileImportTest, DroppingTwoFilesImportsBoth)
{
    ASSERT_TRUE(
        makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=0.5", { "-c:a", "aac" }, source("a.m4a")));
    {
        QFile file(source("b.temperament"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(temperamentDocument);
    }
    QWidget window;
    window.resize(300, 300);
    QWidget* child = new QWidget(&window);
    child->resize(300, 300);
    FileDropFilter::install(&window, [](const QString& path) { FileImport::importFile(path); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(source("a.m4a")), QUrl::fromLocalFile(source("b.temperament")),
        QUrl("https://example.org/c.m4a") });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());

    // The audio file's row and its report may come a little after the file itself.
    ASSERT_EVENTUALLY(QFileInfo::exists(imported("a.m4a")) && QFileInfo::exists(customTemperament("b.temperament"))
            && importedRows() == QStringList({ "Imported/a.m4a" })
            && launchedApp() == QStringList({ "Audio File", "Temperament File" }),
        60000);
    EXPECT_TRUE(QFileInfo::exists(imported("a.m4a")));
    EXPECT_TRUE(QFileInfo::exists(customTemperament("b.temperament")));
    EXPECT_EQ(importedRows(), QStringList({ "Imported/a.m4a" }));
    EXPECT_EQ(launchedApp(), QStringList({ "Audio File", "Temperament File" }));

    // Text without files is left to the window.
    QMimeData text;
    text.setText("just text");
    QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    textEnter.ignore();
    QCoreApplication::sendEvent(&window, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
}

namespace {

// The lengths, in seconds, of the imported files, by name.
std::map<QString, double> importedLengths()
{
    std::map<QString, double> lengths;
    for (const QString& name : QDir(Paths::importedSessions()).entryList(QDir::Files)) {
        const AudioFileProbe probe = AudioFileProbe::read(Paths::importedSessions() + "/" + name);
        lengths[name] = probe.readable ? probe.durationSeconds : -1;
    }
    return lengths;
}

} // namespace

TEST_F(FileImportTest, SameNamedFilesImportedTogetherEachKeepTheirOwnFileAndRow)
{
    QDir().mkpath(source("a"));
    QDir().mkpath(source("b"));
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=1", {}, source("a/take.wav")));
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=2", {}, source("b/take.wav")));
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=3", {}, source("take.aiff")));

    FileImport::importFile(source("a/take.wav"));
    FileImport::importFile(source("b/take.wav"));
    FileImport::importFile(source("take.aiff"));
    EXPECT_EQ(FileImport::runningImports(), 3);
    ASSERT_TRUE(waitForBanners(1));

    // Names in the order the files came, each file whole under its own.
    const std::map<QString, double> lengths = importedLengths();
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_NEAR(lengths.at("take.m4a"), 1.0, 0.05);
    EXPECT_NEAR(lengths.at("take (1).m4a"), 2.0, 0.05);
    EXPECT_NEAR(lengths.at("take (2).m4a"), 3.0, 0.05);
    // Each row holds its own file's length, registered once the file was complete.
    for (const Session& session : DatabaseService::shared().realm().objects<Session>()) {
        if (session.path != "Imported" || !session.filename())
            continue;
        SCOPED_TRACE(session.filename()->toStdString());
        EXPECT_NEAR(session.duration, lengths.at(*session.filename()), 0.05);
    }
    EXPECT_EQ(importedRows().size(), 3);
    EXPECT_EQ(banners, QStringList({ "Importing...", importedBanner }));
    EXPECT_TRUE(QDir(imported()).entryList({ ".*.importing" }, QDir::Files | QDir::Hidden).isEmpty());
}

// Many files handed over at once convert a few at a time, the others waiting their turn
// under the same note; every one ends as a session, with one answer for all.
TEST_F(FileImportTest, ManyFilesConvertAFewAtATimeUnderOneNote)
{
    FileImport::setMostConvertingAtOnce(2);
    std::vector<int> startedWith;
    FileImport::setConversionStartHook([&startedWith](int converting) { startedWith.push_back(converting); });
    const auto restore = qScopeGuard([] {
        FileImport::setMostConvertingAtOnce(0);
        FileImport::setConversionStartHook({});
    });
    constexpr int files = 6;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("take%1.wav").arg(i);
        ASSERT_TRUE(makeWithFfmpeg(
            QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=1").arg(300 + 50 * i), {}, source(name)));
    }
    for (int i = 0; i < files; ++i)
        FileImport::importFile(source(QStringLiteral("take%1.wav").arg(i)));
    EXPECT_EQ(FileImport::runningImports(), files);
    EXPECT_EQ(FileImport::convertingImports(), 2);
    ASSERT_TRUE(waitForBanners(1));

    EXPECT_EQ(FileImport::runningImports(), 0);
    EXPECT_EQ(FileImport::convertingImports(), 0);
    EXPECT_EQ(startedWith.size(), size_t(files));
    EXPECT_EQ(*std::max_element(startedWith.begin(), startedWith.end()), 2) << "never more than two at once";
    EXPECT_EQ(banners, QStringList({ "Importing...", importedBanner })) << "one note, one answer";
    EXPECT_EQ(importedRows().size(), files);
    const std::map<QString, double> lengths = importedLengths();
    ASSERT_EQ(lengths.size(), size_t(files));
    for (const auto& [name, seconds] : lengths)
        EXPECT_NEAR(seconds, 1.0, 0.05) << name.toStdString();
}

TEST_F(FileImportTest, HostileFilesAreRefusedWithTheirCauseAndLeaveNothing)
{
    // 10 KB of samples whose header claims 1 Hz, or 1 GHz.
    ASSERT_TRUE(writeWav(source("slow.wav"), 1, 1, 1, 16, 10000, QByteArray(10000, '\x10')));
    ASSERT_TRUE(writeWav(source("fast.wav"), 1, 1, 1000000000, 16, 10000, QByteArray(10000, '\x10')));
    ASSERT_TRUE(writeWav(source("empty.wav"), 1, 1, 44100, 16, 0, {}));
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        { "slow.wav", "“slow.wav” claims a sample rate of 1 Hz; only audio from 8000 to 384000 Hz can be read." },
        { "fast.wav",
            "“fast.wav” claims a sample rate of 1000000000 Hz; only audio from 8000 to 384000 Hz can be read." },
        { "empty.wav", "“empty.wav” holds no audio." },
    };
    int answered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QElapsedTimer took;
        took.start();
        FileImport::importFile(source(c.file));
        ASSERT_TRUE(waitForBanners(++answered));
        EXPECT_EQ(banners.filter(" | ").last(), QString("Import Failed | ") + c.says);
        EXPECT_LT(took.elapsed(), 10000) << "refused before any conversion";
    }
    EXPECT_TRUE(QDir(imported()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(importedRows().isEmpty());
}

TEST_F(FileImportTest, OddButReadableWavsAreImportedWhole)
{
    // 64 channels, one of them a sine; float samples holding NaN in one channel of two;
    // 16-bit samples with an odd byte at the end.
    QByteArray wide;
    for (int frame = 0; frame < 44100; ++frame) {
        for (int channel = 0; channel < 64; ++channel) {
            const qint16 value = channel == 0 ? qint16(8000 * std::sin(2 * M_PI * 440 * frame / 44100.0)) : 0;
            wide.append(reinterpret_cast<const char*>(&value), 2);
        }
    }
    ASSERT_TRUE(writeWav(source("wide.wav"), 1, 64, 44100, 16, quint32(wide.size()), wide));
    QByteArray damaged;
    for (int frame = 0; frame < 44100; ++frame) {
        const float left = frame % 100 == 0 ? std::nanf("") : float(0.3 * std::sin(2 * M_PI * 440 * frame / 44100.0));
        const float right = float(0.3 * std::sin(2 * M_PI * 440 * frame / 44100.0));
        damaged.append(reinterpret_cast<const char*>(&left), 4);
        damaged.append(reinterpret_cast<const char*>(&right), 4);
    }
    ASSERT_TRUE(writeWav(source("damaged.wav"), 3, 2, 44100, 32, quint32(damaged.size()), damaged));
    QByteArray odd(44100 * 2 + 1, '\x01');
    ASSERT_TRUE(writeWav(source("odd.wav"), 1, 1, 44100, 16, quint32(odd.size()), odd));

    for (const char* name : { "wide.wav", "damaged.wav", "odd.wav" })
        FileImport::importFile(source(name));
    ASSERT_TRUE(waitForBanners(1));
    EXPECT_EQ(banners.last(), importedBanner);
    const std::map<QString, double> lengths = importedLengths();
    ASSERT_EQ(lengths.size(), 3u);
    for (const auto& [name, seconds] : lengths)
        EXPECT_NEAR(seconds, 1.0, 0.05) << name.toStdString();
    // The damaged channel is silence where it was damaged: the other keeps its level.
    const AudioFileProbe converted = AudioFileProbe::read(imported("damaged.m4a"));
    ASSERT_TRUE(converted.readable);
    EXPECT_GT(converted.rms(0.1, 0.9), 0.05) << "a NaN in one channel must not silence the file";
}

// The first import makes the Imported folder: the folder is in the library at once, while
// its first file still converts, so a list on screen shows it then, not only once the
// file is in.
TEST_F(FileImportTest, TheImportedFolderIsInTheLibraryAsSoonAsItIsMade)
{
    const qint64 huge = 0xFFFFFF00LL; // a hole in the file system, long to convert
    ASSERT_TRUE(writeWav(source("huge.wav"), 1, 2, 44100, 16, quint32(huge - 44), {}, huge));
    ASSERT_FALSE(QFileInfo::exists(imported()));
    auto folderRows = [] {
        return DatabaseService::shared().realm().count<Session>(
            DatabaseQuery().where("path", QString()).where("filename", QString("Imported")).where("isDirectory", true));
    };
    ASSERT_EQ(folderRows(), 0);

    FileImport::importFile(source("huge.wav"));
    EXPECT_EQ(FileImport::runningImports(), 1);
    EXPECT_EQ(folderRows(), 1);
    EXPECT_TRUE(importedRows().isEmpty()) << "the file gets its row once it is whole";
    FileImport::cancelImports();
    ASSERT_TRUE(waitForBanners(1));
    EXPECT_EQ(folderRows(), 1);
}

// A Cancel that comes after some files of the batch are in says so, and how many are in,
// next to what failed; the files that are in stay.
TEST_F(FileImportTest, ACancelAfterSomeFilesAreInSaysHowManyAreIn)
{
    ASSERT_TRUE(writeSilentWav(source("take.wav"), 44100, 1, 44100));
    {
        QFile text(source("text.wav"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("this is not audio at all\n");
    }
    // Two huge files behind them, one converting and one waiting when the Cancel comes.
    const qint64 huge = 0xFFFFFF00LL;
    ASSERT_TRUE(writeWav(source("huge.wav"), 1, 2, 44100, 16, quint32(huge - 44), {}, huge));
    FileImport::setMostConvertingAtOnce(1);
    const auto restore = qScopeGuard([] { FileImport::setMostConvertingAtOnce(0); });

    const struct {
        const char* name;
        QStringList quick; // handed over first; each ends before the Cancel
        QString says;
        int rowsAfter;
    } cases[] = {
        { "one in", { "take.wav" },
            "Imported To: | Sessions > Imported Folder\nImported 1 of 3 files; the rest were cancelled.", 1 },
        { "one in, one failed", { "take.wav", "text.wav" },
            "Import Failed | “text.wav” could not be read as audio. Please check the audio file type.\nImported 1 "
            "of 4 files; the rest were cancelled. They are in Sessions > Imported Folder.",
            2 },
        { "one failed", { "text.wav" },
            "Import Failed | “text.wav” could not be read as audio. Please check the audio file type.\nThe rest "
            "were cancelled.",
            2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        banners.clear();
        for (const QString& name : c.quick)
            FileImport::importFile(source(name));
        FileImport::importFile(source("huge.wav"));
        FileImport::importFile(source("huge.wav"));
        ASSERT_TRUE(QTest::qWaitFor([] { return FileImport::runningImports() == 2; }, 60000));
        FileImport::cancelImports();
        ASSERT_TRUE(waitForBanners(1));
        EXPECT_EQ(banners.last(), c.says);
        EXPECT_EQ(FileImport::runningImports(), 0);
        EXPECT_EQ(importedRows().size(), c.rowsAfter);
    }
}

TEST_F(FileImportTest, AHugeFileKeepsTheWindowAnsweringAndCancellingOrQuittingLeavesNothing)
{
    // 4 GB of silence, nearly all of it a hole in the file system.
    const qint64 huge = 0xFFFFFF00LL;
    ASSERT_TRUE(writeWav(source("huge.wav"), 1, 2, 44100, 16, quint32(huge - 44), {}, huge));
    // A second file waits its turn behind it, and goes the same way.
    FileImport::setMostConvertingAtOnce(1);
    const auto restore = qScopeGuard([] { FileImport::setMostConvertingAtOnce(0); });

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "cancelled" : "quit");
        banners.clear();
        FileImport::importFile(source("huge.wav"));
        FileImport::importFile(source("huge.wav"));
        EXPECT_EQ(FileImport::convertingImports(), 1);
        // The main loop keeps turning while the file converts: queued calls run, one turn
        // after another, and the conversion still goes on after them.
        for (int turn = 0; turn < 20; ++turn) {
            bool turned = false;
            QTimer::singleShot(0, [&turned] { turned = true; });
            ASSERT_TRUE(QTest::qWaitFor([&turned] { return turned; }, 60000));
        }
        EXPECT_EQ(FileImport::runningImports(), 2);
        EXPECT_EQ(FileImport::convertingImports(), 1);
        EXPECT_EQ(BannerPresenter::shared().currentName(), "Importing...");
        if (round == 0) {
            FileImport::cancelImports();
            ASSERT_TRUE(waitForBanners(1));
            EXPECT_EQ(banners.last(), "Import Cancelled | Nothing was imported.");
        } else {
            FileImport::abandonImports();
        }
        EXPECT_EQ(FileImport::runningImports(), 0);
        EXPECT_EQ(FileImport::convertingImports(), 0);
        EXPECT_TRUE(QDir(imported()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(imported()).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
        EXPECT_TRUE(importedRows().isEmpty());
        for (const QString name : { "huge.m4a", "huge (1).m4a" })
            EXPECT_FALSE(FilesInProgress::contains(imported(name))) << name.toStdString();
    }
}

// A full disk (a small tmpfs filled to the brim, in a mount namespace of the test's own):
// each import that cannot be written is named once, by the name it was to have, never
// the hidden one it is made under, with the system's reason and what to do, as a take on
// a full disk is told. Nothing is left in the folder.
TEST_F(FileImportTest, AnImportOntoAFullDiskNamesTheFileOnceWithTheReason)
{
    if (!childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(120000);
        return;
    }
    childtest::announceStart();
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=2", {}, source("good1.wav")));
    ASSERT_TRUE(
        makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=2", { "-c:a", "aac" }, source("good2.m4a")));
    ASSERT_NO_FATAL_FAILURE(fillDocuments(0));

    FileImport::importFile(source("good1.wav"));
    FileImport::importFile(source("good2.m4a"));
    ASSERT_TRUE(waitForBanners(1));

    const QString full = ": " + FileSystem::errorDescription(ENOSPC) + ". Free some space before you import again.";
    ASSERT_TRUE(banners.last().startsWith("Import Failed | ")) << banners.last().toStdString();
    QStringList told = banners.last().mid(QString("Import Failed | ").size()).split('\n');
    told.sort();
    EXPECT_EQ(told,
        QStringList({ "Cannot import to " + imported("good1.m4a") + full,
            "Cannot import to " + imported("good2.m4a") + full }));
    EXPECT_TRUE(QDir(imported()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(imported()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString();
    EXPECT_TRUE(importedRows().isEmpty());
}

// An M4A is copied as it is: onto a disk with room for only part of it, the copy stops at
// the first write the disk refuses and says why, as a conversion does.
TEST_F(FileImportTest, AnM4aCopiedOntoADiskWithTooLittleRoomNamesTheReason)
{
    if (!childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(120000);
        return;
    }
    childtest::announceStart();
    ASSERT_TRUE(
        makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=4", { "-c:a", "aac" }, source("take.m4a")));
    ASSERT_GT(QFileInfo(source("take.m4a")).size(), 32 * 1024);
    ASSERT_NO_FATAL_FAILURE(fillDocuments(16 * 1024));

    FileImport::importFile(source("take.m4a"));
    ASSERT_TRUE(waitForBanners(1));

    EXPECT_EQ(banners.last(),
        "Import Failed | Cannot import to " + imported("take.m4a") + ": " + FileSystem::errorDescription(ENOSPC)
            + ". Free some space before you import again.");
    EXPECT_TRUE(QDir(imported()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(importedRows().isEmpty());
}
