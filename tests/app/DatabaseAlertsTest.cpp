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
        const Alert alert = DatabaseAlerts::rebuiltAlert({ "damaged", keptAs, c.recovered });
        SCOPED_TRACE(c.says);
        EXPECT_EQ(alert.title, "Your Sessions Database Was Damaged");
        EXPECT_TRUE(alert.message.contains(c.says)) << alert.message.toStdString();
        // The whole path, so the copy can be found.
        EXPECT_TRUE(alert.message.contains("“" + keptAs + "”")) << alert.message.toStdString();
        ASSERT_EQ(alert.actions.size(), 1u);
        EXPECT_EQ(alert.actions[0].style, Alert::ActionStyle::Cancel);
    }
}

TEST(DatabaseAlertsTest, AStopSaysWhyForEachKind)
{
    const QString file = "/home/musician/.local/share/Veltoro/Veltoro/VeltoroConfig/dbcore.realm";
    const struct {
        DatabaseError::Kind kind;
        const char* says;
    } cases[] = {
        { DatabaseError::Kind::newerVersion, "was saved by a newer version of Veltoro" },
        { DatabaseError::Kind::locked, "Another program is using the sessions database" },
        { DatabaseError::Kind::unwritable,
            "Make sure the folder “/home/musician/.local/share/Veltoro/Veltoro/VeltoroConfig” can be written" },
        { DatabaseError::Kind::other, "cannot be opened (disk I/O error)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const QString message = DatabaseAlerts::stopMessage({ c.kind, file, "disk I/O error" });
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_TRUE(message.contains("“" + file + "”")) << message.toStdString();
    }
}

} // namespace
