// The recordings scan: the older folder, registration of files and folders, and
// the clean-up of rows whose file is gone.
#include "model/MigrationService.h"

#include "DatabaseTestSupport.h"
#include "audio/AudioFileDuration.h"
#include "model/Paths.h"
#include "platform/FilesInProgress.h"
#include "support/WavFixture.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

void touch(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// "path/filename" of every row, sorted.
QStringList rows()
{
    QStringList result;
    for (const Session& session : DatabaseService::shared().realm().objects<Session>())
        result.append(session.path + "|" + session.filename().value_or("<none>"));
    result.sort();
    return result;
}

std::optional<Session> row(const QString& path, const QString& filename)
{
    const auto found = DatabaseService::shared().realm().objects<Session>(
        DatabaseQuery().where("filename", filename).where("path", path));
    return found.empty() ? std::nullopt : std::optional<Session>(found.front());
}

class MigrationServiceTest : public DatabaseTest {
protected:
    QString sessions() const { return Paths::sessions(); }
    QString older() const { return Paths::legacyRecordings(); }

    void fillOlderFolder()
    {
        ASSERT_TRUE(writeSilentWav(older() + "/one second.wav", 8000, 1, 8000));
        touch(older() + "/broken.m4a", "not audio at all");
        touch(older() + "/take.WAV");
        touch(older() + "/take.mp3");
        touch(older() + "/take.aiff");
        touch(older() + "/notes");
        ASSERT_TRUE(writeSilentWav(older() + "/Scales/take.wav", 8000, 2, 4000));
    }
};

} // namespace

TEST_F(MigrationServiceTest, OlderFolderBecomesTheRecordingsFolderAndEverythingGetsARow)
{
    fillOlderFolder();
    const QDateTime before = QDateTime::currentDateTime();
    MigrationService::migrate(audioFileDuration);

    EXPECT_FALSE(QFileInfo::exists(older()));
    EXPECT_TRUE(QFileInfo::exists(sessions() + "/one second.wav"));
    EXPECT_EQ(rows(), (QStringList { "Scales|take.wav", "|Scales", "|broken.m4a", "|notes", "|one second.wav" }));

    ASSERT_TRUE(row("", "one second.wav"));
    const Session wav = *row("", "one second.wav");
    EXPECT_EQ(wav.name, "Session");
    EXPECT_EQ(wav.type, "wav");
    EXPECT_FALSE(wav.isDirectory);
    EXPECT_DOUBLE_EQ(wav.duration, 1.0);
    EXPECT_EQ(wav.fileSize, QFileInfo(sessions() + "/one second.wav").size());
    EXPECT_GE(wav.date, before.addMSecs(-1));
    EXPECT_FALSE(wav.data);
    EXPECT_EQ(wav.id.size(), 36);

    EXPECT_DOUBLE_EQ(row("Scales", "take.wav")->duration, 0.5);
    EXPECT_EQ(row("", "broken.m4a")->duration, 0);
    EXPECT_TRUE(row("", "notes")->isDirectory); // a file without extension becomes a folder row
    EXPECT_TRUE(row("", "Scales")->isDirectory);

    // A second run makes no second row.
    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows().size(), 5);
}

TEST_F(MigrationServiceTest, OlderFolderGoesIntoLegacyRecordingsWhenTheRecordingsFolderExists)
{
    fillOlderFolder();
    ASSERT_TRUE(writeSilentWav(sessions() + "/new.m4a.wav", 8000, 1, 800));
    LogCapture log;
    MigrationService::migrate(audioFileDuration);

    EXPECT_TRUE(log.containsText("folder to migrate old recording path "));
    EXPECT_FALSE(log.containsText("non-fatal error"));
    EXPECT_FALSE(QFileInfo::exists(older()));
    EXPECT_TRUE(QFileInfo::exists(sessions() + "/legacy recordings/Scales/take.wav"));
    EXPECT_TRUE(row("", "legacy recordings")->isDirectory);
    EXPECT_TRUE(row("legacy recordings", "one second.wav"));
    EXPECT_TRUE(row("legacy recordings/Scales", "take.wav"));
    EXPECT_TRUE(row("", "new.m4a.wav"));
}

TEST_F(MigrationServiceTest, WhenBothMovesFailTheOlderFolderStaysAndIsReported)
{
    fillOlderFolder();
    QDir().mkpath(sessions() + "/legacy recordings");
    LogCapture log;
    MigrationService::migrate(audioFileDuration);
    EXPECT_TRUE(QFileInfo::exists(older() + "/one second.wav"));
    EXPECT_EQ(log.lines().filter("folder to migrate old recording path ").size(), 2);
    EXPECT_TRUE(log.containsText("non-fatal error in recordings scan"));
    EXPECT_EQ(rows(), QStringList { "|legacy recordings" });
}

TEST_F(MigrationServiceTest, WithoutAnyFolderTheRecordingsFolderIsCreatedEmpty)
{
    MigrationService::migrate(audioFileDuration);
    EXPECT_TRUE(QFileInfo(sessions()).isDir());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(DatabaseService::shared().databaseFile()));
}

TEST_F(MigrationServiceTest, RowsOfVanishedItemsGoUnlessTheyCarryStatistics)
{
    QDir().mkpath(sessions());
    touch(root_.path() + "/documents/Veltoro/outside.wav");
    auto make = [](const QString& filename, const QString& path, bool withData) {
        Session session;
        session.id = newUniqueId<Session>();
        session.name = "Session";
        session.setFilename(filename);
        session.path = path;
        if (withData) {
            SessionData data;
            data.id = newUniqueId<SessionData>();
            data.percentInTune = 80;
            session.data = data;
        }
        DatabaseService::shared().create(session);
    };
    ASSERT_TRUE(writeSilentWav(sessions() + "/kept.wav", 8000, 1, 80));
    MigrationService::migrate(audioFileDuration); // registers kept.wav
    make("deleted.m4a", "", false);
    make("Gone folder", "", false);
    make("inside gone folder.m4a", "Gone folder", false);
    make("scored.m4a", "", true);
    make("../outside.wav", "", false); // a stored name that leaves the folder counts as gone
    make("outside.wav", "..", false);

    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows(), (QStringList { "|kept.wav", "|scored.m4a" }));
}

TEST_F(MigrationServiceTest, RecordingsFolderThatCannotBeCreatedIsReportedAndTheRunGoesOn)
{
    // A file where the documents folder should be: nothing can be created below it.
    QDir(Paths::documents()).removeRecursively();
    touch(Paths::documents(), "a file");
    LogCapture log;
    MigrationService::migrate(audioFileDuration);
    EXPECT_TRUE(log.containsText("folder creation failed "));
    EXPECT_TRUE(log.containsText("non-fatal error in recordings scan"));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(MigrationServiceTest, AFolderIsAFolderWhateverItsName)
{
    ASSERT_TRUE(writeSilentWav(sessions() + "/v1.2/take.wav", 8000, 1, 800));
    QDir().mkpath(sessions() + "/Op. 27");
    QDir().mkpath(sessions() + "/Bach 2.0/Partita.m4a");
    touch(sessions() + "/v1.2/notes.txt"); // a file keeps its extension rule
    MigrationService::migrate(audioFileDuration);

    EXPECT_EQ(rows(), (QStringList { "Bach 2.0|Partita.m4a", "v1.2|take.wav", "|Bach 2.0", "|Op. 27", "|v1.2" }));
    for (const auto& [path, name] :
        { std::pair { "", "v1.2" }, { "", "Op. 27" }, { "", "Bach 2.0" }, { "Bach 2.0", "Partita.m4a" } }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(row(path, name));
        EXPECT_TRUE(row(path, name)->isDirectory);
        EXPECT_EQ(row(path, name)->type, "");
    }
    const Session take = *row("v1.2", "take.wav");
    EXPECT_FALSE(take.isDirectory);
    EXPECT_DOUBLE_EQ(take.duration, 0.1);
    EXPECT_TRUE(QFileInfo(take.filePath()).isFile()) << "the session lies in the folder";
}

TEST_F(MigrationServiceTest, SymbolicLinksAreNeitherFollowedNorRegistered)
{
    ASSERT_TRUE(writeSilentWav(sessions() + "/Scales/take.wav", 8000, 1, 800));
    const QString outside = root_.path() + "/elsewhere";
    ASSERT_TRUE(writeSilentWav(outside + "/private.wav", 8000, 1, 800));
    const std::pair<QString, QString> links[] = {
        { sessions() + "/Scales/up", sessions() }, // back to the parent: a loop if followed
        { sessions() + "/Scales/self.wav", sessions() + "/Scales" },
        { sessions() + "/scales again", sessions() + "/Scales" }, // a folder inside
        { sessions() + "/outside", outside }, // a folder outside
        { sessions() + "/private.wav", outside + "/private.wav" }, // a file outside
        { sessions() + "/gone.wav", sessions() + "/no such take.wav" }, // dangling
        { sessions() + "/gone", outside + "/no such folder" },
    };
    for (const auto& [link, target] : links)
        ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();

    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows(), (QStringList { "Scales|take.wav", "|Scales" }));
    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(MigrationServiceTest, OnlyWholeRegularFilesAndFoldersGetARow)
{
    QDir().mkpath(sessions());
    ASSERT_TRUE(writeSilentWav(sessions() + "/kept.wav", 8000, 1, 8000));
    // A named pipe would block the reading of its length for ever; a take still being
    // recorded gets its row from the recorder once it is whole.
    ASSERT_EQ(::mkfifo(QFile::encodeName(sessions() + "/fifo.wav").constData(), 0600), 0);
    ASSERT_TRUE(writeSilentWav(sessions() + "/Session.m4a", 8000, 1, 800));
    FilesInProgress::add(sessions() + "/Session.m4a");
    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows(), QStringList({ "|kept.wav" }));

    FilesInProgress::remove(sessions() + "/Session.m4a");
    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows(), QStringList({ "|Session.m4a", "|kept.wav" }));

    // A row whose file became something else than a file is a row without its file.
    QFile::remove(sessions() + "/kept.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(sessions() + "/kept.wav").constData(), 0600), 0);
    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows(), QStringList({ "|Session.m4a" }));
}
