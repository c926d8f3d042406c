/*
 * These tests exercise a settings store kept as one JSON file. Typed values are held in memory and
 * written to disk by synchronize() or by a later turn of the event loop; a new instance on the
 * same path reads them back. A missing value, a value of the wrong type or one that cannot be
 * decoded reads as an empty optional. A file that cannot be read (broken, oversized or unopenable)
 * is renamed beside the original with an ".unreadable-" suffix, and the store starts empty. A
 * write that fails or would pass maximumFileSize emits writeFailed and leaves the last written
 * file in place.
 */
#include "platform/UserDefaults.h"

#include "UnopenableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A value type that stores itself as a JSON object.
struct Sample {
    QString name;
    int count = 0;
    // The defaulted comparison lets EXPECT_EQ compare a whole read-back Sample.
    bool operator==(const Sample&) const = default;

    QJsonValue toJson() const { return QJsonObject { { "name", name }, { "count", count } }; }
    // Accepts only an object with a string "name" and a numeric "count"; anything else gives
    // nullopt, which the store returns as no value.
    static std::optional<Sample> fromJson(const QJsonValue& json)
    {
        const QJsonObject object = json.toObject();
        if (!object.value("name").isString() || !object.value("count").isDouble())
            return std::nullopt;
        return Sample { object.value("name").toString(), object.value("count").toInt() };
    }
};

// Explicit values, so the enum is stored and read back by number.
enum class Colour { red = 0, green = 1, blue = 2 };

class UserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The "config" subfolder does not exist at first, so a write has to create it.
    QString path() const { return dir.path() + "/config/defaults.json"; }
};

TEST_F(UserDefaultsTest, EveryTypeRoundTripsThroughTheFile)
{
    const QDateTime when = QDateTime::fromString("2026-03-04T05:06:07.089Z", Qt::ISODateWithMs);
    // The length of 13 is given explicitly because the data starts with a NUL byte, which would
    // end a plain C string. The bytes also include one that is not UTF-8 and text that looks like
    // broken JSON, so they must survive as raw bytes.
    const QByteArray bytes("\x00\x01\xff{not json", 13);
    {
        UserDefaults defaults(path());
        defaults.set("text", QStringLiteral("Bottom ♯ «x»"));
        defaults.set("empty", QString());
        defaults.set("flag", false);
        // This value is -(2^53 + 1), and the nearest double is off by one, so reading it back
        // exactly proves it is stored as an integer.
        defaults.set("count", qint64(-9007199254740993LL)); // beyond a double's exact range
        // 442.1f is not the same number as the double 442.1, so equality holds only if the float
        // comes back bit for bit.
        defaults.set("pitch", 442.1f);
        defaults.set("ratio", 0.1);
        defaults.set("date", when);
        defaults.set("bytes", bytes);
        defaults.set("sample", Sample { "Équal", 12 });
        defaults.set("colour", Colour::blue);
        // The closing scope destroys the writer before the second instance reads the file.
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reread(path());
    EXPECT_EQ(reread.value<QString>("text"), QStringLiteral("Bottom ♯ «x»"));
    EXPECT_EQ(reread.value<QString>("empty"), QString());
    EXPECT_EQ(reread.value<bool>("flag"), false);
    EXPECT_EQ(reread.value<qint64>("count"), -9007199254740993LL);
    EXPECT_EQ(reread.value<float>("pitch"), 442.1f);
    EXPECT_EQ(reread.value<double>("ratio"), 0.1);
    EXPECT_EQ(reread.value<QDateTime>("date"), when);
    EXPECT_EQ(reread.value<QByteArray>("bytes"), bytes);
    EXPECT_EQ(reread.value<Sample>("sample"), (Sample { "Équal", 12 }));
    EXPECT_EQ(reread.value<Colour>("colour"), Colour::blue);
    // JSON data is compact text.
    EXPECT_EQ(reread.data("sample"), QByteArray(R"({"count":12,"name":"Équal"})"));
}

TEST_F(UserDefaultsTest, MissingWrongTypeAndUndecodableReadAsNothing)
{
    UserDefaults defaults(path());
    defaults.set("text", QStringLiteral("12"));
    defaults.set("flag", true);
    defaults.set("fraction", 2.5);
    defaults.set("whole", 3.0);
    defaults.set("notJson", QByteArray("{\"name\":"));
    defaults.set("wrongShape", QByteArray("{\"name\":1}"));
    // 2^40 is about 1.1e12, which is far above the int maximum of about 2.1e9.
    defaults.set("large", qint64(1) << 40);

    EXPECT_FALSE(defaults.value<int>("missing"));
    EXPECT_FALSE(defaults.value<int>("text")) << "text is not an integer";
    EXPECT_FALSE(defaults.value<bool>("text"));
    EXPECT_FALSE(defaults.value<QString>("flag"));
    EXPECT_FALSE(defaults.value<int>("flag"));
    EXPECT_FALSE(defaults.value<int>("fraction"));
    // 3.0 reads as an int, while 2.5 above does not: only a real with no fraction converts.
    EXPECT_EQ(defaults.value<int>("whole"), 3) << "a whole real reads as an integer";
    EXPECT_EQ(defaults.value<double>("large"), double(qint64(1) << 40)) << "an integer reads as a real";
    EXPECT_FALSE(defaults.value<int>("large")) << "out of range for int";
    // "notJson" stops after a key, and "wrongShape" has a numeric name and no count, so
    // Sample::fromJson rejects both.
    EXPECT_FALSE(defaults.value<Sample>("notJson"));
    EXPECT_FALSE(defaults.value<Sample>("wrongShape"));
    EXPECT_FALSE(defaults.value<Sample>("text")) << "text is not JSON data";
    EXPECT_FALSE(defaults.value<QDateTime>("text"));
}

TEST_F(UserDefaultsTest, NonFiniteRealsAreNotStored)
{
    UserDefaults defaults(path());
    defaults.set("pitch", 440.0f);
    // A NaN set over an existing key leaves 440 in place instead of erasing it.
    defaults.set("pitch", std::numeric_limits<float>::quiet_NaN());
    // Infinity stored under a new key leaves the key absent.
    defaults.set("other", std::numeric_limits<double>::infinity());
    EXPECT_EQ(defaults.value<float>("pitch"), 440.0f);
    EXPECT_FALSE(defaults.contains("other"));
}

TEST_F(UserDefaultsTest, WritesAreFlushedByTheEventLoopAndReplaceTheFileWhole)
{
    UserDefaults defaults(path());
    defaults.set("tempo", 120);
    // set() alone writes nothing; the file appears only after the event loop runs.
    EXPECT_FALSE(QFile::exists(path())) << "writes wait for the event loop";
    QTest::qWait(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFile::exists(path()));
    EXPECT_EQ(UserDefaults(path()).value<int>("tempo"), 120);

    // The key is then removed, and a fresh reader no longer sees it, which shows that the file is
    // rewritten whole and not merged.
    defaults.remove("tempo");
    defaults.synchronize();
    EXPECT_FALSE(UserDefaults(path()).contains("tempo"));
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideNotLost)
{
    QDir().mkpath(dir.path() + "/config");
    // The file breaks twice: each broken file is kept, the second beside the first.
    const QByteArray broken[] = { "{\"tempo\": {\"integer\": 9", "{\"tempo\": 8" };
    for (const QByteArray& text : broken) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        UserDefaults defaults(path());
        EXPECT_TRUE(defaults.keys().isEmpty());
        defaults.set("tempo", 80);
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(UserDefaults(path()).value<int>("tempo"), 80);
    }
    const QDir folder(dir.path() + "/config");
    // Two matches mean the second set-aside file did not overwrite the first, so each needs a name
    // of its own.
    const QStringList aside = folder.entryList({ QFileInfo(path()).fileName() + ".unreadable-*" }, QDir::Files);
    ASSERT_EQ(aside.size(), 2) << aside.join(", ").toStdString();
    QStringList kept;
    for (const QString& name : aside) {
        QFile copy(folder.filePath(name));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        kept << QString::fromUtf8(copy.readAll());
    }
    // The texts differ first after "{\"tempo\": ", where '8' (0x38) sorts before '{' (0x7B), so
    // broken[1] comes first.
    kept.sort();
    EXPECT_EQ(kept, QStringList({ broken[1], broken[0] }));
}

TEST_F(UserDefaultsTest, AnOversizedFileIsSetAsideUnreadAndNoneIsWritten)
{
    QDir().mkpath(dir.path() + "/config");
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"tempo\": {\"integer\": 90}, \"padding\": {\"string\": \"");
        // The padding alone is maximumFileSize bytes, so the file with its JSON wrapper is over
        // the limit whatever the limit is.
        file.write(QByteArray(UserDefaults::maximumFileSize, 'x'));
        file.write("\"}}");
    }
    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.keys().isEmpty()) << "a settings file over 1 MiB is not read";
    const QDir folder(dir.path() + "/config");
    EXPECT_EQ(folder.entryList({ QFileInfo(path()).fileName() + ".unreadable-*" }, QDir::Files).size(), 1);

    // Settings that would grow past the limit are not written, and that is told; the last
    // good file stays.
    QSignalSpy failed(&defaults, &UserDefaults::writeFailed);
    // "tempo" alone fits, so it is written.
    defaults.set("tempo", 80);
    ASSERT_TRUE(defaults.synchronize());
    // A string of maximumFileSize characters pushes the file past the limit, so this write is
    // refused with one writeFailed signal. The file still holds tempo 80 and stays within the
    // limit.
    defaults.set("huge", QString(UserDefaults::maximumFileSize, QLatin1Char('y')));
    EXPECT_FALSE(defaults.synchronize());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0][0].toString().contains("1 MiB")) << failed[0][0].toString().toStdString();
    EXPECT_EQ(UserDefaults(path()).value<int>("tempo"), 80);
    EXPECT_LE(QFileInfo(path()).size(), UserDefaults::maximumFileSize);
}

// A file just under the limit, written compact (by hand, or by another tool) or indented
// and then grown by a little: it is read, and later changes are written, compact.
TEST_F(UserDefaultsTest, AFileJustUnderTheLimitThatWasReadIsWrittenAgain)
{
    // The same file is tried twice, once compact and once re-indented by QJsonDocument with added
    // whitespace.
    for (const bool indented : { false, true }) {
        SCOPED_TRACE(indented ? "indented" : "compact");
        QDir().mkpath(dir.path() + "/config");
        auto make = [&](qsizetype padding) {
            const QByteArray compact
                = "{\"tempo\":{\"integer\":90},\"padding\":{\"string\":\"" + QByteArray(padding, 'x') + "\"}}";
            return indented ? QJsonDocument::fromJson(compact).toJson(QJsonDocument::Indented) : compact;
        };
        // 40 bytes to spare: room for a small new key in the compact form, none indented.
        const qsizetype room = UserDefaults::maximumFileSize - 40 - make(0).size();
        const QByteArray document = make(room);
        ASSERT_EQ(document.size(), UserDefaults::maximumFileSize - 40);
        {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(document);
        }
        UserDefaults defaults(path());
        ASSERT_EQ(defaults.value<int>("tempo"), 90) << "read whole";
        QSignalSpy failed(&defaults, &UserDefaults::writeFailed);
        // 90 becomes 120, the same length, and a new key is added. The result fits only because
        // the rewrite is compact, which removes the indented form's whitespace.
        defaults.set("tempo", 120);
        defaults.set("subdivision", 3);
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_TRUE(failed.isEmpty());
        const UserDefaults reread(path());
        EXPECT_EQ(reread.value<int>("tempo"), 120);
        EXPECT_EQ(reread.value<int>("subdivision"), 3);
        // The padding survives whole, at length `room`.
        EXPECT_EQ(reread.value<QString>("padding")->size(), room);
        // Removed so the next form starts from a fresh file.
        QFile::remove(path());
    }
}

TEST_F(UserDefaultsTest, AFileThatCannotBeOpenedIsSetAsideNotReplaced)
{
    QDir().mkpath(dir.path() + "/config");
    // A socket at the path exists but cannot be opened as a file.
    ASSERT_TRUE(makeUnopenableFile(path()));

    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.keys().isEmpty());
    defaults.set("tempo", 80);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path()).value<int>("tempo"), 80);
    // QDir::System is needed because the set-aside entry is a socket, which QDir::Files alone does
    // not list.
    EXPECT_EQ(QDir(dir.path() + "/config").entryList({ "*.unreadable-*" }, QDir::Files | QDir::System).size(), 1)
        << "the settings it holds are not thrown away";
}

TEST_F(UserDefaultsTest, AFileThatCannotBeWrittenIsReported)
{
    // Under /proc a folder cannot be created, so the write is bound to fail.
    UserDefaults defaults("/proc/veltoro-no-such-folder/defaults.json");
    QSignalSpy failed(&defaults, &UserDefaults::writeFailed);
    defaults.set("tempo", 80);
    EXPECT_FALSE(defaults.synchronize());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(failed[0][0].toString().isEmpty());
    // A failed write leaves the value readable from memory.
    EXPECT_EQ(defaults.value<int>("tempo"), 80) << "the value stays in memory";
}

}
