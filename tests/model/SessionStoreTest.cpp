// Live session objects, live results, the order of ties and the library search.
#include "model/SessionStore.h"

#include "DatabaseTestSupport.h"
#include "model/DatabaseSchema.h"

#include <QCoreApplication>
#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Fixed instants one day apart, so date sorting and its ties repeat from run to run.
const QDateTime t1 = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000);
const QDateTime t2 = t1.addDays(1);
const QDateTime t3 = t1.addDays(2);

// Every recording shares one date and size, so the sorting tests set only the fields they vary.
Session recording(const QString& id, const QString& filename, const QString& path = {})
{
    Session session;
    session.id = id;
    session.name = QStringLiteral("Session");
    session.setFilename(filename);
    session.path = path;
    session.date = t1;
    session.fileSize = 1000;
    return session;
}

// Clearing type and size makes folders sort as having no type and no size.
Session folder(const QString& id, const QString& name, const QString& path = {})
{
    Session session = recording(id, name, path);
    session.isDirectory = true;
    session.type.clear();
    session.fileSize.reset();
    return session;
}

// The statistics id derives from the session's, e.g. data-E for E; percentInTune drives the
// data.percentInTune sort.
Session scored(Session session, double percentInTune)
{
    SessionData data;
    data.id = QStringLiteral("data-") + session.id;
    data.percentInTune = percentInTune;
    session.data = data;
    return session;
}

QStringList ids(const std::vector<SessionRef>& sessions)
{
    QStringList result;
    for (const SessionRef& session : sessions)
        result.append(session->id);
    return result;
}

QStringList filenames(const std::vector<SessionRef>& sessions)
{
    QStringList result;
    for (const SessionRef& session : sessions)
        result.append(session->filename().value_or(QStringLiteral("<none>")));
    return result;
}

// Lets the notifier deliver what committed writes posted.
void deliverNotifications()
{
    // Each processEvents pass runs what is queued at that moment; the later passes also run events
    // queued during earlier ones.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class SessionStoreTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The store works on the service's main connection; TearDown drops it and the second
        // connection before the base class tears down.
        store_ = std::make_unique<SessionStore>(service().realm());
    }
    void TearDown() override
    {
        store_.reset();
        other_.reset();
        DatabaseTest::TearDown();
    }

    void store(const std::vector<Session>& sessions)
    {
        // All sessions go in one transaction; a failed ASSERT here returns only from this helper,
        // not from the test.
        ASSERT_TRUE(service().realm().write([&](DatabaseWrite& write) {
            for (const Session& session : sessions)
                write.add(session);
        }));
        deliverNotifications();
    }

    // A second connection to the same file, as another thread's would be.
    Database& other()
    {
        // Opened on first use at the current schema version; on failure the error's description is
        // reported and other_ stays null.
        if (!other_) {
            DatabaseError error;
            other_ = Database::open(service().realm().filePath(), DatabaseSchema::currentVersion, {}, &error);
            EXPECT_TRUE(other_) << error.description().toStdString();
        }
        return *other_;
    }

    std::unique_ptr<SessionStore> store_;
    std::unique_ptr<Database> other_;
};

} // namespace

TEST_F(SessionStoreTest, FetchesOfOneRowShareOneObject)
{
    store({ scored(recording("a", "Scale.m4a"), 80), recording("b", "Arpeggio.m4a") });

    // The same row reached three ways, by list, by key and by search, must be one shared object,
    // so a flag set through one shows through the others.
    const SessionRef fromList = store_->sessions().front();
    const SessionRef byKey = store_->session(QStringLiteral("a"));
    const SessionRef searched = store_->search(QStringLiteral("scale")).front();
    ASSERT_TRUE(fromList && byKey && searched);
    EXPECT_EQ(fromList.get(), byKey.get());
    EXPECT_EQ(fromList.get(), searched.get());

    fromList->isPlaying = true;
    EXPECT_TRUE(byKey->isPlaying);

    // Another connection changes the row: the held object takes the new fields,
    // statistics included, and keeps its in-memory flag.
    Session changed = *other().object<Session>(QStringLiteral("a"));
    changed.setFilename(QStringLiteral("Scale in D.m4a"));
    changed.data->percentInTune = 91;
    ASSERT_TRUE(other().write([&](DatabaseWrite& write) { write.update(changed); }));
    deliverNotifications();
    EXPECT_EQ(byKey->filename(), QStringLiteral("Scale in D.m4a"));
    EXPECT_EQ(byKey->data->percentInTune, 91);
    EXPECT_TRUE(byKey->isPlaying);

    // A fresh fetch hands out the same object again, still playing.
    EXPECT_EQ(store_->sessions(DatabaseQuery().where("id", QStringLiteral("a"))).front().get(), byKey.get());
    EXPECT_TRUE(byKey->isPlaying);
    EXPECT_FALSE(store_->session(QStringLiteral("b"))->isPlaying);
}

TEST_F(SessionStoreTest, WritesThroughTheStoreReachHeldObjectsBeforeReturning)
{
    store({ recording("a", "Scale.m4a") });
    const SessionRef held = store_->session(QStringLiteral("a"));
    held->isPlaying = true;

    // update refreshes the held object before it returns, with no deliverNotifications call, and
    // the in-memory isPlaying flag survives.
    ASSERT_TRUE(store_->update(held, [](Session& session) { session.setFilename(QStringLiteral("Renamed.m4a")); }));
    EXPECT_EQ(held->filename(), QStringLiteral("Renamed.m4a"));
    EXPECT_TRUE(held->isPlaying);

    // A write of a whole transaction through the store, adding statistics.
    Session withData = scored(*held, 64);
    // A whole transaction through write also refreshes the held object at once, here adding
    // statistics it lacked.
    ASSERT_TRUE(store_->write([&](DatabaseWrite& write) { write.update(withData); }));
    ASSERT_TRUE(held->data);
    EXPECT_EQ(held->data->percentInTune, 64);

    // add returns the same object the store later hands out for key n.
    const SessionRef added = store_->add(recording("n", "New.m4a"));
    ASSERT_TRUE(added);
    EXPECT_EQ(store_->session(QStringLiteral("n")).get(), added.get());
}

TEST_F(SessionStoreTest, DeletingARowInvalidatesItsObjectForEveryHolder)
{
    struct Case {
        const char* name;
        bool throughOtherConnection;
    };
    // Deletion is checked both ways; each pass removes its remaining rows at the end, so the next
    // pass starts from the same state.
    for (const Case& c : { Case { "through the store", false }, Case { "through another connection", true } }) {
        SCOPED_TRACE(c.name);
        store({ recording("gone", "Gone.m4a"), recording("kept", "Kept.m4a") });
        const SessionRef first = store_->session(QStringLiteral("gone"));
        const SessionRef second = store_->sessions().front();
        ASSERT_EQ(first.get(), second.get());
        const SessionRef kept = store_->session(QStringLiteral("kept"));

        if (c.throughOtherConnection) {
            // A deletion through the other connection reaches held objects only when notifications
            // run.
            ASSERT_TRUE(other().write([](DatabaseWrite& write) { write.remove<Session>(QStringLiteral("gone")); }));
            EXPECT_FALSE(first->isInvalidated()) << "heard before its notification";
            deliverNotifications();
        } else {
            // A removal through the store invalidates at once, with no event loop.
            ASSERT_TRUE(store_->remove({ second }));
        }
        EXPECT_TRUE(first->isInvalidated());
        EXPECT_TRUE(second->isInvalidated());
        EXPECT_FALSE(kept->isInvalidated());
        // The last values stay readable.
        EXPECT_EQ(first->filename(), QStringLiteral("Gone.m4a"));
        // displayName drops the extension, so Gone.m4a shows as Gone even after invalidation.
        EXPECT_EQ(first->displayName(), QStringLiteral("Gone"));

        // A row stored again under the key is a new, valid object.
        store({ recording("gone", "Back.m4a") });
        // The key now maps to a different object, while the old one stays invalidated and keeps
        // its old name.
        const SessionRef back = store_->session(QStringLiteral("gone"));
        EXPECT_NE(back.get(), first.get());
        EXPECT_FALSE(back->isInvalidated());
        EXPECT_TRUE(first->isInvalidated());
        EXPECT_EQ(first->filename(), QStringLiteral("Gone.m4a"));

        ASSERT_TRUE(store_->remove({ back, kept }));
    }
}

TEST_F(SessionStoreTest, AFailedWriteLeavesRowsAndObjectsAndReportsTheFailure)
{
    store({ recording("a", "First.m4a"), recording("b", "Second.m4a") });
    const SessionRef a = store_->session(QStringLiteral("a"));
    const SessionRef b = store_->session(QStringLiteral("b"));
    // The trigger aborts any update that sets the name Refused.m4a, so the second update of the
    // transaction fails.
    service().realm().connection().exec("CREATE TRIGGER refuseName BEFORE UPDATE ON Session "
                                        "WHEN NEW.filename = 'Refused.m4a' "
                                        "BEGIN SELECT RAISE(ABORT, 'this name is refused'); END");

    // The first update succeeds inside the transaction, the second aborts it.
    DatabaseError error;
    // The whole transaction rolls back, the first rename included, and the trigger's message
    // reaches the error's description.
    EXPECT_FALSE(store_->write(
        [&](DatabaseWrite& write) {
            Session first = *a;
            first.setFilename(QStringLiteral("Renamed.m4a"));
            write.update(first);
            Session second = *b;
            second.setFilename(QStringLiteral("Refused.m4a"));
            write.update(second);
        },
        &error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(error.description().contains(QStringLiteral("this name is refused")))
        << error.description().toStdString();
    // A single update through the store reports the same failure through the error pointer.
    EXPECT_FALSE(store_->update(
        b, [](Session& s) { s.setFilename(QStringLiteral("Refused.m4a")); }, &error));
    EXPECT_TRUE(error.description().contains(QStringLiteral("this name is refused")));

    // Even after delivery neither held object changed, and the other connection reads both rows
    // under their old names.
    deliverNotifications();
    EXPECT_EQ(a->filename(), QStringLiteral("First.m4a"));
    EXPECT_EQ(b->filename(), QStringLiteral("Second.m4a"));
    EXPECT_FALSE(a->isInvalidated());
    EXPECT_EQ(other().object<Session>(QStringLiteral("a"))->filename(), QStringLiteral("First.m4a"));
    EXPECT_EQ(other().object<Session>(QStringLiteral("b"))->filename(), QStringLiteral("Second.m4a"));
}

TEST_F(SessionStoreTest, LiveResultsFollowCommits)
{
    store({ recording("a", "Scale.m4a", "Lessons"), recording("b", "Etude.m4a", "") });
    // The results hold the rows whose path is Lessons; the change handler counts deliveries.
    DatabaseResults<Session> results = store_->results(DatabaseQuery().where("path", QStringLiteral("Lessons")));
    int changes = 0;
    results.setChangeHandler([&] { ++changes; });
    EXPECT_EQ(ids(results.elements()), QStringList { "a" });
    const SessionRef a = results.at(0);

    // Another connection adds a row to the folder.
    ASSERT_TRUE(other().write([](DatabaseWrite& write) { write.add(recording("c", "Chord.m4a", "Lessons")); }));
    // Until the event loop runs, the results keep their old size.
    EXPECT_EQ(results.size(), 1) << "changes arrive on a later turn of the event loop";
    deliverNotifications();
    EXPECT_EQ(ids(results.elements()), (QStringList { "a", "c" }));
    // The existing row keeps its position and its object; indexOf finds it by pointer.
    EXPECT_EQ(results.at(0).get(), a.get());
    EXPECT_EQ(results.indexOf(a.get()), 0);
    EXPECT_EQ(changes, 1);

    // A write through the store moves a row out; statistics of another row change.
    ASSERT_TRUE(store_->update(a, [](Session& s) { s.path.clear(); }));
    deliverNotifications();
    EXPECT_EQ(ids(results.elements()), QStringList { "c" });
    EXPECT_FALSE(results.indexOf(a.get()));

    // A deletion empties the results; rows of other types leave them alone.
    const SessionRef c = results.at(0);
    // Deleting the last row empties the results and invalidates its held object.
    ASSERT_TRUE(other().write([](DatabaseWrite& write) { write.remove<Session>(QStringLiteral("c")); }));
    deliverNotifications();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(c->isInvalidated());
    const int before = changes;
    // Adding a PracticeTracker changes no Session row, so the handler does not run.
    PracticeTracker day;
    day.id = QStringLiteral("day");
    ASSERT_TRUE(other().write([&](DatabaseWrite& write) { write.add(day); }));
    deliverNotifications();
    EXPECT_EQ(changes, before);

    // Results of other types hold copies and follow their own type.
    DatabaseResults<PracticeTracker> days = DatabaseResults<PracticeTracker>::of(other(), {});
    // days was built on the second connection and still follows a deletion made through the main
    // one.
    EXPECT_EQ(days.size(), 1);
    ASSERT_TRUE(service().realm().write([](DatabaseWrite& write) { write.remove<PracticeTracker>("day"); }));
    deliverNotifications();
    EXPECT_TRUE(days.isEmpty());
}

// Results hold keys and read their objects a page at a time: a row deleted between
// the two reads comes as an invalidated object, never as a gap or a shifted row.
TEST_F(SessionStoreTest, LiveResultsReadTheirObjectsWhenAskedFor)
{
    // Zero-padded keys k000 through k149 make key order match number order.
    std::vector<Session> many;
    for (int i = 0; i < 150; ++i)
        many.push_back(
            recording(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Take %1.m4a").arg(i)));
    store(many);
    const SessionRef held = store_->session(QStringLiteral("k070"));
    held->isPlaying = true;

    // Every filename contains Take, so the search matches all 150 rows.
    DatabaseResults<Session> results = store_->searchResults(QStringLiteral("take"));
    ASSERT_EQ(results.size(), 150);
    EXPECT_EQ(results.indexOf(held.get()), 70);
    // The deletion is not delivered yet, so the results still hold 150 keys.
    ASSERT_TRUE(other().write([](DatabaseWrite& write) { write.remove<Session>(QStringLiteral("k140")); }));
    // Reads after the deletion keep positions: k149 stays at 149 and k140 comes back invalidated
    // instead of being skipped.
    ASSERT_TRUE(results.at(149) && results.at(140)) << "a row missing from its page";
    EXPECT_EQ(results.at(149)->id, QStringLiteral("k149"));
    EXPECT_EQ(results.at(140)->id, QStringLiteral("k140"));
    EXPECT_TRUE(results.at(140)->isInvalidated());
    EXPECT_EQ(results.at(70).get(), held.get());
    EXPECT_TRUE(results.at(70)->isPlaying);
    EXPECT_EQ(ids(results.elements()).size(), 150);

    // After delivery the deleted key is gone and k141 moves up to 140; indexOf(nullptr) finds
    // nothing.
    deliverNotifications();
    EXPECT_EQ(results.size(), 149);
    EXPECT_EQ(results.at(140)->id, QStringLiteral("k141"));
    EXPECT_FALSE(results.indexOf(nullptr));
}

// Rows stored in the order E, C, A, D, B, F (so storing order differs from key
// order), with equal dates, names up to case, sizes, types and scores, and rows
// without a size or a score.
TEST_F(SessionStoreTest, TiesKeepTheOrderOfStoringAndMissingValuesSortLowest)
{
    // Sets the date and size on a copy; nullopt gives a row without a size.
    auto at = [](Session session, const QDateTime& date, std::optional<qint64> size) {
        session.date = date;
        session.fileSize = size;
        return session;
    };
    store({
        scored(at(recording("E", "apple.m4a"), t1, 100), 50),
        at(recording("C", "Apple.wav"), t2, 100),
        at(folder("A", "Banana"), t1, std::nullopt),
        scored(at(recording("D", "apple.m4a", "Sub"), t2, std::nullopt), 50),
        scored(at(recording("B", "cherry.wav"), t3, 200), 90),
        at(recording("F", "banana.mp3"), t1, 100),
    });

    struct Case {
        const char* keyPath;
        bool ascending;
        QStringList expected;
    };
    // Ties keep storing order in both directions, and missing values sort lowest, first ascending
    // and last descending. For date ascending, the t1 rows E, A, F come first in storing order,
    // then the t2 rows C, D, then B. For fileSize ascending, A and D have no size, then E, C, F at
    // 100, then B at 200.
    const Case cases[] = {
        { "date", true, { "E", "A", "F", "C", "D", "B" } },
        { "date", false, { "B", "C", "D", "E", "A", "F" } },
        // Case-folded first ("apple.m4a" = "apple.m4a" < "apple.wav"), then bytes.
        { "filename", true, { "E", "D", "C", "A", "F", "B" } },
        { "filename", false, { "B", "F", "A", "C", "E", "D" } },
        { "fileSize", true, { "A", "D", "E", "C", "F", "B" } },
        { "fileSize", false, { "B", "E", "C", "F", "A", "D" } },
        { "type", true, { "A", "E", "D", "F", "C", "B" } },
        { "type", false, { "C", "B", "F", "E", "D", "A" } },
        { "data.percentInTune", true, { "C", "A", "F", "E", "D", "B" } },
        { "data.percentInTune", false, { "B", "E", "D", "C", "A", "F" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyPath) + (c.ascending ? " ascending" : " descending"));
        EXPECT_EQ(ids(store_->sessions(DatabaseQuery().sorted(c.keyPath, c.ascending))), c.expected);
    }
    // Without a sort, rows come back in storing order, not key order.
    EXPECT_EQ(ids(store_->sessions()), (QStringList { "E", "C", "A", "D", "B", "F" }));
    // Each type appears once, in descending order: wav, mp3, m4a, then the folder's empty type.
    EXPECT_EQ(SessionStore::distinctTypes(store_->sessions()), (QStringList { "wav", "mp3", "m4a", "" }));
}

// A type written in capitals by a field recorder is grouped with its lower-case twin.
TEST_F(SessionStoreTest, TypesGroupWhateverTheirCase)
{
    store({ recording("1", "a.m4a"), recording("2", "B.M4A"), recording("3", "c.Wav") });
    // B.M4A groups with a.m4a and c.Wav shows as wav, so types are lower-cased before grouping.
    EXPECT_EQ(SessionStore::distinctTypes(store_->sessions()), (QStringList { "wav", "m4a" }));
}

TEST_F(SessionStoreTest, NamesAndCaseOnlyDifferencesSortByBytesAfterFolding)
{
    store({ recording("1", "apple.m4a"), recording("2", "Apple.m4a"), recording("3", "APPLE.m4a"),
        recording("4", "Äpfel.m4a"), recording("5", "Banana.m4a") });
    // After folding, apple, Apple and APPLE tie and fall back to bytes, where capitals come first:
    // 3, 2, 1. Äpfel ends up after Banana, so its first letter is not folded to a.
    EXPECT_EQ(ids(store_->sessions(DatabaseQuery().sorted("filename"))), (QStringList { "3", "2", "1", "5", "4" }));
}

// A library in nested folders, stored in this order.
TEST_F(SessionStoreTest, SearchFindsNamesInAnyFolderIgnoringCaseAndComposition)
{
    // The same word in composed and decomposed form, so matching must not depend on Unicode
    // composition.
    const QString composedEtudes = QStringLiteral("\u00C9tudes");
    const QString decomposedEtudes = QStringLiteral("E\u0301tudes op. 10.m4a");
    // A folder with no filename; search never lists it, even for the empty text.
    Session unnamed = folder("unnamed", QString());
    unnamed.setFilename(std::nullopt);
    store({
        recording("1", "Session.m4a"),
        folder("2", "Lessons"),
        recording("3", "session (2).wav", "Lessons"),
        folder("4", "Week 1", "Lessons"),
        recording("5", "Session (1).m4a", "Lessons/Week 1"),
        recording("6", "100% effort.m4a"),
        recording("7", "under_score.mp3", "Lessons"),
        folder("8", composedEtudes),
        recording("9", decomposedEtudes, composedEtudes),
        recording("10", "plain.wav", "Lessons/Week 1"),
        unnamed,
        recording("11", "Scales 2.1.aiff"),
    });

    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    // Matching ignores case and composition and finds the text anywhere in a name, in any folder,
    // with results in storing order. A percent sign and an underscore match only themselves, and
    // quotes are plain text.
    const Case cases[] = {
        { "a prefix in lower case", "sess", { "Session.m4a", "session (2).wav", "Session (1).m4a" } },
        { "an extension", "m4a", { "Session.m4a", "Session (1).m4a", "100% effort.m4a", decomposedEtudes } },
        { "a percent sign is literal", "%", { "100% effort.m4a" } },
        { "an underscore is literal", "_", { "under_score.mp3" } },
        { "a composed accent", QStringLiteral("\u00E9tu"), { composedEtudes, decomposedEtudes } },
        { "a decomposed accent in capitals", QStringLiteral("E\u0301TU"), { composedEtudes, decomposedEtudes } },
        { "a folder name", "week", { "Week 1" } },
        { "digits and spaces", "s 2", { "Scales 2.1.aiff" } },
        { "a dot", ".",
            { "Session.m4a", "session (2).wav", "Session (1).m4a", "100% effort.m4a", "under_score.mp3",
                decomposedEtudes, "plain.wav", "Scales 2.1.aiff" } },
        { "the empty text lists every named row", "",
            { "Session.m4a", "Lessons", "session (2).wav", "Week 1", "Session (1).m4a", "100% effort.m4a",
                "under_score.mp3", composedEtudes, decomposedEtudes, "plain.wav", "Scales 2.1.aiff" } },
        { "nothing matches", "zzz", {} },
        { "quotes are plain text", "' OR 1=1 --", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filenames(store_->search(c.text)), c.expected);
    }

    // A folder can match too: WEEK finds only Week 1.
    const std::vector<SessionRef> week = store_->search(QStringLiteral("WEEK"));
    ASSERT_EQ(week.size(), 1u);
    EXPECT_TRUE(week.front()->isDirectory);

    // The live form of the search follows a new recording that matches.
    DatabaseResults<Session> live = store_->searchResults(QStringLiteral("sess"));
    // searchResults is the live form of search; a matching row added through the other connection
    // appears after delivery.
    EXPECT_EQ(live.size(), 3);
    ASSERT_TRUE(other().write([](DatabaseWrite& write) { write.add(recording("12", "SESSION (3).m4a", "Lessons")); }));
    deliverNotifications();
    EXPECT_EQ(live.size(), 4);
}

TEST(SessionDisplayName, RecordingsLoseTheirExtensionAndFoldersKeepTheirWholeName)
{
    struct Case {
        const char* name;
        std::optional<QString> filename;
        QString path;
        bool isDirectory;
        QString expected;
    };
    // Recordings lose only their last extension, while folders keep their whole name. A name that
    // is only an extension stays whole, and a stored name with ../ shows only its last component.
    // The nameless top folder shows as Sessions, the last component of the path passed to
    // displayName.
    const Case cases[] = {
        { "a recording", "Lesson 3.m4a", "", false, "Lesson 3" },
        { "a recording in a folder", "Lesson 3.m4a", "Lessons/Week 1", false, "Lesson 3" },
        { "a recording with dots", "Scales 2.1.m4a", "", false, "Scales 2.1" },
        { "a hidden-looking name", ".m4a", "", false, ".m4a" },
        { "a folder with a dot", "Etudes 2.1", "", true, "Etudes 2.1" },
        { "a nested folder with a dot", "v1.2", "Lessons", true, "v1.2" },
        { "the unsaved top folder", std::nullopt, "", true, "Sessions" },
        { "an unsafe stored name", "../escape.m4a", "", false, "escape" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.setFilename(c.filename);
        session.path = c.path;
        session.isDirectory = c.isDirectory;
        EXPECT_EQ(session.displayName(QStringLiteral("/home/me/Documents/Sessions")), c.expected);
    }
}
