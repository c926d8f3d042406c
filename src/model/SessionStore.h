#pragma once

#include "model/Database.h"
#include "model/DatabaseResults.h"
#include "model/Session.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A stored session as the screens hold it: one shared object per row.
using SessionRef = std::shared_ptr<Session>;

// The session library as live objects, on the main thread.
//
// Every fetch hands out the one object of each row that anyone still holds, so a
// cell and its host share `isPlaying`, and "the same stored object" is the same
// pointer. A later fetch refreshes the stored fields of a held object (its
// SessionData and note history included) and keeps its `isPlaying`.
//
// Committed writes of any connection reach the held objects through the
// DatabaseNotifier on a later turn of the event loop; a write made through the store
// updates them before it returns. A deleted row's object reports isInvalidated() for
// every holder and keeps its last field values. A failed write changes neither rows
// nor objects and returns false with the error.
class SessionStore {
public:
    // A store over the database the provider gives at each call (the calling
    // thread's connection for shared()); when that becomes another file, the objects
    // held so far stop being refreshed.
    explicit SessionStore(std::function<Database&()> database);
    explicit SessionStore(Database& database);
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // The main thread's store over DatabaseService::realm().
    static SessionStore& shared();

    Database& database() const;

    // Order as Database::objects gives it (sort keys, then the order of storing).
    std::vector<SessionRef> sessions(const DatabaseQuery& query = {});
    // The objects of these keys, one for each and in the same order; a key without
    // a row gives an invalidated object (its row was deleted meanwhile).
    std::vector<SessionRef> sessions(const std::vector<QString>& primaryKeys);
    // The row with this key, or null.
    SessionRef session(const QString& primaryKey);
    qint64 count(const DatabaseQuery& query = {}) const;
    // The live results of `query`; they must not outlive the store. They hold the
    // matching keys and read the objects a page at a time as they are asked for.
    DatabaseResults<Session> results(DatabaseQuery query);

    // Library search: every row in any folder, recording or folder, whose file name
    // contains `text` ignoring case and Unicode composition; "%" and "_" are plain
    // characters. The empty text finds every row that has a file name. Rows come in
    // the order they were stored (no sort, no folder restriction).
    static DatabaseQuery searchQuery(const QString& text);
    std::vector<SessionRef> search(const QString& text);
    DatabaseResults<Session> searchResults(const QString& text);

    // The distinct `type` values of the given rows, descending by character code
    // (so folders' empty type comes last).
    static QStringList distinctTypes(const std::vector<SessionRef>& sessions);
    // A row's type for grouping: a folder has none, whatever dot its name holds (rows
    // stored before folders were kept without one may still carry one). In lower case:
    // an imported "TAKE.M4A" is grouped with the other "m4a" files.
    static QString typeOf(const Session& session) { return session.isDirectory ? QString() : session.type.toLower(); }

    // Runs `body` in one write transaction. On commit, the held objects of the rows
    // it inserted, changed or deleted are brought up to date before this returns;
    // on failure nothing changes and the error is returned (and logged).
    bool write(const std::function<void(DatabaseWrite&)>& body, DatabaseError* error = nullptr);
    // Stores a copy of the unstored `session` and returns its live object (null on failure).
    SessionRef add(const Session& session, DatabaseError* error = nullptr);
    // Applies `change` to a copy of the row and stores it; the live object changes
    // only when the write commits.
    bool update(const SessionRef& session, const std::function<void(Session&)>& change, DatabaseError* error = nullptr);
    bool remove(const std::vector<SessionRef>& sessions, DatabaseError* error = nullptr);

    // The held object of a key, or null when nobody holds one.
    SessionRef liveObject(const QString& primaryKey) const;

private:
    std::vector<SessionRef> materialize(std::vector<Session>&& rows);
    void apply(const std::vector<DatabaseChange>& changes);
    void reload(const SessionRef& live);
    void watchCurrentFile();
    void purgeExpired();

    std::function<Database&()> database_;
    QString observedFile_;
    std::vector<DatabaseObservation> observations_;
    QHash<QString, std::weak_ptr<Session>> live_;
    qsizetype purgeAt_ = 1024;
};
