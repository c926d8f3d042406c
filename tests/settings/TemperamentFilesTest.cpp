// Custom temperament files: writing, reading, listing and deleting them in a private
// documents folder, and the mail that shares one.
#include "settings/TemperamentFiles.h"

#include "audio/PatchMessages.h"
#include "audio/TuningManager.h"
#include "model/MusicalKey.h"
#include "model/Paths.h"
#include "model/Temperaments.h"
#include "platform/ErrorReporter.h"
#include "platform/LibraryLock.h"
#include "platform/RecordingsAccess.h"
#include "platform/UnopenableFile.h"
#include "support/FakeXdgEmail.h"
#include "support/LogCapture.h"
#include "support/RecordingPdSender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// These twelve offsets are the content of most files written below.
const QList<double> twelve { 0, -9.775, 3.91, -5.865, 7.82, -1.955, 11.73, 1.955, -7.82, 5.865, -3.91, 9.775 };

// The helper adds an XML declaration and a plist element but no DOCTYPE, so cases that need a
// DOCTYPE build the whole text themselves.
QByteArray plist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

class TemperamentFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Paths::setRootsForTesting(root.filePath("Documents"), root.filePath("Library"));
        // Every error report's description is collected, so tests can count the reports or require
        // that none were made.
        ErrorReporter::setListener([this](const QString&, const QString& description) { reports.append(description); });
    }
    void TearDown() override
    {
        ErrorReporter::setListener(nullptr);
        Paths::setRootsForTesting({}, {});
    }

    static QString folder() { return Paths::customTemperaments(); }
    // The parent folders are created first, so paths such as "Sub/x" or "../x" work. The raw bytes
    // are written without going through writeTemperamentFile.
    static void put(const QString& relativePath, const QByteArray& content)
    {
        const QString path = folder() + "/" + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The names are sorted, so the checks do not depend on listing order.
    static QStringList names(const QList<Temperament>& temperaments)
    {
        QStringList result;
        for (const Temperament& temperament : temperaments)
            result.append(temperament.name());
        result.sort();
        return result;
    }

    QTemporaryDir root;
    QStringList reports;
};

} // namespace

TEST_F(TemperamentFilesTest, WriteReadRenameAndTwoOfOneName)
{
    // A new file is named after the temperament, then an underscore, an uppercase UUID and the
    // .temperament extension.
    const TemperamentFileWrite first = writeTemperamentFile("Meantone", twelve);
    ASSERT_TRUE(first.succeeded()) << first.error.toStdString();
    EXPECT_TRUE(
        QRegularExpression("^Meantone_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.temperament$")
            .match(first.fileName)
            .hasMatch())
        << first.fileName.toStdString();

    const TemperamentFileRead read = readTemperamentFile(first.fileName);
    ASSERT_TRUE(read.read()) << read.reason.toStdString();
    EXPECT_EQ(read.temperament, Temperament("Meantone", first.fileName, true, twelve));

    // A new name keeps the file.
    const TemperamentFileWrite renamed = writeTemperamentFile("Meantone 1/4", twelve, first.fileName);
    ASSERT_TRUE(renamed.succeeded());
    EXPECT_EQ(renamed.fileName, first.fileName);
    EXPECT_EQ(
        readCustomTemperaments(), QList<Temperament>({ Temperament("Meantone 1/4", first.fileName, true, twelve) }));

    // The same name again is a second file.
    const TemperamentFileWrite second = writeTemperamentFile("Meantone 1/4", { 1, 2 });
    ASSERT_TRUE(second.succeeded());
    EXPECT_NE(second.fileName, first.fileName);
    EXPECT_EQ(names(readCustomTemperaments()), QStringList({ "Meantone 1/4", "Meantone 1/4" }));
    // Hidden files are counted too, so a stray dot-file would break the count of two.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(TemperamentFilesTest, AnyTypedNameSavesInsideTheFolderAndStaysInTheFile)
{
    struct Case {
        QString name;
        QString namePart;
    };
    const QString long300 = QString(300, QChar(u'é'));
    // Slashes, backslashes and control characters are dropped, and so is a leading dot. A name
    // with nothing left becomes "Temperament".
    const Case cases[] = {
        { "A/B", "AB" },
        { "../x", "x" },
        { ".hidden", "hidden" },
        { long300, QString(100, QChar(u'é')) },
        { QString(300, QChar(u'音')), QString(66, QChar(u'音')) }, // 200 bytes at most
        { "tab\there\nnewline", "tabherenewline" },
        { "a\\b", "ab" },
        { "", "Temperament" },
        { "/../..", "Temperament" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const TemperamentFileWrite written = writeTemperamentFile(c.name, twelve);
        ASSERT_TRUE(written.succeeded()) << written.error.toStdString();
        EXPECT_TRUE(written.fileName.startsWith(c.namePart + "_")) << written.fileName.toStdString();
        const QFileInfo file(folder() + "/" + written.fileName);
        ASSERT_TRUE(file.isFile());
        // The file's folder must be the temperament folder itself, so no name can climb out
        // through "..".
        EXPECT_EQ(file.absolutePath(), QDir(folder()).absolutePath());
        // The full typed name stays inside the file, even when the file name is cut short or
        // cleaned.
        EXPECT_EQ(readTemperamentFile(written.fileName).temperament.name(), c.name);
    }
    EXPECT_EQ(readCustomTemperaments().size(), qsizetype(std::size(cases)));
    // The root folder must hold no files of its own, only the Documents and Library folders.
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files).isEmpty()) << "nothing written beside the folders";
}

TEST_F(TemperamentFilesTest, AFailedWriteIsReportedToTheCaller)
{
    LogCapture log;
    // An existing file name from elsewhere that would leave the folder.
    EXPECT_FALSE(writeTemperamentFile("x", twelve, QString("../x.temperament")).succeeded());
    EXPECT_FALSE(QFileInfo::exists(Paths::documents() + "/x.temperament"));

    // The folder's place taken by a file: nothing can be written, root or not.
    QDir().mkpath(Paths::documents());
    {
        // A plain file takes the folder's path, so the folder cannot be created; the file is
        // closed when this scope ends.
        QFile blocker(folder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const TemperamentFileWrite blocked = writeTemperamentFile("Blocked", twelve);
    EXPECT_FALSE(blocked.succeeded());
    EXPECT_FALSE(blocked.error.isEmpty());
    EXPECT_TRUE(log.containsText("unable to write temperament file"));
    // The blocking file is removed, so the next step can create the real folder.
    QFile::remove(folder());

    // A read-only folder (root writes into it anyway).
    if (geteuid() != 0) {
        QDir().mkpath(folder());
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(writeTemperamentFile("ReadOnly", twelve).succeeded());
        // Write permission is restored, so QTemporaryDir can remove the folder afterwards.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(TemperamentFilesTest, ListingReportsUnreadableFilesAndSkipsMistypedOnesSilently)
{
    QDir().mkpath(folder());
    // The good file holds a single offset, 1.5.
    const QByteArray good = "<dict><key>name</key><string>Good</string><key>offsets</key><array>"
                            "<real>1.5</real></array></dict>";
    put("good.temperament", plist(good));

    struct Case {
        const char* file;
        QByteArray content;
        bool reported; // unreadable: logged and reported; otherwise skipped silently
    };
    const QString secret = root.filePath("secret.txt");
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SECRET TEXT");
    }
    // Each entity repeats the one before it ten times: a is 10 characters, b is 100, c is 1000 and
    // d is 10000.
    QByteArray bomb = "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>";
    // The reported cases cannot be parsed as plain plists. The rest parse but have a missing or
    // mistyped name or offsets, or non-finite offsets, and must be skipped without a report.
    const Case cases[] = {
        { "not xml.temperament", "name = x", true },
        { "array root.temperament", plist("<array><string>Good</string></array>"), true },
        { "binary.temperament", QByteArray("bplist00\xd1\x01\x02\x51\x61", 13), true },
        { "huge.temperament",
            plist("<dict><key>name</key><string>" + QByteArray(70000, 'x')
                + "</string><key>offsets</key><array/></dict>"),
            true },
        { "external entity.temperament",
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY s SYSTEM \"file://" + secret.toUtf8()
                + "\">]><plist><dict><key>name</key><string>&s;</string><key>offsets</key><array/></dict></plist>",
            true },
        { "bomb.temperament",
            bomb + "<plist><dict><key>name</key><string>&d;</string><key>offsets</key><array/></dict></plist>", true },
        { "deep.temperament",
            plist("<dict><key>name</key><string>Deep</string><key>offsets</key>" + QByteArray("<array>").repeated(2000)
                + QByteArray("</array>").repeated(2000) + "</dict>"),
            true },
        { "no name.temperament", plist("<dict><key>offsets</key><array/></dict>"), false },
        { "number name.temperament",
            plist("<dict><key>name</key><integer>3</integer><key>offsets</key><array/></dict>"), false },
        { "no offsets.temperament", plist("<dict><key>name</key><string>No offsets</string></dict>"), false },
        { "dict offsets.temperament",
            plist("<dict><key>name</key><string>Dict</string><key>offsets</key><dict/></dict>"), false },
        { "string offset.temperament",
            plist("<dict><key>name</key><string>Str</string><key>offsets</key><array><real>1</real>"
                  "<string>2</string></array></dict>"),
            false },
        { "nan offset.temperament",
            plist("<dict><key>name</key><string>NaN</string><key>offsets</key><array><real>nan</real></array></dict>"),
            false },
        { "inf offset.temperament",
            plist("<dict><key>name</key><string>Inf</string><key>offsets</key><array><real>-inf</real></array></dict>"),
            false },
    };
    for (const Case& c : cases)
        put(c.file, c.content);
    // The socket cannot be opened as a file and is expected to be reported like the unreadable
    // cases.
    ASSERT_TRUE(makeUnopenableFile(folder() + "/socket.temperament"));
    // Accepted alongside: integers are numbers, and lengths other than twelve stay.
    put("integers.temperament",
        plist("<dict><key>name</key><string>Integers</string><key>offsets</key><array><integer>-3</integer>"
              "<integer>4</integer></array></dict>"));
    // These files hold eleven and thirteen offsets, and the listing must keep both lengths as they
    // are.
    writeTemperamentFile("Eleven", twelve.mid(0, 11));
    writeTemperamentFile("Thirteen", twelve + QList<double> { 0.5 });

    LogCapture log;
    const QList<Temperament> listed = readCustomTemperaments();
    // Only the four well-formed files are listed; every rejected case is left out.
    EXPECT_EQ(names(listed), QStringList({ "Eleven", "Good", "Integers", "Thirteen" }));
    for (const Temperament& temperament : listed) {
        if (temperament.name() == "Integers") {
            EXPECT_EQ(temperament.offsets(), QList<double>({ -3, 4 }));
        }
        if (temperament.name() == "Thirteen") {
            EXPECT_EQ(temperament.offsets().size(), 13);
        }
    }

    QStringList unreadable { "socket.temperament" };
    for (const Case& c : cases) {
        if (c.reported)
            unreadable.append(c.file);
    }
    for (const QString& file : unreadable) {
        SCOPED_TRACE(file.toStdString());
        // Each unreadable file gets exactly one report that contains its name followed by a colon,
        // and exactly one matching log line.
        EXPECT_EQ(reports.filter(file + ":").size(), 1);
        EXPECT_EQ(log.lines().filter("error reading temperament file " + file).size(), 1);
    }
    // The total count proves that the silently skipped files added no reports.
    EXPECT_EQ(reports.size(), unreadable.size()) << reports.join("\n").toStdString();
    EXPECT_FALSE(log.containsText("SECRET"));
    EXPECT_FALSE(reports.join("\n").contains("SECRET"));
}

// The top level only, and the extension in any letter case (an imported file keeps the
// name it came with, "X.TEMPERAMENT" too), but never as part of a longer one.
TEST_F(TemperamentFilesTest, OnlyTheTopLevelAndTheExtensionInAnyCaseAreListed)
{
    // This helper builds a minimal valid file with one zero offset and the given name.
    auto named = [](const char* name) {
        return plist(QStringLiteral("<dict><key>name</key><string>%1</string><key>offsets</key><array><real>0</real>"
                                    "</array></dict>")
                         .arg(name)
                         .toUtf8());
    };
    put("Sub/inside.temperament", named("Hidden"));
    // A folder whose name ends in the extension is neither listed nor searched.
    put("inside.temperament/nested.temperament", named("Hidden")); // a folder with the extension
    put("X.TEMPERAMENT", named("Capitals"));
    put("y.Temperament", named("Mixed"));
    // A longer suffix such as .bak keeps the file out of the list.
    put("z.temperament.bak", named("Hidden"));
    QStringList names;
    for (const Temperament& temperament : readCustomTemperaments())
        names << temperament.name();
    names.sort();
    EXPECT_EQ(names, QStringList({ "Capitals", "Mixed" }));
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
}

TEST_F(TemperamentFilesTest, AMissingOrEmptyFolderGivesTheBuiltIns)
{
    QList<Temperament> builtIns;
    for (const Temperaments& temperament : Temperaments::allCases())
        builtIns.append(temperament.temperament());
    ASSERT_EQ(builtIns.size(), 18);

    // A missing folder gives just the built-ins and no error report.
    EXPECT_EQ(temperamentOptions(), builtIns) << "missing folder";
    QDir().mkpath(folder());
    EXPECT_EQ(temperamentOptions(), builtIns) << "empty folder";

    const TemperamentFileWrite written = writeTemperamentFile("Mine", twelve);
    // The options are read again on each call, and custom temperaments come after the built-ins.
    EXPECT_EQ(
        temperamentOptions(), builtIns + QList<Temperament> { Temperament("Mine", written.fileName, true, twelve) })
        << "read afresh, after the built-ins";
}

TEST_F(TemperamentFilesTest, AnEmptyOffsetsListOnceChosenSendsTwelveZeros)
{
    put("empty.temperament",
        plist("<dict><key>name</key><string>Empty</string><key>offsets</key><array></array></dict>"));
    const QList<Temperament> options = temperamentOptions();
    // The 18 built-ins plus the one file make 19 options, and the custom one is last.
    ASSERT_EQ(options.size(), 19);
    const Temperament chosen = options.back();
    ASSERT_TRUE(chosen.offsets().isEmpty());

    RecordingPdSender sender;
    sender.install();
    // A built-in temperament is sent first, so the empty one's message is the second and last of
    // the two that are checked.
    TuningManager::sendTemperament(Temperaments(Temperaments::KIRNBERGER_III).temperament(), MusicalKey::C, 440);
    TuningManager::sendTemperament(chosen, MusicalKey::C, 440);
    const auto sent = sender.to(patch::tuner::temperamentOffsets);
    ASSERT_EQ(sent.size(), 2u);
    // An empty offsets list is sent as twelve zeros.
    EXPECT_EQ(sent.back().values, std::vector<float>(12, 0.0f));
}

TEST_F(TemperamentFilesTest, DeletingRemovesTheFileAndReportsFailures)
{
    const TemperamentFileWrite written = writeTemperamentFile("Gone", twelve);
    EXPECT_TRUE(deleteTemperamentFile(written.fileName));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/" + written.fileName));
    EXPECT_TRUE(reports.isEmpty());

    // A path of "../outside.temperament" relative to the folder lands directly in Documents.
    put("../outside.temperament", "keep me");
    // These cover the file deleted just above, paths that climb out of the folder, "..", an empty
    // name and a climb through a subfolder. Each must fail with an error text, a log line and one
    // report.
    for (const QString& fileName : { QString(written.fileName), QString("../outside.temperament"), QString(".."),
             QString(""), QString("Sub/../../outside.temperament") }) {
        SCOPED_TRACE(fileName.toStdString());
        LogCapture log;
        reports.clear();
        QString error;
        EXPECT_FALSE(deleteTemperamentFile(fileName, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(log.containsText("unable to delete"));
        EXPECT_EQ(reports.size(), 1);
    }
    // The file outside the folder survives, and neither ".." nor the empty name removed the folder
    // itself.
    EXPECT_TRUE(QFileInfo::exists(Paths::documents() + "/outside.temperament"));
    EXPECT_TRUE(QFileInfo(folder()).isDir());
}

// Another instance holds the documents folder: this one neither writes nor deletes a
// temperament there, and says why; once that one is gone, the delete goes through.
TEST_F(TemperamentFilesTest, AnInstanceThatDoesNotHoldTheRecordingsDeletesNothing)
{
    const TemperamentFileWrite written = writeTemperamentFile("Kept", twelve);
    ASSERT_TRUE(written.succeeded()) << written.error.toStdString();
    const QString file = folder() + "/" + written.fileName;
    QString error;
    LibraryLock ours(Paths::documents(), LibraryLock::Kind::recordings);
    {
        LibraryLock theirs(Paths::documents(), LibraryLock::Kind::recordings);
        ASSERT_EQ(theirs.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
        // The other lock is taken first, so ours is refused.
        ASSERT_EQ(ours.take(&error), LibraryLock::Outcome::heldByAnother);
        RecordingsAccess::setLock(&ours);
        // The guard clears the lock pointer even when an ASSERT leaves the scope early.
        const auto restore = qScopeGuard([] { RecordingsAccess::setLock(nullptr); });
        const QString held = "Another Veltoro keeps its recordings in " + Paths::documents();

        LogCapture log;
        EXPECT_FALSE(deleteTemperamentFile(written.fileName, &error));
        EXPECT_TRUE(error.startsWith(held)) << error.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file)) << "deleted from a folder another instance holds";
        EXPECT_TRUE(log.containsText("unable to delete"));
        EXPECT_EQ(reports.size(), 1);
        // A rewrite of the same file is refused with the same message.
        EXPECT_TRUE(writeTemperamentFile("Kept", twelve, written.fileName).error.startsWith(held));
    }
    // The other lock was released at the end of the scope; ours is set again without being
    // retaken.
    RecordingsAccess::setLock(&ours);
    const auto restore = qScopeGuard([] { RecordingsAccess::setLock(nullptr); });
    EXPECT_TRUE(deleteTemperamentFile(written.fileName, &error)) << error.toStdString();
    // Ours ends up held after the delete even though its own take failed earlier, so the delete
    // went through the lock.
    EXPECT_TRUE(ours.isHeld());
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The share mail, through a stand-in xdg-email that records its arguments.
class TemperamentMailTest : public TemperamentFilesTest {
protected:
    // The recorder keeps the argument list of each xdg-email call.
    FakeXdgEmail xdgEmail;
};

TEST_F(TemperamentMailTest, TheMailCarriesTheTextsAndTheFileWithNoShellBetween)
{
    xdgEmail.install();
    const QString planted = xdgEmail.folder() + "/planted";
    // The name part reaches the attachment's path; a shell would run it.
    const TemperamentFileWrite written = writeTemperamentFile("$(touch " + planted.section('/', -1) + ")`id`", twelve);
    ASSERT_TRUE(written.succeeded());
    const Temperament temperament("Shared", written.fileName, true, twelve);
    const QString path = QFileInfo(folder() + "/" + written.fileName).absoluteFilePath();

    struct Case {
        QString link;
        QString body;
    };
    const QString opening = "Hi, here's the Veltoro temperament file.\n\n"
                            "Save the attached file and open it with Veltoro to import this temperament.";
    // An empty link gives only the opening. A link adds a sentence naming it that ends with a full
    // stop.
    const Case cases[] = {
        { "", opening },
        { "https://example.org/veltoro",
            opening + "\n\nDon't have Veltoro? You can download it here: https://example.org/veltoro." },
    };
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const std::optional<MailComposer> mail = composeTemperamentMail(temperament, c.link);
        ASSERT_TRUE(mail);
        ASSERT_TRUE(mail->present());
        ++calls;
        // The call waits until the given number of calls has been recorded; contains() is used, so
        // the order of calls is not assumed.
        const QList<QStringList> started = xdgEmail.waitForCalls(calls);
        ASSERT_EQ(started.size(), calls);
        // Each text is its own argument list element, so nothing in the name is parsed by a shell.
        EXPECT_TRUE(started.contains(
            QStringList({ "--utf8", "--subject", "Veltoro Temperament File", "--body", c.body, "--attach", path })));
    }
    // The planted file must not exist in the recorder's folder or in the current folder, so no
    // shell ran the name.
    EXPECT_FALSE(QFileInfo::exists(planted));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/" + planted.section('/', -1)));
}

TEST_F(TemperamentMailTest, AFileThatCannotBeReadGoesUnattached)
{
    xdgEmail.install();
    QDir().mkpath(folder());
    ASSERT_TRUE(makeUnopenableFile(folder() + "/socket.temperament"));
    // A socket, a missing file and a name that climbs out of the folder each still give a mail,
    // but one without an attachment.
    for (const QString& fileName : { QString("socket.temperament"), QString("missing.temperament"), QString("../x") }) {
        SCOPED_TRACE(fileName.toStdString());
        const std::optional<MailComposer> mail
            = composeTemperamentMail(Temperament("T", fileName, true, twelve), "https://example.org");
        ASSERT_TRUE(mail);
        EXPECT_TRUE(mail->attachments().isEmpty());
        EXPECT_FALSE(mail->arguments().contains("--attach"));
    }
}

TEST_F(TemperamentMailTest, WithoutXdgEmailNoMailIsComposed)
{
    const TemperamentFileWrite written = writeTemperamentFile("T", twelve);
    // Without an installed xdg-email, no mail is composed.
    EXPECT_FALSE(composeTemperamentMail(Temperament("T", written.fileName, true, twelve), "").has_value());
}
