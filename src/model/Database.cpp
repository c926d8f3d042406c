/*
 * Keeps sessions, their statistics, per-note history and practice days in one SQLite file. open
 * chooses between a writable connection and an immutable read, then checks and upgrades the schema
 * in one locked transaction. Reads compile a DatabaseQuery into SQL through SqlQuery and reuse
 * prepared statements cached by their SQL text. Sessions get their SessionData and note history
 * attached in chunks. Writes go through write, which runs a body inside BEGIN IMMEDIATE while
 * DatabaseWrite collects its changes, and posts them to DatabaseNotifier only after a successful
 * commit.
 */
#include "model/Database.h"

#include "model/DatabaseNotifier.h"
#include "model/DatabaseSchema.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <set>
#include <sqlite3.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDatabase, "veltoro.database")

namespace {

using Kind = DatabaseSchema::Kind;
using Column = DatabaseSchema::Column;

// Key lists for IN (...) are split into groups of at most this many placeholders, so 1200 keys
// take three statements: 500, 500 and 200.
constexpr int chunkSize = 500;

DatabaseError errorFrom(const SQLite::Exception& exception, sqlite3* handle = nullptr)
{
    DatabaseError error;
    // The extended code is kept whole. The switch uses its low byte, which is SQLite's primary
    // code: an extended I/O write error masks down to SQLITE_IOERR.
    error.code = exception.getExtendedErrorCode();
    // What the operating system said last: a disk I/O error may be a full disk.
    const int systemError = handle ? sqlite3_system_errno(handle) : 0;
    switch (error.code & 0xff) {
    // A file that is not a database, for instance an encrypted one, is classed as a file access
    // problem, not as damage.
    case SQLITE_NOTADB:
        error.kind = DatabaseError::Kind::fileAccess;
        break;
    case SQLITE_CORRUPT:
        error.kind = DatabaseError::Kind::damaged;
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        error.kind = DatabaseError::Kind::locked;
        break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        error.kind = DatabaseError::Kind::unwritable;
        break;
    case SQLITE_FULL:
        error.kind = DatabaseError::Kind::noSpace;
        break;
    // An I/O error counts as a full disk only when the system error is ENOSPC or EDQUOT. With no
    // handle, systemError is 0 and the error stays ioError.
    case SQLITE_IOERR:
        error.kind = systemError == ENOSPC || systemError == EDQUOT ? DatabaseError::Kind::noSpace
                                                                    : DatabaseError::Kind::ioError;
        break;
    default:
        error.kind = DatabaseError::Kind::other;
        break;
    }
    error.message = QString::fromUtf8(exception.what());
    // The operating system's text is appended only to I/O errors, after ": ", so a full disk reads
    // as SQLite's message followed by strerror's.
    if (systemError != 0 && (error.code & 0xff) == SQLITE_IOERR)
        error.message += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(systemError));
    return error;
}

DatabaseError newerVersionError(int schemaVersion, int storedVersion)
{
    // Code 0 marks an error that did not come from SQLite itself.
    return DatabaseError { DatabaseError::Kind::newerVersion, 0,
        QStringLiteral("Provided schema version %1 is less than last set version %2.")
            .arg(schemaVersion)
            .arg(storedVersion) };
}

DatabaseError otherError(const QString& message) { return DatabaseError { DatabaseError::Kind::other, 0, message }; }

// Case folding for "contains, ignoring case" over all of Unicode, not only ASCII;
// normalised to NFC as well, so a name stored decomposed ("E" + U+0301) matches the
// composed letter a keyboard types.
void foldFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // SQL NULL in gives NULL out, so instr over a NULL column yields NULL and that row does not
    // match.
    const unsigned char* text = sqlite3_value_text(arguments[0]);
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray folded = QString::fromUtf8(reinterpret_cast<const char*>(text))
                                  .toCaseFolded()
                                  .normalized(QString::NormalizationForm_C)
                                  .toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because folded is destroyed
    // when this function returns.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// Sums the stored single-precision deviations in single precision. A NULL adds nothing
// (it reads as 0), though it counts as an entry.
void floatSumStep(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // SQLite zeroes this block on its first request for each group, so the sum starts at 0. If the
    // allocation fails, the value is skipped.
    auto* sum = static_cast<float*>(sqlite3_aggregate_context(context, sizeof(float)));
    if (sum && sqlite3_value_type(arguments[0]) != SQLITE_NULL)
        *sum += float(sqlite3_value_double(arguments[0]));
}

void floatSumFinal(sqlite3_context* context)
{
    // Asking with size 0 allocates nothing: a group that never stepped gets null here and the
    // result 0.0.
    const auto* sum = static_cast<float*>(sqlite3_aggregate_context(context, 0));
    sqlite3_result_double(context, sum ? double(*sum) : 0.0);
}

void bindValue(SQLite::Statement& statement, int index, const QVariant& value)
{
    // An invalid or null variant binds SQL NULL, whatever type it claims.
    if (!value.isValid() || value.isNull()) {
        statement.bind(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        // Booleans are stored as the integers 0 and 1.
        statement.bind(index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer kind is bound as a 64-bit integer.
        statement.bind(index, static_cast<int64_t>(value.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        statement.bind(index, value.toDouble());
        break;
    case QMetaType::QDateTime:
        // Dates are stored as milliseconds since the epoch. noteSums binds its date bounds the
        // same way, so the comparisons line up.
        statement.bind(index, static_cast<int64_t>(value.toDateTime().toMSecsSinceEpoch()));
        break;
    default:
        // Anything else, strings included, binds as its string form encoded in UTF-8.
        statement.bind(index, value.toString().toStdString());
        break;
    }
}

QVariant readValue(const SQLite::Column& column, Kind kind)
{
    // NULL reads as an invalid QVariant whatever the column's kind, which sameValue and the
    // optional fields rely on.
    if (column.isNull())
        return {};
    switch (kind) {
    case Kind::text:
    case Kind::optionalText:
    case Kind::link:
        return QString::fromUtf8(column.getText());
    case Kind::real:
        return column.getDouble();
    case Kind::integer:
    case Kind::optionalInteger:
    case Kind::boolean:
    case Kind::date:
        // Booleans and dates come back as raw qint64 values, not as bool or QDateTime.
        return qint64(column.getInt64());
    }
    return {};
}

template <class T> QVariantList readRow(SQLite::Statement& statement)
{
    // Values come out in the order of StoredType<T>::columns(). columnList<T> builds the SELECT in
    // that same order, so index i matches column i.
    const auto& columns = StoredType<T>::columns();
    QVariantList values;
    values.reserve(qsizetype(columns.size()));
    for (int i = 0; i < int(columns.size()); ++i)
        values.append(readValue(statement.getColumn(i), columns[size_t(i)].kind));
    return values;
}

// Double quotes make the name an SQL identifier. Every name quoted here comes from the schema's
// table and column lists.
std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

template <class T> std::string columnList(const char* alias)
{
    std::string list;
    for (const Column& column : StoredType<T>::columns()) {
        if (!list.empty())
            list += ", ";
        // With alias "t", a column becomes t."name", which keeps it apart from the same name in
        // the joined d table.
        if (alias)
            list += std::string(alias) + ".";
        list += quoted(column.name);
    }
    return list;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // Two nulls are the same, and a null never equals a value.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Doubles compare by number, and two NaNs count as the same, so an unchanged NaN is not
    // written again by update.
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // Everything else uses QVariant's own equality.
    return a == b;
}

// Turns a query into SQL over the type's own columns (and, for Session, the
// columns of its SessionData under "data."). Unknown names are refused.
template <class T> struct SqlQuery {
    // The WHERE clause with a leading space, or empty when the query has no groups.
    std::string where;
    std::string orderBy;
    // Set once a "data." path resolves; from() then adds the join to SessionData.
    bool joinsData = false;
    // The values for the ? placeholders, in the order the placeholders appear in where.
    std::vector<QVariant> arguments;
    // Non-empty when a name did not resolve. The other fields are then left half built and must
    // not be used.
    QString error;

    // The type's own columns are matched first, as t."name". Only for Session is "data.X" tried
    // next: when X is a SessionData column, the result is d."X" and the join flag is set.
    static std::optional<std::string> resolve(const QString& keyPath, bool& joinsData)
    {
        for (const Column& column : StoredType<T>::columns()) {
            if (keyPath == QLatin1String(column.name))
                return std::string("t.") + quoted(column.name);
        }
        if constexpr (std::is_same_v<T, Session>) {
            if (keyPath.startsWith(QLatin1String("data."))) {
                // Drops the five characters of "data." to get the SessionData column name.
                const QString field = keyPath.mid(5);
                for (const Column& column : StoredType<SessionData>::columns()) {
                    if (field == QLatin1String(column.name)) {
                        joinsData = true;
                        return std::string("d.") + quoted(column.name);
                    }
                }
            }
        }
        return std::nullopt;
    }

    explicit SqlQuery(const DatabaseQuery& query)
    {
        using Comparison = DatabaseQuery::Comparison;
        // Each group becomes a parenthesised OR of its conditions, and the groups are joined with
        // AND. Groups {a, b} and {c} give " WHERE (a OR b) AND (c)".
        std::vector<std::string> groups;
        for (const auto& group : query.groups()) {
            std::vector<std::string> terms;
            for (const DatabaseQuery::Condition& condition : group) {
                const auto expression = resolve(condition.keyPath, joinsData);
                if (!expression) {
                    error = QStringLiteral("unknown field \"%1\" of %2")
                                .arg(condition.keyPath, QLatin1String(StoredType<T>::table));
                    return;
                }
                const std::string& e = *expression;
                const bool nullValue = !condition.value.isValid() || condition.value.isNull();
                switch (condition.comparison) {
                case Comparison::equal:
                    // equal with a null value becomes IS NULL and takes no placeholder; with a
                    // value it is a plain = ?.
                    terms.push_back(nullValue ? e + " IS NULL" : e + " = ?");
                    break;
                case Comparison::notEqual:
                    // IS NOT ? rather than != ? makes a NULL column count as different from a
                    // value, so it matches.
                    terms.push_back(nullValue ? e + " IS NOT NULL" : e + " IS NOT ?");
                    break;
                case Comparison::less:
                    terms.push_back(e + " < ?");
                    break;
                case Comparison::lessOrEqual:
                    terms.push_back(e + " <= ?");
                    break;
                case Comparison::greater:
                    terms.push_back(e + " > ?");
                    break;
                case Comparison::greaterOrEqual:
                    terms.push_back(e + " >= ?");
                    break;
                case Comparison::beginsWith:
                    // instr(...) = 1 is a prefix test that treats % and _ as ordinary characters,
                    // unlike LIKE.
                    terms.push_back("instr(" + e + ", ?) = 1");
                    break;
                case Comparison::containsIgnoringCase:
                    // Both sides pass through veltoro_fold, so the match ignores case and whether
                    // letters are stored composed or decomposed.
                    terms.push_back("instr(veltoro_fold(" + e + "), veltoro_fold(?)) > 0");
                    break;
                case Comparison::isNull:
                    terms.push_back(e + " IS NULL");
                    break;
                case Comparison::isNotNull:
                    terms.push_back(e + " IS NOT NULL");
                    break;
                }
                // A value is pushed for exactly those terms that contain a ?, which keeps
                // arguments aligned with the placeholders.
                const bool takesValue = condition.comparison != Comparison::isNull
                    && condition.comparison != Comparison::isNotNull
                    && !(nullValue
                        && (condition.comparison == Comparison::equal || condition.comparison == Comparison::notEqual));
                if (takesValue)
                    arguments.push_back(condition.value);
            }
            std::string joined;
            for (const std::string& term : terms)
                joined += (joined.empty() ? "" : " OR ") + term;
            groups.push_back("(" + joined + ")");
        }
        for (const std::string& group : groups)
            where += (where.empty() ? " WHERE " : " AND ") + group;
        for (const DatabaseQuery::SortKey& key : query.sortKeys()) {
            const auto expression = resolve(key.keyPath, joinsData);
            if (!expression) {
                error = QStringLiteral("unknown sort key \"%1\" of %2")
                            .arg(key.keyPath, QLatin1String(StoredType<T>::table));
                return;
            }
            const char* direction = key.ascending ? " ASC" : " DESC";
            orderBy += orderBy.empty() ? " ORDER BY " : ", ";
            // A filename sorts by its folded form first and then by its raw text, so "b" and "B"
            // sit together and the raw order breaks the tie.
            if (key.keyPath == QLatin1String("filename"))
                orderBy += "veltoro_fold(" + *expression + ")" + direction + ", ";
            orderBy += *expression + direction;
        }
        // Ties, and fetches without a sort, keep the order in which rows were stored.
        orderBy += orderBy.empty() ? " ORDER BY t.rowid" : ", t.rowid";
    }

    std::string from() const
    {
        // The main table is always aliased t, which the t."name" expressions from resolve need.
        std::string text = std::string(" FROM ") + quoted(StoredType<T>::table) + " t";
        // A LEFT JOIN keeps sessions without data; their d columns read as NULL, so a condition on
        // them only matches through IS NULL.
        if (joinsData)
            text += " LEFT JOIN \"SessionData\" d ON d.\"id\" = t.\"data\"";
        return text;
    }

    void bind(SQLite::Statement& statement) const
    {
        // SQLite numbers placeholders from 1, so argument i binds to i + 1.
        for (size_t i = 0; i < arguments.size(); ++i)
            bindValue(statement, int(i) + 1, arguments[i]);
    }
};

template <class T> std::vector<QString> keysOf(const std::vector<T>& objects)
{
    // Primary keys come back in the same order as objects.
    std::vector<QString> keys;
    keys.reserve(objects.size());
    for (const T& object : objects)
        keys.push_back(StoredType<T>::key(object));
    return keys;
}

std::string placeholders(size_t count)
{
    // placeholders(3) gives "?,?,?", and 0 gives an empty string.
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += i ? ",?" : "?";
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Opening

Database::Database(QString filePath, std::unique_ptr<SQLite::Database> connection)
    : filePath_(std::move(filePath))
    , connection_(std::move(connection))
{
    // veltoro_fold is already registered on this connection by open; the single-precision sum used
    // by noteSums is added here.
    sqlite3_create_function_v2(connection_->getHandle(), "veltoro_float_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
        nullptr, nullptr, floatSumStep, floatSumFinal, nullptr);
}

Database::~Database()
{
    // Statements must be finalised before the connection closes.
    statements_.clear();
}

// Returns null and fills *error, when error is given, if the file cannot be opened, holds a newer
// schema, or cannot be brought up to date.
std::unique_ptr<Database> Database::open(
    const QString& file, int schemaVersion, const MigrationCallback& migration, DatabaseError* error)
{
    std::unique_ptr<SQLite::Database> connection;
    // A file that cannot be written is read as it is when it alone holds everything. Its log,
    // when it holds pages, must be read with it: SQLite then makes an index beside it, which
    // the next run that may write the file rebuilds (DatabaseService).
    const bool asItIs = QFileInfo(file).isFile() && !mayWrite(file) && !logHoldsPages(file);
    try {
        // The immutable URI is opened read-only, with no lock or log, so nothing beside the file
        // is created.
        if (asItIs)
            connection = std::make_unique<SQLite::Database>(
                readAsItIs(file), SQLite::OPEN_READONLY | SQLite::OPEN_URI, defaultBusyTimeoutMs);
        else
            connection = std::make_unique<SQLite::Database>(
                file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, defaultBusyTimeoutMs);
        // Reading the header here is what tells an encrypted file from a database;
        // a file of a newer schema is refused before anything in it changes.
        const int storedVersion = connection->execAndGet("PRAGMA user_version").getInt();
        // For example, storedVersion 5 with schemaVersion 4 is refused here with newerVersion.
        if (storedVersion > schemaVersion) {
            if (error)
                *error = newerVersionError(schemaVersion, storedVersion);
            return nullptr;
        }
        connection->exec("PRAGMA journal_mode = WAL");
        connection->exec("PRAGMA synchronous = NORMAL");
        sqlite3_create_function_v2(connection->getHandle(), "veltoro_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
            nullptr, foldFunction, nullptr, nullptr, nullptr);

        // One transaction that holds the write lock, so two threads never both migrate.
        connection->exec("BEGIN IMMEDIATE");
        try {
            // The version is read again under the write lock, because another connection may have
            // migrated the file between the first read and BEGIN IMMEDIATE.
            const int version = connection->execAndGet("PRAGMA user_version").getInt();
            // A file with no tables, such as a new one, gets the current tables and version with
            // no migration call.
            if (!DatabaseSchema::hasAnyTable(*connection)) {
                DatabaseSchema::createOrUpgradeTables(*connection);
                connection->exec("PRAGMA user_version = " + std::to_string(schemaVersion));
            } else if (version < schemaVersion) {
                DatabaseSchema::createOrUpgradeTables(*connection);
                if (migration)
                    migration(*connection, version);
                connection->exec("PRAGMA user_version = " + std::to_string(schemaVersion));
            } else if (version > schemaVersion) {
                connection->exec("ROLLBACK");
                if (error)
                    *error = newerVersionError(schemaVersion, version);
                return nullptr;
            }
            // Indexes are made on every open, after any migration, inside the same transaction.
            DatabaseSchema::createIndexes(*connection);
            connection->exec("COMMIT");
        } catch (const SQLite::Exception& exception) {
            DatabaseError failure = errorFrom(exception, connection->getHandle());
            // Our own statements over tables that are not ours (a column missing, a table of
            // another shape): the file reads as damaged.
            if ((exception.getErrorCode() & 0xff) == SQLITE_ERROR) {
                failure.kind = DatabaseError::Kind::damaged;
                failure.message = QStringLiteral("the schema is not this application's: %1").arg(failure.message);
            }
            // Errors from the rollback are ignored, so the failure reported is the first one.
            try {
                connection->exec("ROLLBACK");
            } catch (const SQLite::Exception&) {
            }
            if (error)
                *error = failure;
            return nullptr;
        }
        return std::unique_ptr<Database>(new Database(file, std::move(connection)));
    } catch (const SQLite::Exception& exception) {
        // A failure before the connection exists reports without a handle, so no system error is
        // added.
        if (error)
            *error = errorFrom(exception, connection ? connection->getHandle() : nullptr);
    }
    return nullptr;
}

// This affects later lock waits only; open used defaultBusyTimeoutMs.
void Database::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(connection_->getHandle(), milliseconds); }

// True when the main database is open read-only, as it is after an immutable read.
bool Database::isReadOnly() const { return sqlite3_db_readonly(connection_->getHandle(), "main") == 1; }

bool Database::mayWrite(const QString& path)
{
    // The effective rights: a thread that gave up root's override is refused as a user is.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

QString Database::besideFile(const QString& file, const char* suffix)
{
    // Symbolic links are followed so that the logs are looked for beside the real file.
    // canonicalFilePath is empty for a missing file, and the path as given is then used.
    const QString real = QFileInfo(file).canonicalFilePath();
    return (real.isEmpty() ? file : real) + QLatin1String(suffix);
}

bool Database::logHoldsPages(const QString& file)
{
    for (const char* suffix : { "-wal", "-journal" }) {
        const QFileInfo log(besideFile(file, suffix));
        // A log that exists and is either not a plain file or not empty counts as holding pages;
        // an empty -wal file does not.
        if (log.exists() && (!log.isFile() || log.size() > 0))
            return true;
    }
    return false;
}

// The absolute path is percent-encoded except for '/', so a space becomes %20 in the URI.
std::string Database::readAsItIs(const QString& file)
{
    // "immutable": no lock, no log and no shared-memory index are looked for or made.
    const QString uri = QStringLiteral("file:")
        + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/"))
        + QStringLiteral("?immutable=1");
    return uri.toStdString();
}

DatabaseError Database::failureOf(const SQLite::Exception& exception, SQLite::Database& connection)
{
    // Gives callers with their own connection the same classification that open uses.
    return errorFrom(exception, connection.getHandle());
}

// Frees memory the connection's caches hold; the connection stays open.
void Database::releaseMemory() { sqlite3_db_release_memory(connection_->getHandle()); }

DatabaseError Database::checkIntegrity() const
{
    const auto damaged = [](const QString& message) {
        // Damage found by the check always carries SQLITE_CORRUPT as its code.
        return DatabaseError { DatabaseError::Kind::damaged, SQLITE_CORRUPT, message };
    };
    try {
        // quick_check reads every page and row once (not the indexes' agreement with the
        // tables), which a damaged page or a cut-off file fails.
        SQLite::Statement check(*connection_, "PRAGMA quick_check");
        QStringList problems;
        while (check.executeStep()) {
            const QString line = QString::fromUtf8(check.getColumn(0).getText());
            if (line != QLatin1String("ok"))
                problems << line;
        }
        // Only the first three problem lines go into the message, joined with "; ".
        if (!problems.isEmpty())
            return damaged(
                QStringLiteral("the integrity check failed: %1").arg(problems.mid(0, 3).join(QStringLiteral("; "))));
        // A table missing a column that every read names would fail each query later.
        if (const std::optional<QString> missing = DatabaseSchema::missingColumn(*connection_))
            return damaged(QStringLiteral("the schema is not this application's: %1").arg(*missing));
    } catch (const SQLite::Exception& exception) {
        DatabaseError failure = errorFrom(exception, connection_->getHandle());
        // A not-a-database or corrupt error raised while checking is itself evidence of damage, so
        // it is reported as such.
        if (failure.kind == DatabaseError::Kind::fileAccess || failure.kind == DatabaseError::Kind::damaged)
            return damaged(QStringLiteral("the integrity check failed: %1").arg(failure.message));
        // The check could not run (no memory, no space, the disk failed): nothing is known
        // about the file.
        failure.message = QStringLiteral("the integrity check could not run: %1").arg(failure.message);
        return failure;
    }
    // A default DatabaseError is returned when every check passed.
    return {};
}

SQLite::Statement& Database::cached(const std::string& sql) const
{
    // Each distinct SQL text is prepared once and kept for the Database's lifetime. Texts that
    // vary, such as chunk sizes or sort keys, each get their own entry.
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, std::make_unique<SQLite::Statement>(*connection_, sql)).first;
    SQLite::Statement& statement = *it->second;
    // A reset hands back the error of the statement's last run, which was reported then:
    // a statement that failed once must not fail its next run too.
    statement.tryReset();
    // Old bindings are cleared so a parameter left unbound reads as NULL, not as the previous
    // call's value.
    statement.clearBindings();
    return statement;
}

// ---------------------------------------------------------------------------
// Reading

template <class T> std::vector<T> Database::fetch(const DatabaseQuery& query, bool* ok) const
{
    std::vector<T> result;
    const SqlQuery<T> sql(query);
    // A query naming an unknown field returns an empty list with *ok false, without touching the
    // database.
    if (!sql.error.isEmpty()) {
        qCWarning(lcDatabase) << "Refused query:" << sql.error;
        if (ok)
            *ok = false;
        return result;
    }
    try {
        // The full SQL text is the cache key, so repeating a query of the same shape reuses its
        // prepared statement with new bindings.
        SQLite::Statement& statement = cached("SELECT " + columnList<T>("t") + sql.from() + sql.where + sql.orderBy);
        sql.bind(statement);
        while (statement.executeStep())
            result.push_back(StoredType<T>::make(readRow<T>(statement)));
        // The cached statement is reset right after the loop so it does not stay mid-read until
        // its next use.
        statement.reset();
        // Sessions get their SessionData, with its history, attached; a direct SessionData fetch
        // gets only the history.
        if constexpr (std::is_same_v<T, Session>)
            attachSessionData(result);
        if constexpr (std::is_same_v<T, SessionData>)
            attachNoteHistory(result);
    } catch (const SQLite::Exception& exception) {
        qCWarning(lcDatabase) << "Fetch of" << StoredType<T>::table << "failed:" << exception.what();
        if (ok)
            *ok = false;
        // On failure the partial list is dropped, so the caller never sees half the rows.
        return {};
    }
    if (ok)
        *ok = true;
    return result;
}

void Database::attachSessionData(std::vector<Session>& sessions) const
{
    // Keys are collected only from sessions that have data.
    std::vector<QString> keys;
    for (const Session& session : sessions) {
        if (session.data)
            keys.push_back(session.data->id);
    }
    if (keys.empty())
        return;
    // Sorting and removing duplicates means sessions that share one SessionData load it once.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::map<QString, SessionData> byKey;
    // Each chunk prepares its own IN list. With 1001 keys the chunks are 500, 500 and 1, and the
    // last one caches a separate statement.
    for (size_t start = 0; start < keys.size(); start += chunkSize) {
        const size_t count = std::min<size_t>(chunkSize, keys.size() - start);
        SQLite::Statement& statement = cached("SELECT " + columnList<SessionData>(nullptr)
            + " FROM \"SessionData\" WHERE \"id\" IN (" + placeholders(count) + ")");
        for (size_t i = 0; i < count; ++i)
            statement.bind(int(i) + 1, keys[start + i].toStdString());
        std::vector<SessionData> chunk;
        while (statement.executeStep())
            chunk.push_back(StoredType<SessionData>::make(readRow<SessionData>(statement)));
        statement.reset();
        attachNoteHistory(chunk);
        for (SessionData& data : chunk)
            byKey.emplace(data.id, std::move(data));
    }
    // Each session gets its own copy of the loaded data.
    for (Session& session : sessions) {
        if (!session.data)
            continue;
        auto it = byKey.find(session.data->id);
        if (it == byKey.end())
            session.data.reset(); // a link to a deleted object reads as none
        else
            session.data = it->second;
    }
}

void Database::attachNoteHistory(std::vector<SessionData>& data) const
{
    if (data.empty())
        return;
    std::map<QString, SessionData*> byKey;
    for (SessionData& item : data)
        byKey[item.id] = &item;
    const auto& columns = DatabaseSchema::noteHistoryColumns();
    std::string list;
    // Each history column is added after "owner", with a leading ", ".
    for (const Column& column : columns)
        list += ", " + quoted(column.name);
    for (size_t start = 0; start < data.size(); start += chunkSize) {
        const size_t count = std::min<size_t>(chunkSize, data.size() - start);
        SQLite::Statement& statement = cached("SELECT \"owner\"" + list + " FROM \"NoteHistory\" WHERE \"owner\" IN ("
            + placeholders(count) + ") ORDER BY \"owner\", \"position\"");
        for (size_t i = 0; i < count; ++i)
            statement.bind(int(i) + 1, data[start + i].id.toStdString());
        // Rows come grouped by owner; a library holds tens of thousands of them, so
        // they are read straight from the columns.
        QByteArray lastOwner;
        SessionData* owner = nullptr;
        auto real = [&](int index) {
            const SQLite::Column column = statement.getColumn(index);
            // A NULL real reads as NaN, which keeps a missing statistic apart from zero.
            return column.isNull() ? std::nan("") : column.getDouble();
        };
        while (statement.executeStep()) {
            const SQLite::Column ownerColumn = statement.getColumn(0);
            // The owner is compared as raw bytes with the last one seen, so the map lookup runs
            // once per owner rather than once per row.
            const QByteArrayView ownerKey(static_cast<const char*>(ownerColumn.getBlob()), ownerColumn.getBytes());
            if (ownerKey != lastOwner) {
                lastOwner = ownerKey.toByteArray();
                auto it = byKey.find(QString::fromUtf8(lastOwner));
                owner = it == byKey.end() ? nullptr : it->second;
            }
            // Rows whose owner is not in this chunk's map are skipped.
            if (!owner)
                continue;
            // Column order as in DatabaseSchema::noteHistoryColumns().
            NoteHistory note;
            note.note = statement.getColumn(1).getInt64();
            // The stored double is narrowed to single precision to match the field.
            note.averageDeviation = float(real(2));
            note.averageTimeUntilInTune = real(3);
            note.percentInTune = real(4);
            note.averageAttackDeviation = real(5);
            note.averageSustainDeviation = real(6);
            note.averageReleaseDeviation = real(7);
            note.playCount = statement.getColumn(8).getInt64();
            // Rows arrive ordered by position, so noteHistory keeps the order in which it was
            // stored.
            owner->noteHistory.push_back(note);
        }
        statement.reset();
    }
}

std::vector<Database::NoteSum> Database::noteSums() const
{
    // Returns one row per note over all history: the note, the single-precision sum of its
    // deviations, and its row count.
    return readNoteSums("SELECT note, veltoro_float_sum(averageDeviation), count(*) FROM NoteHistory "
                        "GROUP BY note ORDER BY note",
        {});
}

std::vector<Database::NoteSum> Database::noteSums(const QDateTime& from, const std::optional<QDateTime>& to) const
{
    // Only history linked to a session dated at or after from is counted. The optional to bound is
    // exclusive.
    const std::string select = "SELECT n.note, veltoro_float_sum(n.averageDeviation), count(*) "
                               "FROM Session s JOIN NoteHistory n ON n.owner = s.data WHERE s.date >= ?";
    const std::string group = " GROUP BY n.note ORDER BY n.note";
    // Bounds are bound as milliseconds since the epoch, matching how bindValue stores dates.
    if (!to)
        return readNoteSums(select + group, { from.toMSecsSinceEpoch() });
    return readNoteSums(select + " AND s.date < ?" + group, { from.toMSecsSinceEpoch(), to->toMSecsSinceEpoch() });
}

std::vector<Database::NoteSum> Database::readNoteSums(const std::string& sql, const std::vector<qint64>& bounds) const
{
    std::vector<NoteSum> sums;
    try {
        SQLite::Statement& statement = cached(sql);
        for (size_t i = 0; i < bounds.size(); ++i)
            statement.bind(int(i) + 1, static_cast<int64_t>(bounds[i]));
        while (statement.executeStep()) {
            const SQLite::Column sum = statement.getColumn(1);
            // A sum that is no number comes back as NULL.
            sums.push_back({ statement.getColumn(0).getInt64(),
                sum.isNull() ? std::numeric_limits<float>::quiet_NaN() : float(sum.getDouble()),
                statement.getColumn(2).getInt64() });
        }
        statement.reset();
    } catch (const SQLite::Exception& exception) {
        qCWarning(lcDatabase) << "Reading the note statistics failed:" << exception.what();
        // On failure the partial list is dropped.
        sums.clear();
    }
    return sums;
}

std::vector<Database::SessionLocation> Database::sessionLocations() const
{
    std::vector<SessionLocation> locations;
    try {
        SQLite::Statement& statement = cached("SELECT path, filename FROM Session");
        while (statement.executeStep()) {
            // A NULL filename becomes nullopt rather than an empty string.
            const SQLite::Column filename = statement.getColumn(1);
            locations.push_back({ QString::fromUtf8(statement.getColumn(0).getText()),
                filename.isNull() ? std::nullopt : std::optional<QString>(QString::fromUtf8(filename.getText())) });
        }
        statement.reset();
    } catch (const SQLite::Exception& exception) {
        qCWarning(lcDatabase) << "Reading the places of the sessions failed:" << exception.what();
        locations.clear();
    }
    return locations;
}

bool Database::hasSession(const QString& path, const QString& filename) const
{
    try {
        // Both columns must match. A NULL filename never equals ?, so a session without a filename
        // is never found here.
        SQLite::Statement& statement = cached("SELECT 1 FROM Session WHERE path = ? AND filename = ? LIMIT 1");
        statement.bind(1, path.toStdString());
        statement.bind(2, filename.toStdString());
        const bool found = statement.executeStep();
        statement.reset();
        return found;
    } catch (const SQLite::Exception& exception) {
        qCWarning(lcDatabase) << "Looking up a session's place failed:" << exception.what();
        return false;
    }
}

// Returns up to wanted days, starting at position first in date order, oldest first. For example,
// total 100, first 90 and wanted 20 clamp wanted to 10. Then fromNewest is 0, which is less than
// 90, so the newest 10 are read in descending order and reversed.
std::vector<PracticeTracker> Database::practiceDays(qint64 first, qint64 wanted) const
{
    std::vector<PracticeTracker> days;
    const qint64 total = count<PracticeTracker>();
    first = std::clamp<qint64>(first, 0, total);
    // first is at most total here, so total - first is never negative and the clamp is well
    // formed.
    wanted = std::clamp<qint64>(wanted, 0, total - first);
    if (wanted == 0)
        return days;
    // From the newest end when that is nearer: the ties of a date in reverse storing order.
    const qint64 fromNewest = total - first - wanted;
    // Reading from the nearer end keeps the OFFSET small.
    const bool backwards = fromNewest < first;
    try {
        SQLite::Statement& statement
            = cached("SELECT " + columnList<PracticeTracker>(nullptr) + " FROM PracticeTracker ORDER BY date "
                + (backwards ? "DESC, rowid DESC" : "ASC, rowid ASC") + " LIMIT ? OFFSET ?");
        statement.bind(1, static_cast<int64_t>(wanted));
        statement.bind(2, static_cast<int64_t>(backwards ? fromNewest : first));
        while (statement.executeStep())
            days.push_back(StoredType<PracticeTracker>::make(readRow<PracticeTracker>(statement)));
        statement.reset();
    } catch (const SQLite::Exception& exception) {
        qCWarning(lcDatabase) << "Reading practice days failed:" << exception.what();
        return {};
    }
    // Reversing restores ascending order, with ties again in storing order.
    if (backwards)
        std::reverse(days.begin(), days.end());
    return days;
}

template <class T> std::optional<T> Database::object(const QString& primaryKey) const
{
    // Goes through fetch on "id", so a failed read and a missing row both give nullopt.
    std::vector<T> found = fetch<T>(DatabaseQuery().where(QStringLiteral("id"), primaryKey), nullptr);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

template <class T> bool Database::exists(const QString& primaryKey) const
{
    try {
        SQLite::Statement& statement
            = cached(std::string("SELECT 1 FROM ") + quoted(StoredType<T>::table) + " WHERE \"id\" = ? LIMIT 1");
        statement.bind(1, primaryKey.toStdString());
        const bool found = statement.executeStep();
        statement.reset();
        return found;
    } catch (const SQLite::Exception& exception) {
        qCWarning(lcDatabase) << "Lookup in" << StoredType<T>::table << "failed:" << exception.what();
        // A failed lookup answers false, the same as a missing row.
        return false;
    }
}

template <class T> std::vector<T> Database::objects(const DatabaseQuery& query) const
{
    // A refused or failed query gives an empty list, which cannot be told apart from no matches.
    return fetch<T>(query, nullptr);
}

template <class T> qint64 Database::count(const DatabaseQuery& query) const
{
    const SqlQuery<T> sql(query);
    if (!sql.error.isEmpty()) {
        qCWarning(lcDatabase) << "Refused query:" << sql.error;
        return 0;
    }
    try {
        // The count ignores the query's sort keys.
        SQLite::Statement& statement = cached("SELECT count(*)" + sql.from() + sql.where);
        sql.bind(statement);
        statement.executeStep();
        const qint64 result = statement.getColumn(0).getInt64();
        statement.reset();
        return result;
    } catch (const SQLite::Exception& exception) {
        qCWarning(lcDatabase) << "Count of" << StoredType<T>::table << "failed:" << exception.what();
        return 0;
    }
}

template <class T> qint64 Database::sum(const QString& keyPath, const DatabaseQuery& query) const
{
    const SqlQuery<T> sql(query);
    // resolve works on a copy of the join flag. A summed field that would need the data join, when
    // the query's FROM has none, is refused, because from() is fixed by the query.
    bool joinsData = sql.joinsData;
    const auto field = SqlQuery<T>::resolve(keyPath, joinsData);
    if (!sql.error.isEmpty() || !field || joinsData != sql.joinsData) {
        qCWarning(lcDatabase) << "Refused sum of" << keyPath << "over" << StoredType<T>::table << sql.error;
        return 0;
    }
    try {
        // coalesce turns the NULL sum of an empty set into 0. A sum over real values is read back
        // as an integer.
        SQLite::Statement& statement = cached("SELECT coalesce(sum(" + *field + "), 0)" + sql.from() + sql.where);
        sql.bind(statement);
        statement.executeStep();
        const qint64 result = statement.getColumn(0).getInt64();
        statement.reset();
        return result;
    } catch (const SQLite::Exception& exception) {
        qCWarning(lcDatabase) << "Sum over" << StoredType<T>::table << "failed:" << exception.what();
        return 0;
    }
}

template <class T> std::vector<QString> Database::keys(const DatabaseQuery& query) const
{
    std::vector<QString> result;
    const SqlQuery<T> sql(query);
    if (!sql.error.isEmpty()) {
        qCWarning(lcDatabase) << "Refused query:" << sql.error;
        return result;
    }
    try {
        SQLite::Statement& statement = cached("SELECT t.\"id\"" + sql.from() + sql.where + sql.orderBy);
        sql.bind(statement);
        while (statement.executeStep()) {
            const SQLite::Column column = statement.getColumn(0);
            // Keys are read as raw bytes of the stated length and then decoded from UTF-8.
            result.push_back(QString::fromUtf8(static_cast<const char*>(column.getBlob()), column.getBytes()));
        }
        statement.reset();
    } catch (const SQLite::Exception& exception) {
        qCWarning(lcDatabase) << "Keys of" << StoredType<T>::table << "failed:" << exception.what();
        return {};
    }
    return result;
}

template <class T> bool Database::isInvalidated(const T& object) const
{
    // Only a managed object whose key is no longer stored counts as invalidated; an unmanaged one
    // never does.
    return object.isManaged && !exists<T>(StoredType<T>::key(object));
}

template <class T>
DatabaseObservation Database::observe(
    const QString& primaryKey, std::function<void(const DatabaseChange&)> callback) const
{
    // The observer is registered under this file's path, the table name and the primary key.
    return DatabaseObservation(DatabaseNotifier::shared().add(
        filePath_, QString::fromLatin1(StoredType<T>::table), primaryKey, std::move(callback)));
}

template <class T>
DatabaseObservation Database::observeType(std::function<void(const std::vector<DatabaseChange>&)> callback) const
{
    return DatabaseObservation(DatabaseNotifier::shared().addForType(
        filePath_, QString::fromLatin1(StoredType<T>::table), std::move(callback)));
}

// ---------------------------------------------------------------------------
// Writing

bool Database::write(const std::function<void(DatabaseWrite&)>& body, DatabaseError* error)
{
    // The transaction object is built even in the refused nested case, so that the error comes
    // from it.
    DatabaseWrite transaction(*this);
    // Nested writes are refused, and inWrite_ is reset on every path out below.
    if (inWrite_) {
        transaction.fail(QStringLiteral("Cannot begin a write transaction inside another one."));
        if (error)
            *error = transaction.error();
        return false;
    }
    inWrite_ = true;
    try {
        // BEGIN IMMEDIATE takes the write lock now, so a busy file fails here, before the body
        // runs.
        connection_->exec("BEGIN IMMEDIATE");
    } catch (const SQLite::Exception& exception) {
        inWrite_ = false;
        if (error)
            *error = errorFrom(exception, connection_->getHandle());
        return false;
    }
    // The body's steps record failures in the transaction instead of throwing out of it. After the
    // first failure, every later step is skipped.
    body(transaction);
    if (!transaction.failed()) {
        try {
            connection_->exec("COMMIT");
        } catch (const SQLite::Exception& exception) {
            // A failed commit is stored as the transaction's error and goes on to the rollback,
            // like a failed step.
            transaction.error_ = errorFrom(exception, connection_->getHandle());
        }
    }
    if (transaction.failed()) {
        try {
            connection_->exec("ROLLBACK");
        } catch (const SQLite::Exception&) {
            // Nothing is left to undo.
        }
        inWrite_ = false;
        if (error)
            *error = transaction.error();
        return false;
    }
    inWrite_ = false;
    // Changes are posted only after the commit, so observers never hear of writes that were rolled
    // back.
    DatabaseNotifier::shared().post(filePath_, std::move(transaction.changes_));
    return true;
}

void DatabaseWrite::fail(const QString& message)
{
    // Only the first error is kept, so later steps cannot overwrite the cause.
    if (!error_)
        error_ = otherError(message);
}

template <class Body> void DatabaseWrite::guarded(Body&& body)
{
    // Once the transaction has failed, every later step does nothing.
    if (error_)
        return;
    try {
        body();
    } catch (const SQLite::Exception& exception) {
        // A thrown SQLite error becomes the transaction's error, classified like any other.
        error_ = errorFrom(exception, database_.connection().getHandle());
    }
}

void DatabaseWrite::insertNoteHistory(const QString& owner, const std::vector<NoteHistory>& notes)
{
    const auto& columns = DatabaseSchema::noteHistoryColumns();
    std::string list = "\"owner\", \"position\"";
    for (const Column& column : columns)
        list += ", " + quoted(column.name);
    SQLite::Statement& statement = database_.cached(
        "INSERT INTO \"NoteHistory\" (" + list + ") VALUES (" + placeholders(columns.size() + 2) + ")");
    for (size_t position = 0; position < notes.size(); ++position) {
        // One cached statement inserts every note, so it is reset and cleared before each row.
        statement.reset();
        statement.clearBindings();
        statement.bind(1, owner.toStdString());
        // The position is the index in the vector, and attachNoteHistory orders by it, so the list
        // reads back in the same order.
        statement.bind(2, static_cast<int64_t>(position));
        const QVariantList values = DatabaseSchema::values(notes[position]);
        for (int i = 0; i < int(values.size()); ++i)
            bindValue(statement, i + 3, values.at(i));
        statement.exec();
    }
}

template <class T> void DatabaseWrite::add(const T& object)
{
    guarded([&] {
        // A session's SessionData is inserted first; if that fails, the session itself is not
        // inserted.
        if constexpr (std::is_same_v<T, Session>) {
            if (object.data)
                add<SessionData>(*object.data);
            if (error_)
                return;
        }
        const auto& columns = StoredType<T>::columns();
        SQLite::Statement& statement = database_.cached(std::string("INSERT INTO ") + quoted(StoredType<T>::table)
            + " (" + columnList<T>(nullptr) + ") VALUES (" + placeholders(columns.size()) + ")");
        const QVariantList values = StoredType<T>::values(object);
        for (int i = 0; i < int(values.size()); ++i)
            bindValue(statement, i + 1, values.at(i));
        statement.exec();
        if constexpr (std::is_same_v<T, SessionData>)
            insertNoteHistory(object.id, object.noteHistory);
        DatabaseChange change;
        change.type = QString::fromLatin1(StoredType<T>::table);
        change.key = StoredType<T>::key(object);
        change.inserted = true;
        changes_.push_back(std::move(change));
    });
}

template <class T> void DatabaseWrite::update(const T& object)
{
    guarded([&] {
        const QString& key = StoredType<T>::key(object);
        // The stored row is read so that only differing columns are written and reported.
        const std::optional<T> stored = database_.object<T>(key);
        if (!stored) {
            fail(QStringLiteral("No stored %1 with the primary key \"%2\".")
                     .arg(QLatin1String(StoredType<T>::table), key));
            return;
        }
        if constexpr (std::is_same_v<T, Session>) {
            // Linked data that is already stored is updated, and otherwise it is added.
            if (object.data) {
                if (database_.exists<SessionData>(object.data->id))
                    update<SessionData>(*object.data);
                else
                    add<SessionData>(*object.data);
                if (error_)
                    return;
            }
        }
        const auto& columns = StoredType<T>::columns();
        const QVariantList oldValues = StoredType<T>::values(*stored);
        const QVariantList newValues = StoredType<T>::values(object);
        QStringList changed;
        std::string assignments;
        // Only columns whose values differ go into SET: if two of ten differ, the statement sets
        // those two.
        for (size_t i = 0; i < columns.size(); ++i) {
            if (sameValue(oldValues.at(qsizetype(i)), newValues.at(qsizetype(i))))
                continue;
            changed.append(QLatin1String(columns[i].name));
            assignments += (assignments.empty() ? "" : ", ") + quoted(columns[i].name) + " = ?";
        }
        if (!assignments.empty()) {
            // Not cached, because its SQL depends on which columns changed.
            SQLite::Statement statement(database_.connection(),
                std::string("UPDATE ") + quoted(StoredType<T>::table) + " SET " + assignments + " WHERE \"id\" = ?");
            int index = 1;
            for (size_t i = 0; i < columns.size(); ++i) {
                // Values are bound in column order, which matches the order of the SET list built
                // above.
                if (changed.contains(QLatin1String(columns[i].name)))
                    bindValue(statement, index++, newValues.at(qsizetype(i)));
            }
            statement.bind(index, key.toStdString());
            statement.exec();
        }
        if constexpr (std::is_same_v<T, SessionData>) {
            // Any difference in the history replaces all of its rows, deleting the old ones and
            // inserting the new.
            if (stored->noteHistory != object.noteHistory) {
                SQLite::Statement clear(database_.connection(), "DELETE FROM \"NoteHistory\" WHERE \"owner\" = ?");
                clear.bind(1, key.toStdString());
                clear.exec();
                insertNoteHistory(key, object.noteHistory);
                changed.append(QStringLiteral("noteHistory"));
            }
        }
        // An update that changed nothing records no change.
        if (!changed.isEmpty()) {
            DatabaseChange change;
            change.type = QString::fromLatin1(StoredType<T>::table);
            change.key = key;
            change.changedFields = changed;
            changes_.push_back(std::move(change));
        }
    });
}

template <class T> void DatabaseWrite::remove(const QString& primaryKey)
{
    guarded([&] {
        if constexpr (std::is_same_v<T, SessionData>) {
            // Links to the deleted statistics become empty, as for any deleted object.
            const std::vector<Session> linked
                = database_.objects<Session>(DatabaseQuery().where(QStringLiteral("data"), primaryKey));
            // Each session that was linked is cleared and recorded as a change to its data field.
            if (!linked.empty()) {
                SQLite::Statement unlink(
                    database_.connection(), "UPDATE \"Session\" SET \"data\" = NULL WHERE \"data\" = ?");
                unlink.bind(1, primaryKey.toStdString());
                unlink.exec();
                for (const Session& session : linked)
                    changes_.push_back(
                        { QStringLiteral("Session"), session.id, false, { QStringLiteral("data") }, false });
            }
            SQLite::Statement notes(database_.connection(), "DELETE FROM \"NoteHistory\" WHERE \"owner\" = ?");
            notes.bind(1, primaryKey.toStdString());
            notes.exec();
        }
        SQLite::Statement& statement
            = database_.cached(std::string("DELETE FROM ") + quoted(StoredType<T>::table) + " WHERE \"id\" = ?");
        statement.bind(1, primaryKey.toStdString());
        // A key that matched no row records nothing and is not an error.
        if (statement.exec() > 0) {
            DatabaseChange change;
            change.type = QString::fromLatin1(StoredType<T>::table);
            change.key = primaryKey;
            change.deleted = true;
            changes_.push_back(std::move(change));
        }
    });
}

template <class T> void DatabaseWrite::remove(const std::vector<T>& objects)
{
    // Each key is removed on its own, so once one removal fails, the rest do nothing.
    for (const QString& key : keysOf(objects))
        remove<T>(key);
}

// Explicitly instantiates every templated read and write for a stored type. Only the four types
// listed below get these instantiations.
#define VELTORO_STORED_TYPE(T)                                                                                         \
    template std::optional<T> Database::object<T>(const QString&) const;                                               \
    template bool Database::exists<T>(const QString&) const;                                                           \
    template std::vector<T> Database::objects<T>(const DatabaseQuery&) const;                                          \
    template qint64 Database::count<T>(const DatabaseQuery&) const;                                                    \
    template qint64 Database::sum<T>(const QString&, const DatabaseQuery&) const;                                      \
    template std::vector<QString> Database::keys<T>(const DatabaseQuery&) const;                                       \
    template bool Database::isInvalidated<T>(const T&) const;                                                          \
    template DatabaseObservation Database::observe<T>(const QString&, std::function<void(const DatabaseChange&)>)      \
        const;                                                                                                         \
    template DatabaseObservation Database::observeType<T>(std::function<void(const std::vector<DatabaseChange>&)>)     \
        const;                                                                                                         \
    template void DatabaseWrite::add<T>(const T&);                                                                     \
    template void DatabaseWrite::update<T>(const T&);                                                                  \
    template void DatabaseWrite::remove<T>(const QString&);                                                            \
    template void DatabaseWrite::remove<T>(const std::vector<T>&);

VELTORO_STORED_TYPE(Session)
VELTORO_STORED_TYPE(SessionData)
VELTORO_STORED_TYPE(PracticeTracker)
VELTORO_STORED_TYPE(PracticeTrackerStreak)
