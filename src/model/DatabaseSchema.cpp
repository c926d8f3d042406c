/*
 * Maps each stored type to its table row and keeps the file's tables in shape.
 * createOrUpgradeTables makes the tables and adds the one column an older file lacks,
 * createIndexes runs at each opening, and missingColumn checks a file against the column lists
 * that tables() gathers. For each type, its columns() list, values() and make() must agree in
 * order: values() writes in that order and make() reads by position, so a new column means
 * changing all three together. Dates travel as milliseconds since the epoch, and reals go in
 * nullable columns.
 */
#include "model/DatabaseSchema.h"

#include <QDateTime>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cmath>
#include <sqlite3.h>

namespace {

using Kind = DatabaseSchema::Kind;

// An invalid date is stored as 0, the same value the column default gives; dateFrom reads 0 back
// as the epoch itself.
QVariant dateValue(const QDateTime& date)
{
    return date.isValid() ? QVariant(date.toMSecsSinceEpoch()) : QVariant(qint64(0));
}

// A NULL or non-numeric value converts through toLongLong to 0 and so also reads as the epoch.
QDateTime dateFrom(const QVariant& value) { return QDateTime::fromMSecsSinceEpoch(value.toLongLong()); }

// Reals are stored in nullable columns: SQLite turns NaN into NULL, and NULL reads back as NaN.
double realFrom(const QVariant& value) { return value.isNull() ? std::nan("") : value.toDouble(); }

// An absent text becomes a null QVariant and is written as NULL, which make() tells apart from any
// present string.
QVariant optionalText(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

bool hasColumn(SQLite::Database& db, const char* table, const char* column)
{
    SQLite::Statement info(db, std::string("PRAGMA table_info(\"") + table + "\")");
    while (info.executeStep()) {
        if (info.getColumn(1).getString() == column)
            return true;
    }
    return false;
}

} // namespace

// CREATE TABLE IF NOT EXISTS leaves an existing table's columns untouched, so each column added
// later needs its own check and ALTER, as playCount has below.
void DatabaseSchema::createOrUpgradeTables(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS Session ("
            "name TEXT NOT NULL DEFAULT '', date INTEGER NOT NULL DEFAULT 0, duration REAL, "
            "filename TEXT, path TEXT NOT NULL DEFAULT '', isDirectory INTEGER NOT NULL DEFAULT 0, "
            "data TEXT, type TEXT NOT NULL DEFAULT '', fileSize INTEGER, "
            "id TEXT NOT NULL PRIMARY KEY)");
    db.exec("CREATE TABLE IF NOT EXISTS SessionData ("
            "averageDeviation REAL, averageTimeUntilInTune REAL, percentInTune REAL, "
            "hasAnimated INTEGER NOT NULL DEFAULT 0, id TEXT NOT NULL PRIMARY KEY)");
    // A list of NoteHistory belongs to its SessionData (owner) at a position.
    db.exec("CREATE TABLE IF NOT EXISTS NoteHistory ("
            "owner TEXT NOT NULL, position INTEGER NOT NULL, note INTEGER NOT NULL DEFAULT 0, "
            "averageDeviation REAL, averageTimeUntilInTune REAL, percentInTune REAL, "
            "averageAttackDeviation REAL, averageSustainDeviation REAL, averageReleaseDeviation REAL, "
            "playCount INTEGER NOT NULL DEFAULT 0)");
    // A NoteHistory table from an older file keeps its old columns through the CREATE above; ALTER
    // gives every existing row a playCount of 0 through the default.
    if (!hasColumn(db, "NoteHistory", "playCount"))
        db.exec("ALTER TABLE NoteHistory ADD COLUMN playCount INTEGER NOT NULL DEFAULT 0");
    db.exec("CREATE INDEX IF NOT EXISTS NoteHistoryOwner ON NoteHistory (owner, position)");
    // TuningHistory has no id and is not listed in tables(), so missingColumn never checks its
    // columns.
    db.exec("CREATE TABLE IF NOT EXISTS TuningHistory ("
            "centsOffset REAL, volume REAL, date INTEGER NOT NULL DEFAULT 0, note INTEGER NOT NULL DEFAULT 0)");
    db.exec("CREATE TABLE IF NOT EXISTS PracticeTracker ("
            "id TEXT NOT NULL PRIMARY KEY, date INTEGER NOT NULL DEFAULT 0, "
            "duration INTEGER NOT NULL DEFAULT 0, goal INTEGER NOT NULL DEFAULT 1800)");
    db.exec("CREATE TABLE IF NOT EXISTS PracticeTrackerStreak ("
            "currentStreak INTEGER NOT NULL DEFAULT 0, longestStreak INTEGER NOT NULL DEFAULT 0, "
            "longestDuration INTEGER NOT NULL DEFAULT 0, averageDay7 INTEGER NOT NULL DEFAULT 0, "
            "practiceCount INTEGER NOT NULL DEFAULT 0, id TEXT NOT NULL PRIMARY KEY)");
}

void DatabaseSchema::createIndexes(SQLite::Database& db)
{
    // Each practice tick sums the last days by date. Indexes leave the schema version alone,
    // so a file of the current version gets them at its next opening.
    db.exec("CREATE INDEX IF NOT EXISTS PracticeTrackerDate ON PracticeTracker (date)");
    // The recordings scan finds a session by its place: one folder and file name, one session.
    // A file that already holds two rows at one place keeps them, under a plain index.
    try {
        // filename is nullable and SQLite treats NULLs as distinct in a unique index, so rows
        // without a file name never conflict here. Any failure other than a constraint is rethrown
        // to the caller's transaction.
        db.exec("CREATE UNIQUE INDEX IF NOT EXISTS SessionLocation ON Session (path, filename)");
    } catch (const SQLite::Exception& exception) {
        if (exception.getErrorCode() != SQLITE_CONSTRAINT)
            throw;
        // Both forms share the name SessionLocation, so IF NOT EXISTS keeps whichever was made
        // first: a file that once fell back to the plain index keeps it at later openings, even
        // after its duplicates are gone.
        db.exec("CREATE INDEX IF NOT EXISTS SessionLocation ON Session (path, filename)");
    }
    // The practice screen's note tables take the sessions of a few days.
    db.exec("CREATE INDEX IF NOT EXISTS SessionDate ON Session (date)");
}

// Only tables count; a file holding indexes or views alone reads as having none.
bool DatabaseSchema::hasAnyTable(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    query.executeStep();
    return query.getColumn(0).getInt64() > 0;
}

// Built once, on first call, through a function-local static. NoteHistory has no StoredType, so
// its list is assembled here: owner and position first, then noteHistoryColumns, ten columns in
// all.
const std::vector<std::pair<const char*, std::vector<DatabaseSchema::Column>>>& DatabaseSchema::tables()
{
    static const auto all = [] {
        std::vector<Column> noteHistory { { "owner", Kind::text }, { "position", Kind::integer } };
        for (const Column& column : noteHistoryColumns())
            noteHistory.push_back(column);
        return std::vector<std::pair<const char*, std::vector<Column>>> {
            { StoredType<Session>::table, StoredType<Session>::columns() },
            { StoredType<SessionData>::table, StoredType<SessionData>::columns() },
            { "NoteHistory", noteHistory },
            { StoredType<PracticeTracker>::table, StoredType<PracticeTracker>::columns() },
            { StoredType<PracticeTrackerStreak>::table, StoredType<PracticeTrackerStreak>::columns() },
        };
    }();
    return all;
}

std::optional<QString> DatabaseSchema::missingColumn(SQLite::Database& db)
{
    for (const auto& [table, columns] : tables()) {
        for (const Column& column : columns) {
            if (!hasColumn(db, table, column.name))
                return QStringLiteral("%1.%2").arg(QLatin1String(table), QLatin1String(column.name));
        }
    }
    return std::nullopt;
}

const std::vector<DatabaseSchema::Column>& DatabaseSchema::noteHistoryColumns()
{
    static const std::vector<Column> columns {
        { "note", Kind::integer },
        { "averageDeviation", Kind::real },
        { "averageTimeUntilInTune", Kind::real },
        { "percentInTune", Kind::real },
        { "averageAttackDeviation", Kind::real },
        { "averageSustainDeviation", Kind::real },
        { "averageReleaseDeviation", Kind::real },
        { "playCount", Kind::integer },
    };
    return columns;
}

// The order must match noteHistoryColumns. averageDeviation is widened to double so the list holds
// a double as the other reals do.
QVariantList DatabaseSchema::values(const NoteHistory& note)
{
    return { note.note, double(note.averageDeviation), note.averageTimeUntilInTune, note.percentInTune,
        note.averageAttackDeviation, note.averageSustainDeviation, note.averageReleaseDeviation, note.playCount };
}

// values must hold the eight columns in noteHistoryColumns order, without owner and position; a
// NULL real reads back as NaN, and averageDeviation is narrowed back to float.
NoteHistory DatabaseSchema::noteHistory(const QVariantList& values)
{
    NoteHistory note;
    note.note = values.at(0).toLongLong();
    note.averageDeviation = float(realFrom(values.at(1)));
    note.averageTimeUntilInTune = realFrom(values.at(2));
    note.percentInTune = realFrom(values.at(3));
    note.averageAttackDeviation = realFrom(values.at(4));
    note.averageSustainDeviation = realFrom(values.at(5));
    note.averageReleaseDeviation = realFrom(values.at(6));
    note.playCount = values.at(7).toLongLong();
    return note;
}

// This order is the order values() writes and make() reads by position, with id last; data is the
// link to the SessionData row.
const std::vector<DatabaseSchema::Column>& StoredType<Session>::columns()
{
    static const std::vector<DatabaseSchema::Column> columns {
        { "name", Kind::text },
        { "date", Kind::date },
        { "duration", Kind::real },
        { "filename", Kind::optionalText },
        { "path", Kind::text },
        { "isDirectory", Kind::boolean },
        { "data", Kind::link },
        { "type", Kind::text },
        { "fileSize", Kind::optionalInteger },
        { "id", Kind::text },
    };
    return columns;
}

// The link stores only the SessionData's id, or NULL when there is none; an absent fileSize is
// written as NULL as well.
QVariantList StoredType<Session>::values(const Session& session)
{
    return { session.name, dateValue(session.date), session.duration, optionalText(session.filename()), session.path,
        session.isDirectory, session.data ? QVariant(session.data->id) : QVariant(), session.type,
        session.fileSize ? QVariant(*session.fileSize) : QVariant(), session.id };
}

Session StoredType<Session>::make(const QVariantList& values)
{
    Session session;
    session.name = values.at(0).toString();
    session.date = dateFrom(values.at(1));
    session.duration = realFrom(values.at(2));
    // Assigned directly: the stored kind and type are kept as they are.
    const bool isDirectory = values.at(5).toBool();
    const QString type = values.at(7).toString();
    session.setFilename(values.at(3).isNull() ? std::nullopt : std::optional<QString>(values.at(3).toString()));
    session.isDirectory = isDirectory;
    session.type = type;
    session.path = values.at(4).toString();
    // A non-null link gives a SessionData holding only its id, with every other field at its
    // default.
    if (!values.at(6).isNull()) {
        session.data = SessionData {};
        session.data->id = values.at(6).toString();
    }
    // A NULL fileSize leaves the optional empty rather than reading it as 0.
    if (!values.at(8).isNull())
        session.fileSize = values.at(8).toLongLong();
    session.id = values.at(9).toString();
    session.isManaged = true;
    return session;
}

const std::vector<DatabaseSchema::Column>& StoredType<SessionData>::columns()
{
    static const std::vector<DatabaseSchema::Column> columns {
        { "averageDeviation", Kind::real },
        { "averageTimeUntilInTune", Kind::real },
        { "percentInTune", Kind::real },
        { "hasAnimated", Kind::boolean },
        { "id", Kind::text },
    };
    return columns;
}

QVariantList StoredType<SessionData>::values(const SessionData& data)
{
    return { double(data.averageDeviation), data.averageTimeUntilInTune, data.percentInTune, data.hasAnimated,
        data.id };
}

// Positions follow StoredType<SessionData>::columns(); averageDeviation is narrowed to float, and
// a NULL real reads back as NaN.
SessionData StoredType<SessionData>::make(const QVariantList& values)
{
    SessionData data;
    data.averageDeviation = float(realFrom(values.at(0)));
    data.averageTimeUntilInTune = realFrom(values.at(1));
    data.percentInTune = realFrom(values.at(2));
    data.hasAnimated = values.at(3).toBool();
    data.id = values.at(4).toString();
    data.isManaged = true;
    return data;
}

const std::vector<DatabaseSchema::Column>& StoredType<PracticeTracker>::columns()
{
    static const std::vector<DatabaseSchema::Column> columns {
        { "id", Kind::text },
        { "date", Kind::date },
        { "duration", Kind::integer },
        { "goal", Kind::integer },
    };
    return columns;
}

QVariantList StoredType<PracticeTracker>::values(const PracticeTracker& day)
{
    return { day.id, dateValue(day.date), day.duration, day.goal };
}

// Positions follow StoredType<PracticeTracker>::columns(); the date is read from milliseconds, and
// duration and goal come back as plain integers.
PracticeTracker StoredType<PracticeTracker>::make(const QVariantList& values)
{
    PracticeTracker day;
    day.id = values.at(0).toString();
    day.date = dateFrom(values.at(1));
    day.duration = values.at(2).toLongLong();
    day.goal = values.at(3).toLongLong();
    day.isManaged = true;
    return day;
}

const std::vector<DatabaseSchema::Column>& StoredType<PracticeTrackerStreak>::columns()
{
    static const std::vector<DatabaseSchema::Column> columns {
        { "currentStreak", Kind::integer },
        { "longestStreak", Kind::integer },
        { "longestDuration", Kind::integer },
        { "averageDay7", Kind::integer },
        { "practiceCount", Kind::integer },
        { "id", Kind::text },
    };
    return columns;
}

QVariantList StoredType<PracticeTrackerStreak>::values(const PracticeTrackerStreak& streak)
{
    return { streak.currentStreak, streak.longestStreak, streak.longestDuration, streak.averageDay7,
        streak.practiceCount, streak.id };
}

// Positions follow StoredType<PracticeTrackerStreak>::columns(), with the five counters first and
// id last.
PracticeTrackerStreak StoredType<PracticeTrackerStreak>::make(const QVariantList& values)
{
    PracticeTrackerStreak streak;
    streak.currentStreak = values.at(0).toLongLong();
    streak.longestStreak = values.at(1).toLongLong();
    streak.longestDuration = values.at(2).toLongLong();
    streak.averageDay7 = values.at(3).toLongLong();
    streak.practiceCount = values.at(4).toLongLong();
    streak.id = values.at(5).toString();
    streak.isManaged = true;
    return streak;
}
