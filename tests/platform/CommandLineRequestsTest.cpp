// The command line becomes window-scene requests; what the running instance accepts over
// its socket passes the same checks, so a bad request never gets past either. Files are
// checked by the import, where it opens them.
#include "platform/CommandLineRequests.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder holding an empty take.wav and an empty subfolder named
// sub.
class CommandLineRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Opening for writing creates the empty file; the file need not stay open.
        QFile file(folder.filePath("take.wav"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    }
    // The program name is prepended because parse reads the first argument as the program, as in a
    // real argv.
    CommandLineRequests parse(QStringList arguments)
    {
        arguments.prepend("veltoro");
        // The temporary folder stands for the caller's working folder, against which relative file
        // names resolve.
        return CommandLineRequests::parse(arguments, folder.path());
    }
    QTemporaryDir folder;
};

TEST_F(CommandLineRequestsTest, ActionIntentAndFilesBecomeRequestsInThatOrder)
{
    // The arguments come file first and action last, but the requests come out as action, intent,
    // then files.
    const CommandLineRequests parsed
        = parse({ "take.wav", "--intent", "start-metronome", "--tempo", "120 bpm", "--action", "metronome" });
    ASSERT_EQ(parsed.outcome, CommandLineRequests::Outcome::run) << parsed.text.toStdString();
    const std::vector<SceneRequest> expected {
        ShortcutItem { "UIApplicationShortcutTypeMetronome" },
        UserActivity { "StartMetronomeIntent", QString("120 bpm") },
        // Relative to the caller's folder.
        OpenURLContext { QUrl::fromLocalFile(folder.filePath("take.wav")) },
    };
    EXPECT_EQ(parsed.requests, expected);
}

TEST_F(CommandLineRequestsTest, EachNameMapsToItsRequest)
{
    const struct {
        QStringList arguments;
        SceneRequest request;
    } cases[] = {
        { { "--action", "tuner" }, ShortcutItem { "UIApplicationShortcutTypeTuner" } },
        { { "--action", "recorder" }, ShortcutItem { "UIApplicationShortcutTypeRecorder" } },
        { { "--intent", "concert-a" }, UserActivity { "PlayConcertAIntent", std::nullopt } },
        { { "--intent", "concert-f" }, UserActivity { "PlayConcertFIntent", std::nullopt } },
        { { "--intent", "concert-bflat" }, UserActivity { "PlayConcertBFlatIntent", std::nullopt } },
        { { "--intent", "start-metronome" }, UserActivity { "StartMetronomeIntent", std::nullopt } },
    };
    for (const auto& c : cases) {
        const CommandLineRequests parsed = parse(c.arguments);
        ASSERT_EQ(parsed.requests.size(), 1u) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.requests[0], c.request) << c.arguments.join(' ').toStdString();
    }
}

// Any error leaves no requests and a message naming the faulty argument: an unknown name, --tempo
// without the metronome intent or with another intent, an unknown option, or --action with no
// value.
TEST_F(CommandLineRequestsTest, BadCommandLinesAreErrorsWithAMessage)
{
    const struct {
        QStringList arguments;
        const char* mentions;
    } cases[] = {
        { { "--action", "piano" }, "piano" },
        { { "--intent", "concert-c" }, "concert-c" },
        { { "--tempo", "90" }, "--tempo" },
        { { "--intent", "concert-a", "--tempo", "90" }, "--tempo" },
        { { "--bogus" }, "bogus" },
        { { "--action" }, "action" },
    };
    for (const auto& c : cases) {
        const CommandLineRequests parsed = parse(c.arguments);
        EXPECT_EQ(parsed.outcome, CommandLineRequests::Outcome::error) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(parsed.requests.empty());
        EXPECT_TRUE(parsed.text.contains(c.mentions)) << c.mentions << ": " << parsed.text.toStdString();
    }
}

// A file that cannot be opened is no mistake of the command line: it is passed on with the
// others, for the import to name it in the window with why, and the others are imported.
TEST_F(CommandLineRequestsTest, FilesThatCannotBeOpenedArePassedOnWithTheOthers)
{
    // A plain file, a folder and a file that does not exist all come through as open requests in
    // command-line order.
    const CommandLineRequests parsed = parse({ "take.wav", "sub", "missing.wav" });
    ASSERT_EQ(parsed.outcome, CommandLineRequests::Outcome::run) << parsed.text.toStdString();
    const std::vector<SceneRequest> expected {
        OpenURLContext { QUrl::fromLocalFile(folder.filePath("take.wav")) },
        OpenURLContext { QUrl::fromLocalFile(folder.filePath("sub")) },
        OpenURLContext { QUrl::fromLocalFile(folder.filePath("missing.wav")) },
    };
    EXPECT_EQ(parsed.requests, expected);
}

TEST_F(CommandLineRequestsTest, HelpAndVersionAreAnsweredWithoutRequests)
{
    const CommandLineRequests help = parse({ "--help" });
    EXPECT_EQ(help.outcome, CommandLineRequests::Outcome::showHelp);
    EXPECT_TRUE(help.text.contains("--action")) << help.text.toStdString();
    // The help text starts with the program name as given in parse, not a name taken from the
    // executable.
    EXPECT_TRUE(help.text.startsWith("Usage: veltoro [options]")) << help.text.toStdString();
    EXPECT_EQ(parse({ "--version" }).outcome, CommandLineRequests::Outcome::showVersion);
}

// Requests read from JSON pass the same checks as the command line; each refusal fills the error
// text with a phrase naming why.
TEST_F(CommandLineRequestsTest, TheWireFormRefusesWhatACommandLineCouldNotSay)
{
    const QString file = folder.filePath("take.wav");
    const struct {
        QJsonObject object;
        const char* mentions;
    } refused[] = {
        { {}, "without a kind" },
        { { { "kind", "launch-missiles" } }, "unknown request kind" },
        { { { "kind", "shortcut" }, { "type", "UIApplicationShortcutTypePiano" } }, "unknown quick action" },
        { { { "kind", "activity" }, { "intent", "DeleteEverythingIntent" } }, "unknown voice request" },
        { { { "kind", "activity" }, { "intent", "PlayConcertAIntent" }, { "tempo", "90" } }, "tempo" },
        { { { "kind", "activity" }, { "intent", "StartMetronomeIntent" }, { "tempo", 90 } }, "tempo" },
        { { { "kind", "open" }, { "path", "take.wav" } }, "absolute" },
        { { { "kind", "open" }, { "path", "" } }, "absolute" },
        { { { "kind", "open" }, { "path", 42 } }, "absolute" },
    };
    for (const auto& c : refused) {
        QString error;
        EXPECT_FALSE(SceneRequests::fromJson(c.object, &error).has_value()) << c.mentions;
        EXPECT_TRUE(error.contains(c.mentions)) << error.toStdString();
    }
    // What toJson writes reads back unchanged.
    // A file the import cannot open passes too: the import names it with why.
    const SceneRequest requests[] = { ShortcutItem { "UIApplicationShortcutTypeTuner" },
        UserActivity { "StartMetronomeIntent", QString("ninety") }, OpenURLContext { QUrl::fromLocalFile(file) },
        OpenURLContext { QUrl::fromLocalFile(folder.filePath("sub")) },
        OpenURLContext { QUrl::fromLocalFile("/dev/null") }, OpenURLContext { QUrl::fromLocalFile(file + ".gone") } };
    for (const SceneRequest& request : requests) {
        QString error;
        EXPECT_EQ(SceneRequests::fromJson(SceneRequests::toJson(request), &error), request) << error.toStdString();
    }
}

} // namespace

namespace {

// The launcher's quick actions run commands this parser turns into their quick actions.
TEST(DesktopActions, EachActionsCommandParsesToItsQuickAction)
{
    // The test reads the launcher's desktop entry from the source tree and fails if the file
    // cannot be opened.
    QFile file(QStringLiteral(VELTORO_TEST_SOURCE_DIR "/../resources/veltoro.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QString group;
    QString actionsLine;
    QMap<QString, QString> execByAction;
    QMap<QString, QString> nameByAction;
    // Splits the entry into groups by their bracketed headers and keeps the Actions line of the
    // main group and each action's Exec and Name lines by action.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith('[')) {
            // Drops the opening and closing brackets, so "[Desktop Entry]" gives "Desktop Entry".
            group = line.mid(1, line.size() - 2);
        } else if (group == "Desktop Entry" && line.startsWith("Actions=")) {
            actionsLine = line.mid(8);
        } else if (group.startsWith("Desktop Action ")) {
            // 15 is the length of "Desktop Action ", so "[Desktop Action tuner]" gives the action
            // tuner.
            const QString action = group.mid(15);
            if (line.startsWith("Exec="))
                execByAction[action] = line.mid(5);
            else if (line.startsWith("Name="))
                nameByAction[action] = line.mid(5);
        }
    }
    // The order and the trailing semicolon must match exactly.
    EXPECT_EQ(actionsLine, "tuner;metronome;recorder;");
    const struct {
        const char* action;
        const char* name;
        const char* type;
    } expected[] = {
        { "tuner", "Tuner", "UIApplicationShortcutTypeTuner" },
        { "metronome", "Metronome", "UIApplicationShortcutTypeMetronome" },
        { "recorder", "Recorder", "UIApplicationShortcutTypeRecorder" },
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.action);
        EXPECT_EQ(nameByAction.value(e.action), e.name);
        // Splitting on spaces is enough only as long as the Exec lines use no quoting or field
        // codes.
        const QStringList command = execByAction.value(e.action).split(' ', Qt::SkipEmptyParts);
        ASSERT_FALSE(command.isEmpty());
        EXPECT_EQ(command.first(), "veltoro");
        // The commands name no files, so any folder serves as the working folder.
        const CommandLineRequests parsed = CommandLineRequests::parse(command, QDir::tempPath());
        ASSERT_EQ(parsed.outcome, CommandLineRequests::Outcome::run) << parsed.text.toStdString();
        ASSERT_EQ(parsed.requests.size(), 1u);
        EXPECT_EQ(parsed.requests[0], SceneRequest(ShortcutItem { e.type }));
    }
}

} // namespace
