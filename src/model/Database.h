#pragma once

#include "model/DatabaseChange.h"
#include "model/DatabaseError.h"
#include "model/DatabaseObservation.h"
#include "model/DatabaseQuery.h"
#include "model/PracticeTracker.h"
#include "model/PracticeTrackerStreak.h"
#include "model/Session.h"
#include "model/SessionData.h"
#include "platform/Observable.h"

#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
class Exception;
class Statement;
}

class DatabaseWrite;

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

// One open connection to the database file, used by one thread only
// (DatabaseService hands each thread its own). Stored objects come back as copies
// marked managed; writes happen in transactions through DatabaseWrite.
class Database {
public:
    // Given the connection inside the opening transaction and the file's old schema version.
    using MigrationCallback = std::function<void(SQLite::Database&, int oldSchemaVersion)>;

    // Opens (creating when missing) the file in WAL mode and brings its schema to
    // `schemaVersion`; an empty file gets the current tables without migrating. A file
    // this process may not write is only read, and, unless its log holds pages not yet
    // written into it, read as it is: nothing (no log, no index) is made beside it, since
    // what SQLite would make there gets the file's permissions and blocks the writes of a
    // later run that may write the file.
    static std::unique_ptr<Database> open(
        const QString& file, int schemaVersion, const MigrationCallback& migration, DatabaseError* error);

    // Whether this process may write the item now (its permissions, the process's rights).
    static bool mayWrite(const QString& path);
    // What SQLite keeps beside the database file, named by its suffix ("-wal", its log;
    // "-shm", the log's index): beside the file a link points at.
    static QString besideFile(const QString& file, const char* suffix);
    // Whether a log beside the database file holds pages not yet written into it (or may:
    // anything but an empty file counts).
    static bool logHoldsPages(const QString& file);
    // An address that opens the file for reading only, with no lock and nothing beside it.
    static std::string readAsItIs(const QString& file);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& filePath() const { return filePath_; }

    // How long a statement waits for a lock another connection holds before it fails
    // as locked; every connection starts with defaultBusyTimeoutMs.
    static constexpr int defaultBusyTimeoutMs = 5000;
    void setBusyTimeout(int milliseconds);
    // The file could be opened for reading only (its permissions, say): every write fails.
    bool isReadOnly() const;

    // None when the file can be trusted; `damaged` with the reason when it cannot (a page
    // that fails SQLite's quick check, a table without the columns this version reads);
    // another kind when the check itself could not run (no space, no memory, the disk
    // failed), which says nothing about the file.
    DatabaseError checkIntegrity() const;

    // A failure of a statement on `connection` as this layer reports it.
    static DatabaseError failureOf(const SQLite::Exception& exception, SQLite::Database& connection);

    template <class T> std::optional<T> object(const QString& primaryKey) const;
    template <class T> bool exists(const QString& primaryKey) const;
    // A fetch that fails (an unknown field name, say) is logged and gives no objects.
    //
    // Order: the query's sort keys in turn, then always the order in which the rows
    // were stored (so equal values, and an unsorted fetch, come oldest row first).
    // Rows without a value count as smaller than every value (SQLite's rule): first
    // in an ascending sort, last in a descending one. The key "filename" compares the
    // case-folded, NFC-normalised names first and the names' bytes second, so "apple"
    // and "Apple" sit together and still have a fixed order ("Apple" first).
    template <class T> std::vector<T> objects(const DatabaseQuery& query = {}) const;
    template <class T> qint64 count(const DatabaseQuery& query = {}) const;
    // The sum of an integer field over the objects the query selects (0 when none); a
    // refused query or a failed read is logged and gives 0.
    template <class T> qint64 sum(const QString& keyPath, const DatabaseQuery& query = {}) const;
    // The primary keys of what objects(query) would give, in the same order.
    template <class T> std::vector<QString> keys(const DatabaseQuery& query = {}) const;
    // A stored copy whose row has been deleted since it was read.
    template <class T> bool isInvalidated(const T& object) const;

    // Runs `body` in one write transaction; commits when every operation succeeded,
    // rolls back and returns false (with the error) otherwise. Observers hear the
    // changes on the main thread after the commit.
    bool write(const std::function<void(DatabaseWrite&)>& body, DatabaseError* error = nullptr);

    // Calls `callback` on the main thread after each committed write that changed or
    // deleted the object of type T with this key.
    template <class T>
    DatabaseObservation observe(const QString& primaryKey, std::function<void(const DatabaseChange&)> callback) const;
    // One field of one stored object as a stream: the current value at once, then the
    // value after each committed write that changed it (distinct values only). The stream
    // ends with std::nullopt when the object is deleted, or at once when it is missing;
    // nothing follows the end. Disposing of the subscription ends the observation. The
    // subscription must not outlive this connection.
    template <class T, class V>
    Observable<std::optional<V>> observeProperty(const QString& primaryKey, V T::*field) const;
    // Calls `callback` on the main thread once after each committed write (of any
    // connection to this file) that inserted, changed or deleted objects of type T.
    template <class T>
    DatabaseObservation observeType(std::function<void(const std::vector<DatabaseChange>&)> callback) const;

    // The stored notes of one note number: the sum of their averageDeviation, added up in
    // single precision as the values are stored, and how many there are.
    struct NoteSum {
        qint64 note = 0;
        float sum = 0;
        qint64 count = 0;
    };
    // Over every stored note entry, in ascending note order; aggregated by the database.
    std::vector<NoteSum> noteSums() const;
    // Over the note lists of the sessions dated from `from` on and, when given, before `to`,
    // each session's list once; the sessions are found through the date index.
    std::vector<NoteSum> noteSums(const QDateTime& from, const std::optional<QDateTime>& to) const;

    // The folder and file name of every stored session, in one read of the place index.
    struct SessionLocation {
        QString path;
        std::optional<QString> filename;
    };
    std::vector<SessionLocation> sessionLocations() const;
    // Whether a session with this folder and file name is stored: one look-up in the place index.
    bool hasSession(const QString& path, const QString& filename) const;

    // `count` practice days from position `first` of all of them in date order (then the
    // order of storing), oldest first. They are read through the date index from its nearer
    // end, so only the days asked for and those between them and that end are stepped over.
    std::vector<PracticeTracker> practiceDays(qint64 first, qint64 count) const;

    // Hands the memory the connection keeps for pages it is not using back to the allocator
    // (after a large write, say).
    void releaseMemory();

    SQLite::Database& connection() { return *connection_; }

private:
    friend class DatabaseWrite;
    Database(QString filePath, std::unique_ptr<SQLite::Database> connection);

    SQLite::Statement& cached(const std::string& sql) const;
    template <class T> std::vector<T> fetch(const DatabaseQuery& query, bool* ok) const;
    void attachSessionData(std::vector<Session>& sessions) const;
    void attachNoteHistory(std::vector<SessionData>& data) const;
    std::vector<NoteSum> readNoteSums(const std::string& sql, const std::vector<qint64>& bounds) const;

    QString filePath_;
    std::unique_ptr<SQLite::Database> connection_;
    mutable std::map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
    bool inWrite_ = false;
};

template <class T, class V>
Observable<std::optional<V>> Database::observeProperty(const QString& primaryKey, V T::*field) const
{
    const Database* database = this;
    return Observable<std::optional<V>>(
        [database, primaryKey, field](std::function<void(const std::optional<V>&)> observer) {
            const std::optional<T> object = database->object<T>(primaryKey);
            if (!object) {
                observer(std::nullopt);
                return Disposable();
            }
            struct State {
                V last;
                bool ended = false;
                DatabaseObservation observation;
            };
            auto state = std::make_shared<State>();
            state->last = (*object).*field;
            observer(state->last);
            std::weak_ptr<State> weakState = state;
            state->observation = database->observe<T>(
                primaryKey, [database, primaryKey, field, weakState, observer](const DatabaseChange& change) {
                    const std::shared_ptr<State> alive = weakState.lock();
                    if (!alive || alive->ended)
                        return;
                    const std::optional<T> current = change.deleted ? std::nullopt : database->object<T>(primaryKey);
                    if (!current) {
                        alive->ended = true;
                        observer(std::nullopt);
                        return;
                    }
                    if ((*current).*field == alive->last)
                        return;
                    alive->last = (*current).*field;
                    observer(alive->last);
                });
            return Disposable([state] {
                state->ended = true;
                state->observation.invalidate();
            });
        });
}

// The operations of one write transaction. The first failure is kept and makes the
// remaining operations do nothing; the transaction is then rolled back.
class DatabaseWrite {
public:
    // Stores a copy; fails when an object of the type with the same key is stored
    // (a Session's SessionData is stored with it and must be new as well).
    template <class T> void add(const T& object);
    // Replaces the stored fields of the object with the same key; fails when none is stored.
    // A Session's SessionData is updated, or added when it is not stored yet.
    template <class T> void update(const T& object);
    template <class T> void remove(const QString& primaryKey);
    template <class T> void remove(const std::vector<T>& objects);

    // Abandons the transaction.
    void fail(const QString& message);
    bool failed() const { return bool(error_); }
    const DatabaseError& error() const { return error_; }
    // What the operations so far did; they take effect only if the transaction commits.
    const std::vector<DatabaseChange>& changes() const { return changes_; }

private:
    friend class Database;
    explicit DatabaseWrite(Database& database)
        : database_(database)
    {
    }
    template <class Body> void guarded(Body&& body);
    void insertNoteHistory(const QString& owner, const std::vector<NoteHistory>& notes);

    Database& database_;
    DatabaseError error_;
    std::vector<DatabaseChange> changes_;
};
