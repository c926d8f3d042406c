/*
 * Keeps at most one shared Session object per stored row for as long as anyone holds it, in a weak
 * map keyed by id. Fetches, database change notifications and the store's own writes keep those
 * objects up to date. Every fetching or writing entry first calls watchCurrentFile, which
 * re-subscribes and forgets the map when the provider yields another file. materialize merges
 * fetched rows into held objects, apply turns change lists into reloads or invalidations, and
 * write runs a transaction and then applies its changes.
 */
#include "model/SessionStore.h"

#include "model/DatabaseService.h"

#include <QLoggingCategory>
#include <algorithm>
#include <set>

SessionStore::SessionStore(std::function<Database&()> database)
    : database_(std::move(database))
{
    watchCurrentFile();
}

SessionStore::SessionStore(Database& database)
    : SessionStore([&database]() -> Database& { return database; })
{
}

SessionStore::~SessionStore() = default;

SessionStore& SessionStore::shared()
{
    // Allocated once on first use and never freed, so no destructor runs for it at exit.
    static SessionStore* store = new SessionStore([]() -> Database& { return DatabaseService::shared().realm(); });
    return *store;
}

Database& SessionStore::database() const { return database_(); }

void SessionStore::watchCurrentFile()
{
    Database& db = database();
    // The observations check makes the first call subscribe even when the file path equals the
    // initially empty observedFile_.
    if (db.filePath() == observedFile_ && !observations_.empty())
        return;
    // Objects of another file are no longer this store's business.
    observations_.clear();
    live_.clear();
    observedFile_ = db.filePath();
    observations_.push_back(db.observeType<Session>([this](const std::vector<DatabaseChange>& changes) {
        // A change list is applied only while the provider still yields the observed file;
        // otherwise it is ignored.
        if (database().filePath() == observedFile_)
            apply(changes);
    }));
    observations_.push_back(db.observeType<SessionData>([this](const std::vector<DatabaseChange>& changes) {
        if (database().filePath() == observedFile_)
            apply(changes);
    }));
}

std::vector<SessionRef> SessionStore::sessions(const DatabaseQuery& query)
{
    watchCurrentFile();
    return materialize(database().objects<Session>(query));
}

std::vector<SessionRef> SessionStore::sessions(const std::vector<QString>& primaryKeys)
{
    watchCurrentFile();
    // Keys are fetched 200 at a time as any-of equality conditions, so 450 keys take three queries
    // (200, 200 and 50); the hash then restores the caller's order.
    constexpr size_t chunk = 200;
    QHash<QString, SessionRef> found;
    for (size_t start = 0; start < primaryKeys.size(); start += chunk) {
        std::vector<DatabaseQuery::Condition> anyOf;
        for (size_t i = start; i < std::min(primaryKeys.size(), start + chunk); ++i)
            anyOf.push_back({ QStringLiteral("id"), DatabaseQuery::Comparison::equal, primaryKeys[i] });
        for (SessionRef& live : materialize(database().objects<Session>(DatabaseQuery().whereAny(std::move(anyOf)))))
            found.insert(live->id, std::move(live));
    }
    std::vector<SessionRef> result;
    result.reserve(primaryKeys.size());
    for (const QString& key : primaryKeys) {
        SessionRef live = found.value(key);
        // A key without a row reuses its held object if there is one, or else a fresh object
        // carrying only the id; either way it is marked invalidated, so the result still has one
        // entry per key.
        if (!live) {
            live = liveObject(key);
            if (!live) {
                live = std::make_shared<Session>();
                live->id = key;
            }
            live->markInvalidated();
        }
        result.push_back(std::move(live));
    }
    return result;
}

SessionRef SessionStore::session(const QString& primaryKey)
{
    watchCurrentFile();
    std::optional<Session> row = database().object<Session>(primaryKey);
    if (!row)
        return nullptr;
    std::vector<Session> rows;
    rows.push_back(std::move(*row));
    // Going through materialize makes this return the same object as every other fetch of the key.
    return materialize(std::move(rows)).front();
}

qint64 SessionStore::count(const DatabaseQuery& query) const { return database().count<Session>(query); }

DatabaseResults<Session> SessionStore::results(DatabaseQuery query)
{
    watchCurrentFile();
    return DatabaseResults<Session>(
        database(),
        [this, query] {
            watchCurrentFile();
            return database().keys<Session>(query);
        },
        [this](const std::vector<QString>& keys) { return sessions(keys); });
}

DatabaseQuery SessionStore::searchQuery(const QString& text)
{
    // Never a null text: an empty one is contained in every name.
    return DatabaseQuery().where(QStringLiteral("filename"), DatabaseQuery::Comparison::containsIgnoringCase,
        text.isNull() ? QStringLiteral("") : text);
}

std::vector<SessionRef> SessionStore::search(const QString& text) { return sessions(searchQuery(text)); }

DatabaseResults<Session> SessionStore::searchResults(const QString& text) { return results(searchQuery(text)); }

QStringList SessionStore::distinctTypes(const std::vector<SessionRef>& sessions)
{
    // std::greater sorts descending and the set drops duplicates: "wav", "m4a", "m4a" and "" give
    // wav, m4a, "".
    std::set<QString, std::greater<>> types;
    for (const SessionRef& session : sessions)
        types.insert(typeOf(*session));
    return QStringList(types.begin(), types.end());
}

SessionRef SessionStore::liveObject(const QString& primaryKey) const
{
    auto it = live_.constFind(primaryKey);
    // lock() gives null once every holder has dropped the object, even before purgeExpired removes
    // its entry.
    return it == live_.constEnd() ? nullptr : it->lock();
}

std::vector<SessionRef> SessionStore::materialize(std::vector<Session>&& rows)
{
    std::vector<SessionRef> result;
    result.reserve(rows.size());
    for (Session& row : rows) {
        auto it = live_.find(row.id);
        SessionRef live = it == live_.end() ? nullptr : it->lock();
        // A still-valid object takes the fetched fields by assignment, so every holder sees them;
        // isPlaying is saved and restored because the fetched row does not carry the in-memory
        // value.
        if (live && !live->isInvalidated()) {
            const bool playing = live->isPlaying;
            *live = std::move(row);
            live->isPlaying = playing;
        } else {
            // A deleted object stays deleted; a row stored again under its key is a new object.
            live = std::make_shared<Session>(std::move(row));
            // Replaces any entry for an expired or invalidated object of the same key.
            live_.insert(live->id, live);
        }
        result.push_back(std::move(live));
    }
    purgeExpired();
    return result;
}

void SessionStore::purgeExpired()
{
    // Expired entries are swept only once the map reaches purgeAt_. The next threshold is twice
    // the survivors and at least 1024, so 1500 survivors move it to 3000, and sweeps stay rare
    // next to insertions.
    if (live_.size() < purgeAt_)
        return;
    live_.removeIf([](const auto& entry) { return entry.value().expired(); });
    purgeAt_ = std::max<qsizetype>(1024, live_.size() * 2);
}

void SessionStore::reload(const SessionRef& live)
{
    std::optional<Session> row = database().object<Session>(live->id);
    // A row that has disappeared is treated like a deletion: its object is invalidated and dropped
    // from the map.
    if (!row) {
        live->markInvalidated();
        live_.remove(live->id);
        return;
    }
    std::vector<Session> rows;
    rows.push_back(std::move(*row));
    // The result is discarded because materialize updates the held object in place.
    materialize(std::move(rows));
}

void SessionStore::apply(const std::vector<DatabaseChange>& changes)
{
    for (const DatabaseChange& change : changes) {
        if (change.type == QLatin1String("Session")) {
            const SessionRef live = liveObject(change.key);
            // A change to a row nobody holds needs no work.
            if (!live)
                continue;
            if (change.deleted) {
                live->markInvalidated();
                live_.remove(change.key);
            } else {
                reload(live);
            }
        } else if (change.type == QLatin1String("SessionData")) {
            // Statistics are read through the sessions that link to them.
            std::vector<SessionRef> linked;
            // Matches are collected first and reloaded afterwards, because reload calls
            // materialize, which can insert into and purge live_ and must not run while live_ is
            // being iterated.
            for (const std::weak_ptr<Session>& weak : std::as_const(live_)) {
                SessionRef live = weak.lock();
                if (live && live->data && live->data->id == change.key)
                    linked.push_back(std::move(live));
            }
            for (const SessionRef& live : linked)
                reload(live);
        }
    }
}

bool SessionStore::write(const std::function<void(DatabaseWrite&)>& body, DatabaseError* error)
{
    watchCurrentFile();
    std::vector<DatabaseChange> changes;
    DatabaseError failure;
    const bool committed = database().write(
        [&](DatabaseWrite& transaction) {
            body(transaction);
            // The change list is taken inside the transaction after body has run, so it covers
            // exactly what body did; it is applied only once the commit succeeds.
            changes = transaction.changes();
        },
        &failure);
    if (!committed) {
        qCWarning(lcDatabase) << "Session write failed:" << failure.description();
        if (error)
            *error = failure;
        return false;
    }
    // Applied synchronously, so held objects are current when write returns.
    apply(changes);
    return true;
}

SessionRef SessionStore::add(const Session& session, DatabaseError* error)
{
    if (!write([&](DatabaseWrite& transaction) { transaction.add(session); }, error))
        return nullptr;
    // Fetches again by id, so the caller gets the shared live object and not a copy of the
    // argument.
    return this->session(session.id);
}

bool SessionStore::update(const SessionRef& session, const std::function<void(Session&)>& change, DatabaseError* error)
{
    // The change goes to a copy, so a failed write leaves the held object as it was; on success
    // apply refreshes it from the stored row.
    Session copy = *session;
    change(copy);
    return write([&](DatabaseWrite& transaction) { transaction.update(copy); }, error);
}

bool SessionStore::remove(const std::vector<SessionRef>& sessions, DatabaseError* error)
{
    return write(
        [&](DatabaseWrite& transaction) {
            // Rows are removed by id only; the held objects are invalidated through apply after
            // the commit.
            for (const SessionRef& session : sessions)
                transaction.remove<Session>(session->id);
        },
        error);
}
