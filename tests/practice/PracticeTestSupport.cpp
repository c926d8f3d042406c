/*
 * LogLines captures Qt log messages by category through a process-wide message handler while it
 * lives. PracticeDatabaseTest points Paths and the shared DatabaseService at folders inside a
 * per-test temporary directory, and it collects ErrorReporter reports into reports_. TearDown
 * restores the saved paths, drops the listener, and points the service at a folder that was never
 * created. addDay, days and streak then read and write day records and the streak record through
 * that shared database.
 */
#include "PracticeTestSupport.h"

#include "model/Database.h"
#include "model/Paths.h"
#include "platform/ErrorReporter.h"

#include <QDir>

namespace {
// qInstallMessageHandler takes a plain function, which can carry no object, so the capture target
// lives here.
QList<QPair<QString, QString>>* capturedLines = nullptr;
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A message with no category is stored under an empty category name.
    if (capturedLines)
        capturedLines->append({ QString::fromLatin1(context.category ? context.category : ""), message });
    // Only fatal messages reach the previous handler, so it can still abort. All other messages
    // are kept from it.
    if (type == QtFatalMsg && previousHandler)
        previousHandler(type, context, message);
}
} // namespace

LogLines::LogLines()
{
    capturedLines = new QList<QPair<QString, QString>>;
    previousHandler = qInstallMessageHandler(capture);
}

LogLines::~LogLines()
{
    // The old handler is restored before the list is freed, so capture() can no longer append to
    // freed memory.
    qInstallMessageHandler(previousHandler);
    delete capturedLines;
    capturedLines = nullptr;
}

QStringList LogLines::of(const char* category) const
{
    QStringList lines;
    // Category names are matched exactly. A category with no lines gives an empty list.
    for (const auto& [lineCategory, message] : *capturedLines) {
        if (lineCategory == QLatin1String(category))
            lines.append(message);
    }
    return lines;
}

QDateTime localTime(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

void PracticeDatabaseTest::SetUp()
{
    // If the temporary directory could not be made, SetUp stops before any global path is changed.
    ASSERT_TRUE(root_.isValid());
    QDir().mkpath(applicationSupport());
    QDir().mkpath(documents());
    savedDocuments_ = Paths::documents();
    savedLibrary_ = Paths::library();
    Paths::setRootsForTesting(documents(), applicationSupport());
    DatabaseService::shared().setLocations({ { applicationSupport(), documents() } });
    DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });
    ErrorReporter::setListener(
        [this](const QString& context, const QString& description) { reports_.append(context + ": " + description); });
}

void PracticeDatabaseTest::TearDown()
{
    ErrorReporter::setListener({});
    Paths::setRootsForTesting(savedDocuments_, savedLibrary_);
    // The shared service is pointed at a path under the temporary root that is never created, so
    // it no longer uses this test's database folder.
    DatabaseService::shared().setLocations(
        { { root_.path() + QStringLiteral("/gone"), root_.path() + QStringLiteral("/gone") } });
}

PracticeTracker PracticeDatabaseTest::addDay(const QDateTime& date, qint64 duration, qint64 goal)
{
    const PracticeTracker day = PracticeTracker::make(date, duration, goal);
    // EXPECT is used instead of ASSERT so that the helper can still return the day after a failed
    // write.
    EXPECT_TRUE(database().write([&](DatabaseWrite& write) { write.add(day); }));
    return day;
}

std::vector<PracticeTracker> PracticeDatabaseTest::days()
{
    // Sorting by date puts the oldest record first.
    return database().objects<PracticeTracker>(DatabaseQuery().sorted(QStringLiteral("date")));
}

PracticeTrackerStreak PracticeDatabaseTest::streak()
{
    // If no streak record is stored, the caller gets a default-constructed one.
    return database()
        .object<PracticeTrackerStreak>(QStringLiteral("practiceTrackerStreak"))
        .value_or(PracticeTrackerStreak());
}
