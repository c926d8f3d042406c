// The session row's kind from its file name, and where a row lies on disk.
#include "model/Session.h"

#include "model/SessionsHistory.h"

#include <gtest/gtest.h>

// A default-built Session has no name, filename or type, is neither a folder nor managed, and
// fileSize and data both test false; its date is stamped when it is built.
TEST(SessionTest, NewSessionHasItsDefaults)
{
    // Clock reads taken before and after construction bound the stamped date, so the date check
    // holds however slow the run is.
    const QDateTime before = QDateTime::currentDateTime();
    const Session session;
    EXPECT_TRUE(session.name.isEmpty());
    EXPECT_GE(session.date, before);
    EXPECT_LE(session.date, QDateTime::currentDateTime());
    EXPECT_FALSE(session.filename());
    EXPECT_FALSE(session.isDirectory);
    EXPECT_TRUE(session.type.isEmpty());
    EXPECT_FALSE(session.fileSize);
    EXPECT_FALSE(session.data);
    EXPECT_FALSE(session.isManaged);
}

// setFilename takes the type from the text after the last dot and keeps its letter case
// ("take.one.wav" gives "wav", "take.WAV" gives "WAV"). A name with no extension, or one ending in
// a dot, marks a folder with an empty type. Nullopt marks a folder but keeps the earlier type. A
// session already marked as a folder stays one.
TEST(SessionTest, FilenameDecidesTypeAndKind)
{
    struct Case {
        std::optional<QString> filename;
        QString typeBefore;
        bool directoryBefore;
        QString expectedType;
        bool expectedDirectory;
    };
    const Case cases[] = {
        { QStringLiteral("Session.m4a"), {}, false, "m4a", false },
        { QStringLiteral("take.one.wav"), {}, false, "wav", false },
        { QStringLiteral("take.WAV"), {}, false, "WAV", false }, { QStringLiteral("Scales"), "m4a", false, "", true },
        { QStringLiteral("trailing."), {}, false, "", true },
        { std::nullopt, "m4a", false, "m4a", true }, // absent keeps the type
        { QStringLiteral("x.m4a"), {}, true, "m4a", true }, // never turns a folder back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename.value_or("<none>").toStdString());
        Session session;
        session.type = c.typeBefore;
        session.isDirectory = c.directoryBefore;
        session.setFilename(c.filename);
        // The filename is stored as given, nullopt included.
        EXPECT_EQ(session.filename(), c.filename);
        EXPECT_EQ(session.type, c.expectedType);
        EXPECT_EQ(session.isDirectory, c.expectedDirectory);
    }
}

// filePath joins root, path and filename, and it returns an empty string when the result would not
// stay under root: a filename of "..", "." or "", ".." segments in the filename or the path, an
// absolute path, or an empty segment as in "A//B". A nullopt filename gives the folder itself.
TEST(SessionTest, FilePathStaysInsideTheRecordingsFolder)
{
    const QString root = QStringLiteral("/home/u/Documents/Sessions");
    struct Case {
        std::optional<QString> filename;
        QString path;
        QString expected; // empty: refused
    };
    const Case cases[] = {
        { QStringLiteral("Session.m4a"), "", root + "/Session.m4a" },
        { QStringLiteral("Session.m4a"), "A/B", root + "/A/B/Session.m4a" },
        { QStringLiteral("Scales"), "", root + "/Scales" },
        { std::nullopt, "", root },
        { std::nullopt, "A", root + "/A" },
        { QStringLiteral(".."), "", "" },
        { QStringLiteral("."), "", "" },
        { QStringLiteral(""), "", "" },
        { QStringLiteral("a/../../x.m4a"), "", "" },
        { QStringLiteral("x.m4a"), "..", "" },
        { QStringLiteral("x.m4a"), "A/../..", "" },
        { QStringLiteral("x.m4a"), "/etc", "" },
        { QStringLiteral("x.m4a"), "A//B", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.filename.value_or("<none>") + " in " + c.path).toStdString());
        Session session;
        session.setFilename(c.filename);
        session.path = c.path;
        EXPECT_EQ(session.filePath(root), c.expected);
    }
}

// A new history keeps the name and start it was given, and both its note lists start empty.
TEST(SessionsHistoryTest, StartsEmptyWithItsNameAndStart)
{
    // A fixed instant lets the start date be compared exactly.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1000);
    const SessionsHistory history(QStringLiteral("Session.m4a"), start);
    EXPECT_EQ(history.name, "Session.m4a");
    EXPECT_EQ(history.startDate, start);
    EXPECT_TRUE(history.allNoteHistory.empty());
    EXPECT_TRUE(history.currentNoteHistory.empty());
}
