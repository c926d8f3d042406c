// The score-achievement counters.
#include "model/EventService.h"

#include "DatabaseTestSupport.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"

#include <cmath>

namespace {

// A settings store over private files, so parallel test programs never share them.
class EventServiceTest : public DatabaseTest {
protected:
    // The base SetUp runs first, because root_ must exist before the settings files are placed in
    // it. The Settings object is then handed to EventService, and both counters are zeroed in
    // memory and in the keychain.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        defaults = std::make_unique<UserDefaults>(root_.path() + "/defaults.json");
        keychain = std::make_unique<Keychain>(Keychain::defaultService, root_.path() + "/keychain.json");
        store = std::make_unique<Settings>(*defaults, *keychain);
        EventService::setSettingsForTesting(store.get());
        setCounters(0, 0);
    }

    // The EventService pointer is cleared before the fixture and its store are destroyed, so it
    // never points at a destroyed Settings.
    void TearDown() override
    {
        EventService::setSettingsForTesting(nullptr);
        DatabaseTest::TearDown();
    }

    // Writes each counter both to the in-memory field and to the keychain, so the two agree before
    // the service reads or raises them.
    void setCounters(int at75, int at90)
    {
        Settings& settings = *store;
        settings.hasScored75Percent = at75;
        settings.hasScored90Percent = at90;
        settings.keychain.set(SettingsKey::hasScored75Percent, QString::number(at75));
        settings.keychain.set(SettingsKey::hasScored90Percent, QString::number(at90));
    }

    // A stored session with this score (none: no statistics).
    Session storedSession(std::optional<double> score)
    {
        Session session;
        // Every call gives a new id, so sessions stored in one test never collide.
        session.id = newUniqueId<Session>();
        // One place, one session: each at a name of its own.
        session.setFilename(session.id + QStringLiteral(".m4a"));
        if (score) {
            SessionData data;
            data.id = newUniqueId<SessionData>();
            data.percentInTune = *score;
            session.data = data;
        }
        DatabaseService::shared().create(session);
        // Returns the copy read back from the database, so the notification carries the session as
        // it was stored.
        return *DatabaseService::shared().realm().object<Session>(session.id);
    }

    std::pair<QString, QString> storedCounters() const
    {
        // "-" stands for a missing key, so an absent counter is not mistaken for "0".
        return { keychain->get(SettingsKey::hasScored75Percent).value_or("-"),
            keychain->get(SettingsKey::hasScored90Percent).value_or("-") };
    }

    // The store is built from the defaults and the keychain, so those two are declared before it.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Keychain> keychain;
    std::unique_ptr<Settings> store;
};

} // namespace

TEST_F(EventServiceTest, CountersRiseAtSeventyFiveAndNinety)
{
    struct Case {
        double score;
        int expected75, expected90;
    };
    // Both thresholds include their boundary: 75.0 raises only the first counter, 90.0 raises
    // both, and 89.99 raises only the first. NaN passes neither comparison.
    const Case cases[] = {
        { 74.99, 0, 0 },
        { 75.0, 1, 0 },
        { 89.99, 1, 0 },
        { 90.0, 1, 1 },
        { 100.0, 1, 1 },
        { std::nan(""), 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // The reset before each case makes the expected values per case rather than a running
        // total.
        setCounters(0, 0);
        EventService::didCompleteSessionWithNotfication(
            { NotificationName::didCompleteSession, storedSession(c.score) });
        EXPECT_EQ(store->hasScored75Percent, c.expected75);
        EXPECT_EQ(store->hasScored90Percent, c.expected90);
        EXPECT_EQ(storedCounters(), std::make_pair(QString::number(c.expected75), QString::number(c.expected90)));
    }
}

TEST_F(EventServiceTest, StoredCountersGoOnFromTheirValues)
{
    setCounters(3, 1);
    // Goes through the notification center instead of calling the handler directly. A score of 95
    // raises both stored counters by one (3 to 4, 1 to 2). The observer is disposed before
    // checking.
    const Disposable observer = EventService::observeCompletedSessions();
    NotificationCenter::defaultCenter().post(NotificationName::didCompleteSession, storedSession(95));
    observer.dispose();
    EXPECT_EQ(storedCounters(), std::make_pair(QStringLiteral("4"), QStringLiteral("2")));
}

TEST_F(EventServiceTest, NothingCountsWithoutAScoredLiveSession)
{
    // Stored with a score of 99 and then removed, so only the copy in the notification is left.
    Session deleted = storedSession(99);
    DatabaseService::shared().realm().write([&](DatabaseWrite& write) { write.remove<Session>(deleted.id); });
    // The cases are: no payload, a payload that is not a Session, a stored session with no score
    // data, and a deleted session. None of them may raise a counter.
    const Notification cases[] = {
        { NotificationName::didCompleteSession, {} },
        { NotificationName::didCompleteSession, QStringLiteral("not a session") },
        { NotificationName::didCompleteSession, storedSession(std::nullopt) },
        { NotificationName::didCompleteSession, deleted },
    };
    for (const Notification& notification : cases)
        EventService::didCompleteSessionWithNotfication(notification);
    EXPECT_EQ(store->hasScored75Percent, 0);
    EXPECT_EQ(store->hasScored90Percent, 0);
    EXPECT_EQ(storedCounters(), std::make_pair(QStringLiteral("0"), QStringLiteral("0")));
}
