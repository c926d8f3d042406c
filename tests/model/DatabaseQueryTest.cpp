// Typed fetches, writes and observation of single objects.
#include "DatabaseTestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <thread>

namespace {

// Builds an unstored session. A score also attaches statistics whose id is the session id with
// "data-" in front, so each session links to its own SessionData row.
Session makeSession(const QString& id, const QString& filename, const QString& path, std::optional<double> score = {})
{
    Session session;
    session.id = id;
    session.name = QStringLiteral("Session");
    session.setFilename(filename);
    session.path = path;
    if (score) {
        SessionData data;
        data.id = QStringLiteral("data-") + id;
        data.percentInTune = *score;
        session.data = data;
    }
    return session;
}

// Keeps the order of the fetch, so callers sort the result when order is not what the test checks.
QStringList ids(const std::vector<Session>& sessions)
{
    QStringList result;
    for (const Session& session : sessions)
        result.append(session.id);
    return result;
}

class DatabaseQueryTest : public DatabaseTest {
protected:
    // The six sessions: 1, 2 and 5 are scored 95, 40 and 75, and the others have no statistics. 3
    // and 5 sit in the Scales folder and the rest in the top folder. Going by the folders case, 4
    // (named Scales, without an extension) is the only directory. 6 has both kinds of quote in its
    // filename.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        for (const Session& session : {
                 makeSession("1", "Arpeggio.m4a", "", 95),
                 makeSession("2", "arpeggio two.wav", "", 40),
                 makeSession("3", "Bach.m4a", "Scales"),
                 makeSession("4", "Scales", ""),
                 makeSession("5", "Übung.m4a", "Scales", 75),
                 makeSession("6", "it's \"quoted\".m4a", ""),
             })
            service().create(session);
    }
    Database& db() { return service().realm(); }
};

} // namespace

TEST_F(DatabaseQueryTest, FiltersBindTheirValues)
{
    using C = DatabaseQuery::Comparison;
    struct Case {
        const char* name;
        DatabaseQuery query;
        QStringList expected;
    };
    // Each case compares the fetched ids, sorted, and the count for the same query. The prefix
    // case gives only 2 because 1 starts with a capital A. The linked-score case follows data into
    // SessionData, so 95 and 75 pass and 40 does not. The two quoting cases show that values are
    // bound as data.
    const Case cases[] = {
        { "filename and path",
            DatabaseQuery().where("filename", QStringLiteral("Bach.m4a")).where("path", QStringLiteral("Scales")),
            { "3" } },
        { "path of the top folder", DatabaseQuery().where("path", QStringLiteral("")), { "1", "2", "4", "6" } },
        { "folders", DatabaseQuery().where("isDirectory", true), { "4" } },
        { "type", DatabaseQuery().where("type", QStringLiteral("wav")), { "2" } },
        { "initial in either case",
            DatabaseQuery().whereAny({ { "filename", C::beginsWith, QStringLiteral("A") },
                { "filename", C::beginsWith, QStringLiteral("a") } }),
            { "1", "2" } },
        { "prefix is case-sensitive", DatabaseQuery().where("filename", C::beginsWith, QStringLiteral("a")), { "2" } },
        { "contains ignoring case", DatabaseQuery().where("filename", C::containsIgnoringCase, QStringLiteral("ARPEG")),
            { "1", "2" } },
        { "contains beyond ASCII", DatabaseQuery().where("filename", C::containsIgnoringCase, QStringLiteral("üB")),
            { "5" } },
        { "quotes are data", DatabaseQuery().where("filename", QStringLiteral("it's \"quoted\".m4a")), { "6" } },
        { "injection is data", DatabaseQuery().where("filename", QStringLiteral("x' OR '1'='1")), {} },
        { "without statistics", DatabaseQuery().where("data", C::isNull), { "3", "4", "6" } },
        { "score through the link", DatabaseQuery().where("data.percentInTune", C::greaterOrEqual, 75.0),
            { "1", "5" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList found = ids(db().objects<Session>(c.query));
        found.sort();
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(db().count<Session>(c.query), c.expected.size());
    }
}

TEST_F(DatabaseQueryTest, SortsByKeyPath)
{
    // Sessions without statistics are filtered out first. Sorting the rest by descending score,
    // 95, 75 and 40, gives 1, 5, 2.
    EXPECT_EQ(
        ids(db().objects<Session>(
            DatabaseQuery().where("data", DatabaseQuery::Comparison::isNotNull).sorted("data.percentInTune", false))),
        (QStringList { "1", "5", "2" }));
    // Within Scales, Bach.m4a sorts before Übung.m4a.
    EXPECT_EQ(ids(db().objects<Session>(DatabaseQuery().where("path", QStringLiteral("Scales")).sorted("filename"))),
        (QStringList { "3", "5" }));
}

TEST_F(DatabaseQueryTest, UnknownFieldNamesAreRefused)
{
    // Each query puts SQL into a field name or a sort key. Each must return nothing, the log must
    // show a Refused query line, and the table must still hold all six rows.
    LogCapture log;
    EXPECT_TRUE(
        db().objects<Session>(DatabaseQuery().where("name; DROP TABLE Session; --", QStringLiteral("x"))).empty());
    EXPECT_TRUE(db().objects<Session>(DatabaseQuery().sorted("id DESC, (SELECT 1)")).empty());
    EXPECT_TRUE(db().objects<Session>(DatabaseQuery().where("data.id) OR (1", QStringLiteral("x"))).empty());
    EXPECT_TRUE(log.containsText("Refused query"));
    EXPECT_EQ(db().count<Session>(), 6);
}

TEST_F(DatabaseQueryTest, DeletingASequenceKeepsTheStatistics)
{
    // The top folder holds 1, 2, 4 and 6, so only 3 and 5 remain. Removing a session leaves its
    // SessionData row in place, as data-1 shows, and marks the fetched copies as invalidated.
    const std::vector<Session> top = db().objects<Session>(DatabaseQuery().where("path", QStringLiteral("")));
    ASSERT_TRUE(db().write([&](DatabaseWrite& write) { write.remove(top); }));
    EXPECT_EQ(ids(db().objects<Session>(DatabaseQuery().sorted("id"))), (QStringList { "3", "5" }));
    EXPECT_TRUE(db().exists<SessionData>("data-1"));
    EXPECT_TRUE(db().isInvalidated(top.front()));
    EXPECT_FALSE(db().isInvalidated(*db().object<Session>("3")));
    EXPECT_FALSE(db().isInvalidated(makeSession("1", "x.m4a", ""))); // an unstored object is never invalidated
}

TEST_F(DatabaseQueryTest, FailedOperationRollsBackTheWholeTransaction)
{
    DatabaseError error;
    // The update, the add with the stored key 2 and the remove run in one transaction. Because the
    // add fails, the rename is rolled back as well and session 3 stays.
    const bool written = db().write(
        [&](DatabaseWrite& write) {
            Session renamed = *db().object<Session>("1");
            renamed.name = "renamed";
            write.update(renamed);
            write.add(makeSession("2", "duplicate.m4a", "")); // stored key: fails
            write.remove<Session>("3"); // skipped after the failure
        },
        &error);
    EXPECT_FALSE(written);
    EXPECT_TRUE(error);
    EXPECT_EQ(db().object<Session>("1")->name, "Session");
    EXPECT_TRUE(db().exists<Session>("3"));
}

TEST_F(DatabaseQueryTest, UpdateRewritesFieldsAndTheNoteList)
{
    // Session 1 is scored, so its data is present and can be changed in place along with its
    // single-note history.
    Session session = *db().object<Session>("1");
    session.setFilename(QStringLiteral("Renamed.m4a"));
    session.data->hasAnimated = true;
    session.data->noteHistory = { NoteHistory { 61, 0, 0, 50, 0, 0, 0, 3 } };
    ASSERT_TRUE(db().write([&](DatabaseWrite& write) { write.update(session); }));
    const Session stored = *db().object<Session>("1");
    EXPECT_EQ(stored, session);

    // A missing object cannot be updated.
    EXPECT_FALSE(db().write([&](DatabaseWrite& write) { write.update(makeSession("missing", "m.m4a", "")); }));
}

TEST_F(DatabaseQueryTest, ObserversHearChangesAndDeletionOnTheMainThread)
{
    QCoreApplication::processEvents(); // the fixture's insertions
    std::vector<DatabaseChange> heard;
    bool onMainThread = true;
    // Only the observer for session 1 stays live. The one for session 2 is invalidated before any
    // write, so the rename of session 2 is never heard.
    DatabaseObservation observation = db().observe<Session>("1", [&](const DatabaseChange& change) {
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        heard.push_back(change);
    });
    DatabaseObservation other
        = db().observe<Session>("2", [&](const DatabaseChange& change) { heard.push_back(change); });
    other.invalidate();

    // A write on another thread with its own connection.
    std::thread worker([&] {
        Database& mine = service().realm();
        Session session = *mine.object<Session>("1");
        session.setFilename(QStringLiteral("New name.m4a"));
        mine.write([&](DatabaseWrite& write) { write.update(session); });
        Session second = *mine.object<Session>("2");
        second.name = "changed";
        mine.write([&](DatabaseWrite& write) { write.update(second); });
    });
    worker.join();
    // The worker's writes only queue their notifications for the main thread. They reach heard in
    // the processEvents call below.
    EXPECT_TRUE(heard.empty()); // nothing arrives inside the write
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[0].deleted);
    // The extension stays m4a when Arpeggio.m4a becomes New name.m4a, so filename is the only
    // changed field.
    EXPECT_EQ(heard[0].changedFields, QStringList { "filename" });

    db().write([&](DatabaseWrite& write) { write.remove<Session>("1"); });
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[1].deleted);
    EXPECT_TRUE(onMainThread);

    // A rolled-back write announces nothing.
    db().write([&](DatabaseWrite& write) {
        write.remove<Session>("2");
        write.fail("abandoned");
    });
    observation.invalidate();
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(DatabaseQueryTest, NaNScoreSurvivesTheRoundTrip)
{
    // NaN never equals itself, so the value read back is checked with isnan rather than by
    // equality.
    Session session = makeSession("nan", "n.m4a", "", std::nan(""));
    service().create(session);
    EXPECT_TRUE(std::isnan(db().object<Session>("nan")->data->percentInTune));
}

TEST_F(DatabaseQueryTest, PracticeTypesAreStoredInTheSameFile)
{
    PracticeTrackerStreak streak;
    streak.id = "practiceTrackerStreak";
    streak.longestStreak = 4;
    service().create(streak);
    // A day at 86400000 ms after the epoch with 600 and 1800. The 36-character id matches the
    // length of a hyphenated UUID, and the goal read back is the third argument.
    const PracticeTracker day = PracticeTracker::make(QDateTime::fromMSecsSinceEpoch(86400000), 600, 1800);
    EXPECT_EQ(day.id.size(), 36);
    service().create(day);
    EXPECT_EQ(db().object<PracticeTracker>(day.id)->date, day.date);
    EXPECT_EQ(db().object<PracticeTrackerStreak>("practiceTrackerStreak")->longestStreak, 4);
    EXPECT_EQ(db().object<PracticeTracker>(day.id)->goal, 1800);
    EXPECT_EQ(db().count<PracticeTracker>(), 1);
}
