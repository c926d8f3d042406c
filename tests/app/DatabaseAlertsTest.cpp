// What the musician reads about a sessions database: after a rebuild, how much came back
// and where the whole damaged copy lies; when the start cannot go on, why and what to do.
#include "app/DatabaseAlerts.h"

#include <gtest/gtest.h>

namespace {

const QString keptAs = "/home/musician/.local/share/Veltoro/Veltoro/VeltoroConfig/"
                       "dbcore.realm.unreadable-20261215-010228";

TEST(DatabaseAlertsTest, TheRebuildSaysHowMuchCameBackAndWhereTheDamagedCopyLies)
{
    const struct {
        DatabaseRecovery::Counts recovered;
        const char* says;
    } cases[] = {
        { { 0, 0, 0, 0 }, "Nothing could be read back from it: its scores and practice days are lost." },
        { { 1, 0, 1, 3 }, "Read back from it: 1 session (0 with scores) and 1 practice day; the rest is lost." },
        { { 256, 255, 31, 600 },
            "Read back from it: 256 sessions (255 with scores) and 31 practice days; the rest is lost." },
    };
    for (const auto& c : cases) {
        const Alert alert = DatabaseAlerts::rebuiltAlert({ "damaged", keptAs, c.recovered, {} });
        SCOPED_TRACE(c.says);
        EXPECT_EQ(alert.title, "Your Sessions Database Was Damaged");
        EXPECT_TRUE(alert.message.contains(c.says)) << alert.message.toStdString();
        // The whole path, so the copy can be found.
        EXPECT_TRUE(alert.message.contains("“" + keptAs + "”")) << alert.message.toStdString();
        ASSERT_EQ(alert.actions.size(), 1u);
        EXPECT_EQ(alert.actions[0].style, Alert::ActionStyle::Cancel);
    }
}

TEST(DatabaseAlertsTest, ARecoveryWithoutRoomToReadSaysWhyAndThatTheRowsAreStillInTheCopy)
{
    const Alert alert = DatabaseAlerts::rebuiltAlert(
        { "damaged", keptAs, {}, "no working copy of it could be made (in “/tmp”: No space left on device)" });
    EXPECT_TRUE(
        alert.message.contains("Nothing could be read back from it, because no working copy of it could be made (in "
                               "“/tmp”: No space left on device): its scores and practice days are still in "
                               "the damaged copy."))
        << alert.message.toStdString();
    EXPECT_FALSE(alert.message.contains("lost")) << alert.message.toStdString();
}

// The copy and the database in use are named whole, also when a name holds what looks
// like a placeholder.
TEST(DatabaseAlertsTest, AnEarlierCopyAndAReadOnlyFileAreNamed)
{
    const QString file = "/home/mus%2ician/VeltoroConfig/dbcore.realm";
    const QString copy = file + ".unreadable-20250101-120000";
    const Alert richer = DatabaseAlerts::richerCopyAlert({ copy, { 400, 380, 30, 0 }, { 2, 0, 1, 0 } }, file);
    EXPECT_EQ(richer.title, "An Earlier Copy Holds More Sessions");
    EXPECT_TRUE(richer.message.startsWith("“" + copy + "”, a copy of your sessions database"))
        << richer.message.toStdString();
    EXPECT_TRUE(richer.message.contains("holds 400 sessions (380 with scores) and 30 practice days; the database in "
                                        "use holds 2 sessions and 1 practice day."))
        << richer.message.toStdString();
    EXPECT_TRUE(richer.message.contains("put it in place of “" + file + "”")) << richer.message.toStdString();

    const Alert readOnly = DatabaseAlerts::readOnlyAlert(file);
    EXPECT_TRUE(readOnly.message.startsWith("Your sessions can't be saved: “" + file + "” is read-only."))
        << readOnly.message.toStdString();
}

TEST(DatabaseAlertsTest, AStopSaysWhyForEachKind)
{
    const QString file = "/home/musician/.local/share/Veltoro/Veltoro/VeltoroConfig/dbcore.realm";
    const struct {
        DatabaseError::Kind kind;
        const char* damage;
        QString says;
        QString unwritable = {};
    } cases[] = {
        { DatabaseError::Kind::newerVersion, "", "was saved by a newer version of Veltoro" },
        { DatabaseError::Kind::locked, "", "Another program is using the sessions database" },
        { DatabaseError::Kind::unwritable, "",
            "Make sure the folder “/home/musician/.local/share/Veltoro/Veltoro/VeltoroConfig” can be written" },
        // What cannot be written is named when it is not the folder: the folder may be fine.
        { DatabaseError::Kind::unwritable, "", "Make sure “" + file + "-wal” can be written, then start",
            file + "-wal" },
        { DatabaseError::Kind::noSpace, "", "is full (disk I/O error). Nothing in it was changed. Free some space" },
        { DatabaseError::Kind::ioError, "", "The disk could not read or write the sessions database" },
        { DatabaseError::Kind::other, "", "cannot be opened (disk I/O error). Nothing in it was changed." },
        // A damaged file that could not be rebuilt for want of space is named damaged, and kept.
        { DatabaseError::Kind::noSpace, "database disk image is malformed",
            "is damaged (database disk image is malformed), and Veltoro could not rebuild it: the disk that holds "
            "it is full (disk I/O error). It was left as it is. Free some space" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        const QString message = DatabaseAlerts::stopMessage({ c.kind, file, "disk I/O error", c.damage, c.unwritable });
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_TRUE(message.contains("“" + file + "”")) << message.toStdString();
        EXPECT_FALSE(message.contains("changed") && *c.damage) << message.toStdString();
    }
}

} // namespace
