/*
 * Helpers for practice-screen tests built on the database fixture. SetUp sets the default locale
 * to British English, installs an analytics recorder and launches a practice service on the
 * fixture's virtual scheduler and settable wall clock. TearDown undoes these steps, but only after
 * it delivers queued work and requires that no analytics event was recorded. The add and replace
 * helpers write sessions and day records straight to the shared database. writeStreak edits the
 * streak record and then delivers the resulting notifications itself. A caller of the other
 * helpers must call deliver() before a view has to show the change.
 */
#include "PracticeScreenSupport.h"

#include "model/Database.h"

#include <QCoreApplication>

void PracticeScreenTest::SetUp()
{
    PracticeDatabaseTest::SetUp();
    // The locale is saved here so TearDown can restore it once the test has changed the default.
    savedLocale_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    analytics_ = RecordingAnalyticsProvider::install();
    // scheduler_ and wall_ are declared before service_, so they are already built when the
    // service takes them.
    service_ = std::make_unique<PracticeTrackerService>(scheduler_, wall_);
    // The service tests show that launch() stores the streak record and today's day record without
    // starting the timer.
    service_->launch();
}

void PracticeScreenTest::TearDown()
{
    // Work still queued could record analytics events, so it runs before the check below.
    deliver();
    // gtest streams the message only when the expectation fails, so front() is read only when at
    // least one event exists.
    EXPECT_TRUE(analytics_->events.empty()) << analytics_->events.front().name.toStdString();
    analytics_.reset();
    service_.reset();
    QLocale::setDefault(savedLocale_);
    PracticeDatabaseTest::TearDown();
}

void PracticeScreenTest::addSession(const QDateTime& date, const std::vector<std::pair<qint64, float>>& notes)
{
    // The counter belongs to the fixture, so the first call makes "session-1" with data id
    // "data-session-1" and the name set to the id.
    const QString id = QStringLiteral("session-%1").arg(++sessionCount_);
    Session session;
    session.id = id;
    session.name = id;
    session.date = date;
    SessionData data;
    data.id = QStringLiteral("data-") + id;
    for (const auto& [note, deviation] : notes) {
        NoteHistory entry;
        entry.note = note;
        entry.averageDeviation = deviation;
        data.noteHistory.push_back(entry);
    }
    session.data = data;
    // In a void helper, a failing ASSERT returns only from this helper. The test is marked failed
    // but goes on.
    ASSERT_TRUE(database().write([&](DatabaseWrite& write) { write.add(session); }));
}

// The folder is flagged as a directory, and the recording is given no SessionData. Both are dated
// at the wall clock's present time.
void PracticeScreenTest::addSessionsWithoutStatistics()
{
    Session folder;
    folder.id = QStringLiteral("folder");
    folder.name = QStringLiteral("Folder");
    folder.isDirectory = true;
    folder.date = wall_.now();
    Session recording;
    recording.id = QStringLiteral("plain");
    recording.name = QStringLiteral("Plain");
    recording.date = wall_.now();
    ASSERT_TRUE(database().write([&](DatabaseWrite& write) {
        write.add(folder);
        write.add(recording);
    }));
}

void PracticeScreenTest::replaceDays(const std::vector<PracticeTracker>& days)
{
    // Everything stored is read first so that the one write below can remove it and add the new
    // days together. An empty list just clears the table.
    const std::vector<PracticeTracker> stored = database().objects<PracticeTracker>();
    ASSERT_TRUE(database().write([&](DatabaseWrite& write) {
        write.remove(stored);
        for (const PracticeTracker& day : days)
            write.add(day);
    }));
}

void PracticeScreenTest::writeStreak(const std::function<void(PracticeTrackerStreak&)>& change)
{
    // If no record is stored yet, streak() returns a default-constructed record.
    PracticeTrackerStreak record = streak();
    change(record);
    ASSERT_TRUE(database().write([&](DatabaseWrite& write) { write.update(record); }));
    deliver();
}

void PracticeScreenTest::deliver()
{
    // An event handled in one round can queue more work, so three rounds also run work queued two
    // levels deep.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
