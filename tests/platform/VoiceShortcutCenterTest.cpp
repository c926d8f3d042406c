// The local list of voice shortcuts: what it reads back, what it refuses to read, how it
// writes (the user's own, replaced whole) and when its queries answer.
#include "platform/VoiceShortcutCenter.h"

#include "UnopenableFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class VoiceShortcutCenterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    void write(const QByteArray& contents)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QByteArray contents() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QList<VoiceShortcut> list() const
    {
        const VoiceShortcutCenter::Result result = center.readAll();
        EXPECT_TRUE(std::holds_alternative<QList<VoiceShortcut>>(result)) << std::get<QString>(result).toStdString();
        return std::holds_alternative<QList<VoiceShortcut>>(result) ? std::get<QList<VoiceShortcut>>(result)
                                                                    : QList<VoiceShortcut>();
    }

    QTemporaryDir folder;
    QString path = folder.filePath("config/voice-shortcuts.json");
    VoiceShortcutCenter center { path };
};

TEST_F(VoiceShortcutCenterTest, AddUpdateAndRemoveKeepAUserOnlyFile)
{
    EXPECT_TRUE(list().isEmpty()) << "no file is no shortcuts";

    const auto added = center.add("Tune up", { "PlayConcertAIntent", std::nullopt });
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(added));
    const auto metronome = center.add("Ninety", { "StartMetronomeIntent", QString("90") });
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(metronome));
    const VoiceShortcut a = std::get<VoiceShortcut>(added);
    EXPECT_FALSE(a.identifier.isNull());
    EXPECT_EQ(list(), (QList<VoiceShortcut> { a, std::get<VoiceShortcut>(metronome) }));
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(contents().contains(a.identifier.toString(QUuid::WithoutBraces).toUpper().toUtf8()));

    const auto updated = center.update(a.identifier, "Give me an A");
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(updated));
    EXPECT_EQ(std::get<VoiceShortcut>(updated).invocationPhrase, "Give me an A");
    EXPECT_EQ(list().at(0).invocationPhrase, "Give me an A");

    EXPECT_EQ(center.remove(a.identifier), std::nullopt);
    EXPECT_EQ(list(), QList<VoiceShortcut> { std::get<VoiceShortcut>(metronome) });
    // Gone things cannot be changed.
    EXPECT_TRUE(center.remove(a.identifier).has_value());
    EXPECT_TRUE(std::holds_alternative<QString>(center.update(a.identifier, "again")));
}

TEST_F(VoiceShortcutCenterTest, AnIntentOfAnotherVersionGivesAShortcutWithoutOne)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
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

TEST_F(VoiceShortcutCenterTest, UnreadableOversizedOrMalformedListsAreErrors)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray oversized = R"({"voiceShortcuts": [], "padding": ")";
    oversized.append(QByteArray(VoiceShortcutCenter::maximumFileSize, 'x'));
    oversized.append(R"("})");
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        { "not JSON", "voice shortcuts" },
        { "not an object", "[]" },
        { "no list", R"({"shortcuts": []})" },
        { "an entry without identifier", R"({"voiceShortcuts": [{"invocationPhrase": "A"}]})" },
        { "a phrase that is no text",
            R"({"voiceShortcuts": [{"identifier": "5C1B4F0E-8F57-4D6E-9C43-0B6D0D8A3E11", "invocationPhrase": 4}]})" },
        { "more than 1 MiB", oversized },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.contents);
        const VoiceShortcutCenter::Result result = center.readAll();
        ASSERT_TRUE(std::holds_alternative<QString>(result));
        EXPECT_TRUE(std::get<QString>(result).contains(path));
        // Nothing is written over a list that could not be read.
        EXPECT_TRUE(std::holds_alternative<QString>(center.add("A", { "PlayConcertAIntent", std::nullopt })));
        EXPECT_EQ(contents(), c.contents);
    }
    QFile::remove(path);
    ASSERT_TRUE(makeUnopenableFile(path));
    EXPECT_TRUE(std::holds_alternative<QString>(center.readAll()));
}

TEST_F(VoiceShortcutCenterTest, AReadOnlyListIsNotReplaced)
{
    ASSERT_TRUE(std::holds_alternative<VoiceShortcut>(center.add("A", { "PlayConcertAIntent", std::nullopt })));
    const QByteArray before = contents();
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
    std::optional<VoiceShortcutCenter::Result> answer;
    center.getAllVoiceShortcuts([&](const VoiceShortcutCenter::Result& result) { answer = result; });
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    ASSERT_TRUE(std::holds_alternative<QList<VoiceShortcut>>(*answer));
    EXPECT_EQ(std::get<QList<VoiceShortcut>>(*answer).size(), 1);
}

} // namespace
