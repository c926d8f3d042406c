#include "model/DatabaseRecovery.h"

#include "model/Database.h"
#include "model/DatabaseSchema.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr char sqliteMagic[] = "SQLite format 3"; // with its closing NUL: the file's first 16 bytes

std::string quotedName(const char* name) { return std::string("\"") + name + "\""; }

QSet<QString> columnsOf(SQLite::Database& source, const char* table)
{
    QSet<QString> names;
    SQLite::Statement info(source, "PRAGMA table_info(" + quotedName(table) + ")");
    while (info.executeStep())
        names.insert(QString::fromStdString(info.getColumn(1).getString()));
    return names;
}

void bindColumn(SQLite::Statement& insert, int index, const SQLite::Column& value)
{
    switch (value.getType()) {
    case SQLITE_INTEGER:
        insert.bind(index, static_cast<int64_t>(value.getInt64()));
        break;
    case SQLITE_FLOAT:
        insert.bind(index, value.getDouble());
        break;
    case SQLITE_TEXT:
        insert.bind(index, std::string(value.getText(), size_t(value.getBytes())));
        break;
    case SQLITE_BLOB:
        insert.bind(index, value.getBlob(), value.getBytes());
        break;
    default:
        insert.bind(index);
        break;
    }
}

// The first readable rowid at or after `from`, none when there is none; throws when the
// pages on the way cannot be read.
std::optional<int64_t> firstRowidFrom(SQLite::Database& source, const char* table, int64_t from)
{
    SQLite::Statement seek(
        source, "SELECT rowid FROM " + quotedName(table) + " WHERE rowid >= ? ORDER BY rowid LIMIT 1");
    seek.bind(1, static_cast<int64_t>(from));
    if (!seek.executeStep())
        return std::nullopt;
    return seek.getColumn(0).getInt64();
}

// After a failure past `last`, the next rowid that can be read, found by probing further
// and further ahead and then back again, so that only the rows of unreadable pages are lost.
std::optional<int64_t> nextReadableRowid(SQLite::Database& source, const char* table, int64_t last)
{
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    int64_t failed = last; // every rowid up to here is behind us or unreadable
    int64_t step = 1;
    for (;;) {
        const int64_t probe = failed > highest - step ? highest : failed + step;
        try {
            std::optional<int64_t> found = firstRowidFrom(source, table, probe);
            // Look back between the last failure and this probe for rows that were skipped.
            int64_t low = failed, high = probe;
            while (high - low > 1) {
                const int64_t middle = low + (high - low) / 2;
                try {
                    const std::optional<int64_t> earlier = firstRowidFrom(source, table, middle);
                    if (earlier && (!found || *earlier < *found))
                        found = earlier;
                    high = middle;
                } catch (const SQLite::Exception&) {
                    low = middle;
                }
            }
            return found;
        } catch (const SQLite::Exception&) {
            if (probe == highest)
                return std::nullopt;
            failed = probe;
            step = step > highest / 2 ? highest : step * 2;
        }
    }
}

// Whether a row read from the damaged file can be one of ours. A page that was overwritten,
// or lies past a cut-off end, reads as rows of zeros and NULLs: no rowid of ours is below 1,
// no key of ours is empty, and no text of ours holds a NUL. `key` is the position of the
// row's key in the statement (0: none).
bool looksWhole(SQLite::Statement& row, int columns, int key)
{
    if (row.getColumn(0).getInt64() < 1)
        return false;
    for (int i = 1; i <= columns; ++i) {
        const SQLite::Column value = row.getColumn(i);
        if (value.getType() == SQLITE_TEXT && std::memchr(value.getText(), 0, size_t(value.getBytes())))
            return false;
    }
    if (key > 0) {
        const SQLite::Column value = row.getColumn(key);
        if (value.getType() != SQLITE_TEXT || value.getBytes() == 0)
            return false;
    }
    return true;
}

// Writing into the new database failed: the salvage ends, whatever is left to read.
struct TargetWriteFailure {
    DatabaseError error;
};

qint64 salvageTable(SQLite::Database& source, SQLite::Database& target, const char* table,
    const std::vector<DatabaseSchema::Column>& columns)
{
    std::vector<const char*> common;
    try {
        const QSet<QString> present = columnsOf(source, table);
        for (const DatabaseSchema::Column& column : columns) {
            if (present.contains(QLatin1String(column.name)))
                common.push_back(column.name);
        }
    } catch (const SQLite::Exception&) {
        return 0;
    }
    if (common.empty())
        return 0;
    // The row's key: what other rows point at, and what tells a row of ours from debris.
    int key = 0;
    for (int i = 0; i < int(common.size()) && key == 0; ++i) {
        if (std::strcmp(common[size_t(i)], "id") == 0 || std::strcmp(common[size_t(i)], "owner") == 0)
            key = i + 1;
    }
    std::string list, places;
    for (const char* name : common) {
        list += (list.empty() ? "" : ", ") + quotedName(name);
        places += places.empty() ? "?" : ", ?";
    }
    SQLite::Statement insert(
        target, "INSERT OR IGNORE INTO " + quotedName(table) + " (" + list + ") VALUES (" + places + ")");
    const std::string select
        = "SELECT rowid, " + list + " FROM " + quotedName(table) + " WHERE rowid >= ? ORDER BY rowid";

    qint64 copied = 0;
    std::optional<int64_t> from = std::numeric_limits<int64_t>::min();
    while (from) {
        // The furthest rowid read, or the start when a failure came before any row.
        int64_t last = *from;
        bool failed = false;
        try {
            SQLite::Statement rows(source, select);
            rows.bind(1, static_cast<int64_t>(*from));
            while (rows.executeStep()) {
                last = std::max(last, rows.getColumn(0).getInt64());
                if (!looksWhole(rows, int(common.size()), key))
                    continue;
                try {
                    for (int i = 0; i < int(common.size()); ++i)
                        bindColumn(insert, i + 1, rows.getColumn(i + 1));
                    copied += insert.exec();
                    insert.reset();
                    insert.clearBindings();
                } catch (const SQLite::Exception& exception) {
                    throw TargetWriteFailure { Database::failureOf(exception, target) };
                }
            }
        } catch (const SQLite::Exception&) {
            failed = true;
        }
        if (!failed || last == std::numeric_limits<int64_t>::max())
            break;
        from = nextReadableRowid(source, table, last);
    }
    return copied;
}

qint64 countOf(SQLite::Database& target, const char* sql) { return target.execAndGet(sql).getInt64(); }

// A count that reads as none when its table cannot be read.
qint64 countOrNone(SQLite::Database& database, const char* sql)
{
    try {
        return countOf(database, sql);
    } catch (const SQLite::Exception&) {
        return 0;
    }
}

DatabaseRecovery::Counts countsOf(SQLite::Database& database)
{
    DatabaseRecovery::Counts counts;
    counts.sessions = countOrNone(database, "SELECT count(*) FROM \"Session\" WHERE \"isDirectory\" = 0");
    counts.scoredSessions
        = countOrNone(database, "SELECT count(*) FROM \"Session\" WHERE \"isDirectory\" = 0 AND \"data\" IS NOT NULL");
    counts.practiceDays = countOrNone(database, "SELECT count(*) FROM \"PracticeTracker\"");
    return counts;
}

bool copyFile(const QString& from, const QString& to, QString* why)
{
    QFile source(from);
    QFile target(to);
    if (!FileSystem::openRegularFile(source)) {
        *why = source.errorString();
        return false;
    }
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *why = target.errorString();
        return false;
    }
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(piece.data(), piece.size());
        if (read < 0) {
            *why = source.errorString();
            return false;
        }
        // A short write is no error yet (the disk filled up on the way, say): writing the rest
        // is what fails, with the system's own reason.
        for (qint64 written = 0; written < read;) {
            const qint64 more = target.write(piece.constData() + written, read - written);
            if (more <= 0) {
                *why = target.errorString();
                return false;
            }
            written += more;
        }
        if (read == 0)
            break;
    }
    target.close();
    if (target.error() != QFileDevice::NoError) {
        *why = target.errorString();
        return false;
    }
    return true;
}

// The damaged file and its log, copied where they can be read (and mended) freely.
struct WorkingCopy {
    std::unique_ptr<QTemporaryDir> folder;
    QString file;
    QString shortfall; // where no copy could be made, and why
};

WorkingCopy makeWorkingCopy(const QString& damagedFile, const QStringList& places)
{
    QStringList failures;
    const QString wal = damagedFile + QStringLiteral("-wal");
    for (const QString& place : places) {
        auto folder = std::make_unique<QTemporaryDir>(place + QStringLiteral("/veltoro-recovery-XXXXXX"));
        QString why;
        if (!folder->isValid()) {
            why = folder->errorString();
        } else {
            const QString copy = folder->filePath(QStringLiteral("damaged.db"));
            if (copyFile(damagedFile, copy, &why)
                && (!FileSystem::isRegularFile(wal) || copyFile(wal, copy + QStringLiteral("-wal"), &why)))
                return { std::move(folder), copy, {} };
        }
        failures << QStringLiteral("in “%1”: %2").arg(place, why);
        qCWarning(lcDatabase).noquote()
            << QStringLiteral("No working copy of “%1” could be made %2").arg(damagedFile, failures.constLast());
    }
    return { nullptr, {},
        QStringLiteral("no working copy of it could be made (%1)").arg(failures.join(QStringLiteral("; "))) };
}

// Opens the copy; a copy whose magic text was overwritten gets it back once.
std::unique_ptr<SQLite::Database> openCopy(const QString& path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            auto source = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
            // A table whose first page lies past a cut-off end makes SQLite refuse the whole
            // schema, and every other table with it; this private copy is only read, so its
            // schema checks are relaxed to read what is left.
            source->exec("PRAGMA writable_schema = ON");
            source->execAndGet("SELECT count(*) FROM sqlite_master");
            return source;
        } catch (const SQLite::Exception& exception) {
            if ((exception.getErrorCode() & 0xff) != SQLITE_NOTADB || attempt > 0)
                return nullptr;
        }
        QFile copy(path);
        if (!copy.open(QIODevice::ReadWrite) || copy.write(sqliteMagic, sizeof sqliteMagic) != sizeof sqliteMagic)
            return nullptr;
    }
    return nullptr;
}

} // namespace

DatabaseRecovery::Outcome DatabaseRecovery::salvage(
    const QString& damagedFile, Database& target, const QStringList& scratchFolders)
{
    Outcome outcome;
    if (!FileSystem::isRegularFile(damagedFile))
        return outcome;
    const WorkingCopy copy = makeWorkingCopy(damagedFile, scratchFolders);
    if (!copy.folder) {
        outcome.shortfall = copy.shortfall;
        return outcome;
    }

    std::unique_ptr<SQLite::Database> source = openCopy(copy.file);
    if (!source)
        return outcome;
    SQLite::Database& into = target.connection();
    Counts& counts = outcome.counts;
    try {
        SQLite::Transaction transaction(into);
        for (const auto& [table, columns] : DatabaseSchema::tables())
            counts.rows += salvageTable(*source, into, table, columns);
        // What lost its other half is no use alone.
        into.exec("UPDATE \"Session\" SET \"data\" = NULL WHERE \"data\" IS NOT NULL "
                  "AND \"data\" NOT IN (SELECT \"id\" FROM \"SessionData\")");
        into.exec("DELETE FROM \"SessionData\" WHERE \"id\" NOT IN "
                  "(SELECT \"data\" FROM \"Session\" WHERE \"data\" IS NOT NULL)");
        into.exec("DELETE FROM \"NoteHistory\" WHERE \"owner\" NOT IN (SELECT \"id\" FROM \"SessionData\")");
        transaction.commit();
        const qint64 rows = counts.rows;
        counts = countsOf(into);
        counts.rows = rows;
    } catch (const TargetWriteFailure& failure) {
        outcome.failure = failure.error;
    } catch (const SQLite::Exception& exception) {
        outcome.failure = Database::failureOf(exception, into);
    }
    if (outcome.failure) {
        qCWarning(lcDatabase).noquote() << "Recovering rows failed:" << outcome.failure.description();
        outcome.counts = Counts {};
    }
    return outcome;
}

DatabaseRecovery::Counts DatabaseRecovery::count(const QString& file)
{
    if (!FileSystem::isRegularFile(file))
        return {};
    try {
        SQLite::Database database(Database::readAsItIs(file), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
        return countsOf(database);
    } catch (const SQLite::Exception&) {
        return {};
    }
}

DatabaseRecovery::Counts DatabaseRecovery::count(Database& database) { return countsOf(database.connection()); }
