/*
 * Keeps the process's list of observers, each with a token, a database file, a type, and either a
 * callback for one key or a callback for the whole type. Writers hand in the changes of a commit
 * through post, which only queues a call to deliver on the notifier's thread. deliver first calls
 * the single-object observers change by change, then calls each type observer once with that
 * write's changes of its type. Observers added or removed during a delivery are handled by
 * re-checking tokens before each call.
 */
#include "model/DatabaseNotifier.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <tuple>

DatabaseNotifier& DatabaseNotifier::shared()
{
    static DatabaseNotifier* notifier = new DatabaseNotifier;
    return *notifier;
}

DatabaseNotifier::DatabaseNotifier()
{
    // Queued calls run on the thread that owns the notifier, so it is moved to the application's
    // thread; with no application yet, it stays on the thread that first called shared().
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

void DatabaseNotifier::post(QString databaseFile, std::vector<DatabaseChange> changes)
{
    // An empty batch queues nothing, so type observers never get a call with no changes.
    if (changes.empty())
        return;
    // Always queued, also from the main thread: observers never run inside a write.
    QMetaObject::invokeMethod(
        this, [this, file = std::move(databaseFile), changes = std::move(changes)] { deliver(file, changes); },
        Qt::QueuedConnection);
}

quint64 DatabaseNotifier::add(QString databaseFile, QString type, QString key, Callback callback)
{
    // The counter starts at 1, so 0 never names an observer and can mean none held.
    const quint64 token = nextToken_++;
    observers_.push_back({ token, std::move(databaseFile), std::move(type), std::move(key),
        std::make_shared<Callback>(std::move(callback)), nullptr });
    return token;
}

quint64 DatabaseNotifier::addForType(QString databaseFile, QString type, TypeCallback callback)
{
    const quint64 token = nextToken_++;
    observers_.push_back({ token, std::move(databaseFile), std::move(type), QString(), nullptr,
        std::make_shared<TypeCallback>(std::move(callback)) });
    return token;
}

bool DatabaseNotifier::isRegistered(quint64 token) const
{
    return std::any_of(
        observers_.begin(), observers_.end(), [token](const Observer& observer) { return observer.token == token; });
}

void DatabaseNotifier::remove(quint64 token)
{
    // An unknown or already removed token matches nothing and is ignored.
    std::erase_if(observers_, [token](const Observer& observer) { return observer.token == token; });
}

void DatabaseNotifier::deliver(const QString& databaseFile, const std::vector<DatabaseChange>& changes)
{
    for (const DatabaseChange& change : changes) {
        // Copy the matching callbacks first: an observer may remove itself or others.
        std::vector<std::pair<quint64, std::shared_ptr<Callback>>> matching;
        for (const Observer& observer : observers_) {
            if (observer.callback && observer.databaseFile == databaseFile && observer.type == change.type
                && observer.key == change.key)
                matching.emplace_back(observer.token, observer.callback);
        }
        for (const auto& [token, callback] : matching) {
            // The shared_ptr copy keeps the callback alive even if an earlier callback removed its
            // observer; the check then skips it.
            if (isRegistered(token))
                (*callback)(change);
        }
    }
    // Observers of whole types hear each write once, after the observers of single objects.
    std::vector<std::tuple<quint64, std::shared_ptr<TypeCallback>, std::vector<DatabaseChange>>> typeMatches;
    for (const Observer& observer : observers_) {
        // For example, a write changing two Sessions and one PracticeTracker gives a Session type
        // observer one call with the two Session changes, in their order.
        if (!observer.typeCallback || observer.databaseFile != databaseFile)
            continue;
        std::vector<DatabaseChange> ofType;
        for (const DatabaseChange& change : changes) {
            if (change.type == observer.type)
                ofType.push_back(change);
        }
        if (!ofType.empty())
            typeMatches.emplace_back(observer.token, observer.typeCallback, std::move(ofType));
    }
    for (const auto& [token, callback, ofType] : typeMatches) {
        if (isRegistered(token))
            (*callback)(ofType);
    }
}
