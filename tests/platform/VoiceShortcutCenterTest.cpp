// The local list of voice shortcuts: what it reads back, what it refuses to read, how it
// writes (the user's own, replaced whole) and when its queries answer.
#include "platform/VoiceShortcutCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class VoiceShortcutCenterTest : public ::testing::Test {
protected:
    // The members have already been built from the folder by now; this only stops a test that has
    // no usable folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // The parent folder must already exist, which is why the tests call mkpath first.
    void write(const QByteArray& contents)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A file that cannot be opened reads as empty bytes.
    QByteArray contents() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The streamed message is evaluated only when the expectation fails, so std::get<QString> runs
    // only when the result holds an error. On error an empty list is returned, so the caller's own
    // checks still run.
    QList<VoiceShortcut> list() const
    {
        const VoiceShortcutCenter::Result result = center.readAll();
        EXPECT_TRUE(std::holds_alternative<QList<VoiceShortcut>>(result)) << std::get<QString>(result).toStdString();
        return std::holds_alternative<QList<VoiceShortcut>>(result) ? std::get<QList<VoiceShortcut>>(result)
                                                                    : QList<VoiceShortcut>();
    }

    QTemporaryDir folder;
    // Declared after `folder` and before `center`, because each is built from the member before
    // it.
    QString path = folder.filePath("config/voice-shortcuts.json");
    VoiceShortcutCenter center { path };
};

TEST_F(VoiceShortcutCenterTest, AddUpdateAndRemoveKeepAUserOnlyFile)
{
    EXPECT_TRUE(list().isEmpty()) << "no file is no shortcuts";

    // add() returns either the new shortcut or an error text; the second field of the intent is an
    // optional parameter.
    const auto added = center.add("Tune up", { "PlayConcertAIntent", std::nullopt });
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(added));
    const auto metronome = center.add("Ninety", { "StartMetronomeIntent", QString("90") });
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(metronome));
    const VoiceShortcut a = std::get<VoiceShortcut>(added);
    EXPECT_FALSE(a.identifier.isNull());
    EXPECT_EQ(list(), (QList<VoiceShortcut> { a, std::get<VoiceShortcut>(metronome) }));
    // The list file must be readable and writable by its owner alone (mode 0600).
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The identifier is written in upper case and without braces.
    EXPECT_TRUE(contents().contains(a.identifier.toString(QUuid::WithoutBraces).toUpper().toUtf8()));

    const auto updated = center.update(a.identifier, "Give me an A");
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(updated));
    EXPECT_EQ(std::get<VoiceShortcut>(updated).invocationPhrase, "Give me an A");
    EXPECT_EQ(list().at(0).invocationPhrase, "Give me an A");

    // remove() gives nullopt on success and an error text otherwise.
    EXPECT_EQ(center.remove(a.identifier), std::nullopt);
    EXPECT_EQ(list(), QList<VoiceShortcut> { std::get<VoiceShortcut>(metronome) });
    // Gone things cannot be changed.
    EXPECT_TRUE(center.remove(a.identifier).has_value());
    EXPECT_TRUE(std::holds_alternative<QString>(center.update(a.identifier, "again")));
}

TEST_F(VoiceShortcutCenterTest, AnIntentOfAnotherVersionGivesAShortcutWithoutOne)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The first entry's intent class is not known, and the second carries a tempo that its request
    // does not take.
    write(R"({"voiceShortcuts": [
        {"identifier": "5C1B4F0E-8F57-4D6E-9C43-0B6D0D8A3E11", "invocationPhrase": "Drone", "intent": {"class": "PlayDroneIntent"}},
        {"identifier": "7A2D2C7B-1E0B-4B43-8C7F-2A0B8E4A5F22", "invocationPhrase": "F please", "intent": {"class": "PlayConcertFIntent", "tempo": "9"}}
    ]})");
    const QList<VoiceShortcut> shortcuts = list();
    ASSERT_EQ(shortcuts.size(), 2);
    EXPECT_EQ(shortcuts[0].invocationPhrase, "Drone");
    EXPECT_EQ(shortcuts[0].intent, std::nullopt);
    // A tempo belongs only to the metronome request.
    EXPECT_EQ(shortcuts[1].intent, (UserActivity { "PlayConcertFIntent", std::nullopt }));
}

TEST_F(VoiceShortcutCenterTest, BadEntriesAreLeftOutAndKeptWhileTheGoodOnesStay)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Only the third entry is valid: the first has no identifier, the second's phrase is a number
    // and the fourth is not an object.
    write(R"({"voiceShortcuts": [
        {"invocationPhrase": "no identifier"},
        {"identifier": "5C1B4F0E-8F57-4D6E-9C43-0B6D0D8A3E11", "invocationPhrase": 4},
        {"identifier": "7A2D2C7B-1E0B-4B43-8C7F-2A0B8E4A5F22", "invocationPhrase": "F please", "intent": {"class": "PlayConcertFIntent"}},
        "not even an object"
    ]})");
    QList<VoiceShortcut> shortcuts = list();
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts[0].invocationPhrase, "F please");

    // A change writes the good ones and keeps the others as they were, for a version that
    // reads them; nothing is set aside.
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(center.add("A", { "PlayConcertAIntent", std::nullopt })));
    shortcuts = list();
    ASSERT_EQ(shortcuts.size(), 2);
    EXPECT_EQ(shortcuts[1].invocationPhrase, "A");
    EXPECT_TRUE(contents().contains("no identifier"));
    EXPECT_TRUE(contents().contains("not even an object"));
    // Only the list file remains in the folder, so nothing was set aside.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1);
}

TEST_F(VoiceShortcutCenterTest, AListThatCannotBeReadIsSetAsideAndANewOneStarts)
{
    const QString folderPath = QFileInfo(path).absolutePath();
    QDir().mkpath(folderPath);
    QByteArray oversized = R"({"voiceShortcuts": [], "padding": ")";
    // The padding alone is maximumFileSize bytes, so the file is over the limit.
    oversized.append(QByteArray(VoiceShortcutCenter::maximumFileSize, 'x'));
    oversized.append(R"("})");
    const struct {
        const char* name;
        QByteArray contents; // empty: a named pipe, which must not hang the reading
    } cases[] = {
        { "not JSON", "voice shortcuts" },
        { "not an object", "[]" },
        { "no list", R"({"shortcuts": []})" },
        { "more than 1 MiB", oversized },
        { "a named pipe", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, which also removes the previous case's set-aside
        // file and its pipe (listed through QDir::System).
        for (const QString& name : QDir(folderPath).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            QFile::remove(folderPath + "/" + name);
        if (c.contents.isEmpty())
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            write(c.contents);
        std::optional<VoiceShortcutCenter::Answer> answer;
        center.getAllVoiceShortcuts([&](const VoiceShortcutCenter::Answer& given) { answer = given; });
        // The answer arrives on the event loop; the wait is at most 60 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
        ASSERT_TRUE(answer->error.has_value());
        EXPECT_TRUE(answer->error->contains(path)) << answer->error->toStdString();
        EXPECT_TRUE(answer->error->contains("kept as")) << answer->error->toStdString();
        EXPECT_TRUE(answer->shortcuts.isEmpty());

        // The old file lies beside, whole; the list starts anew and takes new shortcuts.
        const QStringList aside = QDir(folderPath)
                                      .entryList({ "voice-shortcuts.json.unreadable-*" },
                                          QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1) << QDir(folderPath).entryList().join(", ").toStdString();
        // The pipe has no contents to compare.
        if (!c.contents.isEmpty()) {
            QFile kept(folderPath + "/" + aside[0]);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.contents);
        }
        // After the file is set aside, the list is empty and add() starts a new file.
        EXPECT_TRUE(list().isEmpty());
        EXPECT_TRUE(std::holds_alternative<VoiceShortcut>(center.add("A", { "PlayConcertAIntent", std::nullopt })));
        EXPECT_EQ(list().size(), 1);
    }
}

TEST_F(VoiceShortcutCenterTest, AReadOnlyListIsNotReplaced)
{
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(center.add("A", { "PlayConcertAIntent", std::nullopt })));
    const QByteArray before = contents();
    // With owner read only, the add must fail with a message and leave the file byte for byte as
    // it was.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    const auto added = center.add("F", { "PlayConcertFIntent", std::nullopt });
    ASSERT_TRUE(std::holds_alternative<QString>(added));
    EXPECT_FALSE(std::get<QString>(added).isEmpty());
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(list().size(), 1);
}

TEST_F(VoiceShortcutCenterTest, QueriesAnswerOnALaterTurnOfTheLoop)
{
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(center.add("A", { "PlayConcertAIntent", std::nullopt })));
    std::optional<VoiceShortcutCenter::Answer> answer;
    center.getAllVoiceShortcuts([&](const VoiceShortcutCenter::Answer& given) { answer = given; });
    // No answer may arrive within the call itself.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
    EXPECT_FALSE(answer->error.has_value());
    EXPECT_EQ(answer->shortcuts.size(), 1);
}

} // namespace
