/*
 * Observing one field of a stored streak record gives its current value at once, then a value each
 * time that field really changes, and an empty value when the record is deleted; after that the
 * subscription receives nothing. The fixture writes through the main thread's database and then
 * pumps the event loop, so notifications queued by a write reach the subscriber before the test
 * compares the recorded values.
 */
#include "DatabaseTestSupport.h"
#include "model/Database.h"

#include <QCoreApplication>

namespace {

class DatabasePropertyObservationTest : public DatabaseTest {
protected:
    Database& database() { return service().realm(); }

    // Pumps the event loop several times so that notifications queued by a write are handed to
    // subscribers before the caller checks them.
    static void deliver()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Reads the stored record under the fixture's key, applies the change to that copy and writes
    // it back as an update. The record must already be stored, because the optional is
    // dereferenced without a check.
    void write(const std::function<void(PracticeTrackerStreak&)>& change)
    {
        PracticeTrackerStreak record = *database().object<PracticeTrackerStreak>(key_);
        change(record);
        ASSERT_TRUE(database().write([&](DatabaseWrite& w) { w.update(record); }));
        deliver();
    }

    // Every delivered value is appended to the caller's vector, including the empty value that
    // marks the end. The vector is captured by reference, so it must outlive the returned
    // Disposable.
    Disposable observeCount(std::vector<std::optional<qint64>>& seen)
    {
        return database()
            .observeProperty<PracticeTrackerStreak>(key_, &PracticeTrackerStreak::practiceCount)
            .subscribe([&seen](const std::optional<qint64>& value) { seen.push_back(value); });
    }

    // Stores a new record under the fixture's key with a count of 1, so an observer that
    // subscribes next sees 1 first.
    void storeRecord()
    {
        PracticeTrackerStreak record;
        record.id = key_;
        record.practiceCount = 1;
        ASSERT_TRUE(database().write([&](DatabaseWrite& w) { w.add(record); }));
    }

    const QString key_ = QStringLiteral("practiceTrackerStreak");
};

TEST_F(DatabasePropertyObservationTest, GivesTheValueAtOnceThenEachChangeAndEndsAtDeletion)
{
    storeRecord();
    std::vector<std::optional<qint64>> seen;
    const Disposable subscription = observeCount(seen);
    EXPECT_EQ(seen, (std::vector<std::optional<qint64>> { 1 }));

    // The values traced: 1 on subscribing, 2 here, nothing for the streak change, nothing for
    // writing 2 again, then 3, which gives {1, 2, 3}.
    write([](PracticeTrackerStreak& r) { r.practiceCount = 2; });
    // Another field changes: the observed one did not.
    write([](PracticeTrackerStreak& r) { r.currentStreak = 7; });
    write([](PracticeTrackerStreak& r) { r.practiceCount = 2; });
    write([](PracticeTrackerStreak& r) { r.practiceCount = 3; });
    EXPECT_EQ(seen, (std::vector<std::optional<qint64>> { 1, 2, 3 }));

    ASSERT_TRUE(database().write([&](DatabaseWrite& w) { w.remove<PracticeTrackerStreak>(key_); }));
    deliver();
    EXPECT_EQ(seen, (std::vector<std::optional<qint64>> { 1, 2, 3, std::nullopt }));

    // Nothing follows the end, not even a record stored again under the key.
    storeRecord();
    write([](PracticeTrackerStreak& r) { r.practiceCount = 5; });
    // Still four entries. The empty value closed the observation, so the new record and its count
    // of 5 go unheard.
    EXPECT_EQ(seen.size(), 4u);
    subscription.dispose();
}

TEST_F(DatabasePropertyObservationTest, MissingObjectEndsAtOnceAndDisposingStopsTheValues)
{
    std::vector<std::optional<qint64>> missing;
    // The returned Disposable is dropped at once. Observing a key that has no record still reports
    // the empty value synchronously.
    observeCount(missing);
    EXPECT_EQ(missing, (std::vector<std::optional<qint64>> { std::nullopt }));

    storeRecord();
    std::vector<std::optional<qint64>> seen;
    const Disposable subscription = observeCount(seen);
    // Disposed right after the first value arrives, so neither the change to 9 nor the deletion
    // reaches seen.
    subscription.dispose();
    write([](PracticeTrackerStreak& r) { r.practiceCount = 9; });
    ASSERT_TRUE(database().write([&](DatabaseWrite& w) { w.remove<PracticeTrackerStreak>(key_); }));
    deliver();
    EXPECT_EQ(seen, (std::vector<std::optional<qint64>> { 1 }));
}

} // namespace
