// Sums of a field over a query, and the date index the practice tracker's sum runs on.
#include "DatabaseTestSupport.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Fixture whose helper stores PracticeTracker rows through the shared service's database.
class DatabaseSumTest : public DatabaseTest {
protected:
    // ASSERT_TRUE in a void helper returns only from the helper when the write fails, so the
    // calling test goes on with fewer rows.
    void addDay(const QString& id, qint64 msecs, qint64 duration)
    {
        PracticeTracker day;
        day.id = id;
        day.date = QDateTime::fromMSecsSinceEpoch(msecs);
        day.duration = duration;
        ASSERT_TRUE(service().realm().write([&](DatabaseWrite& write) { write.add(day); }));
    }
};

TEST_F(DatabaseSumTest, SumsTheSelectedObjects)
{
    Database& database = service().realm();
    // An empty table sums to 0, not to a missing value.
    EXPECT_EQ(database.sum<PracticeTracker>("duration"), 0) << "no rows";
    addDay("a", 1000, 600);
    addDay("b", 2000, 700);
    addDay("c", 3000, -50);
    const auto from = [](qint64 msecs) {
        return DatabaseQuery().where(
            "date", DatabaseQuery::Comparison::greaterOrEqual, QDateTime::fromMSecsSinceEpoch(msecs));
    };
    // The filter is inclusive (>=), and negative durations count as they are: from 0 or 1000 it is
    // 600+700-50=1250, from 1001 it is 700-50=650, from 3000 only -50, and from 3001 no rows,
    // giving 0.
    const std::pair<qint64, qint64> cases[]
        = { { 0, 1250 }, { 1000, 1250 }, { 1001, 650 }, { 3000, -50 }, { 3001, 0 } };
    for (const auto& [msecs, sum] : cases)
        EXPECT_EQ(database.sum<PracticeTracker>("duration", from(msecs)), sum) << msecs;
}

TEST_F(DatabaseSumTest, RefusesUnknownFields)
{
    addDay("a", 1000, 600);
    LogCapture log;
    // "seconds" is not a column, so the sum is refused and gives 0 even though a row exists.
    EXPECT_EQ(service().realm().sum<PracticeTracker>("seconds"), 0);
    // An unknown field in the filter is refused in the same way as an unknown summed field.
    EXPECT_EQ(service().realm().sum<PracticeTracker>("duration", DatabaseQuery().where("when", 5)), 0);
    EXPECT_TRUE(log.containsText("Refused sum"));
}

// Returns the plan's detail text (column 3 of EXPLAIN QUERY PLAN), one line per step, for the same
// date-filtered sum.
QString planOf(Database& database)
{
    SQLite::Statement plan(database.connection(),
        "EXPLAIN QUERY PLAN SELECT coalesce(sum(t.\"duration\"), 0) FROM \"PracticeTracker\" t WHERE t.\"date\" >= 0");
    QString text;
    while (plan.executeStep())
        text += QString::fromUtf8(plan.getColumn(3).getText()) + '\n';
    return text;
}

// After the index is dropped, the file is opened again at version 1. The index must come back, and
// user_version must stay 1, so the repair does not depend on a version bump.
TEST_F(DatabaseSumTest, DateSumUsesTheIndexAlsoOnAnOlderFileOfTheSameVersion)
{
    Database& database = service().realm();
    EXPECT_TRUE(planOf(database).contains("PracticeTrackerDate")) << planOf(database).toStdString();

    // A file made before the index existed, at the current schema version, gets it at its next opening.
    const QString file = database.filePath();
    database.connection().exec("DROP INDEX PracticeTrackerDate");
    DatabaseError error;
    const std::unique_ptr<Database> reopened = Database::open(file, 1, {}, &error);
    ASSERT_TRUE(reopened) << error.description().toStdString();
    EXPECT_TRUE(planOf(*reopened).contains("PracticeTrackerDate")) << planOf(*reopened).toStdString();
    EXPECT_EQ(reopened->connection().execAndGet("PRAGMA user_version").getInt(), 1);
}

} // namespace
