#pragma once

#include "model/DatabaseChange.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// Delivers the changes of committed writes, on the main thread, to the observers
// of single objects and of whole types. One instance per process.
class DatabaseNotifier : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const DatabaseChange&)>;
    // The changes of one committed write to objects of one type, in the order made.
    using TypeCallback = std::function<void(const std::vector<DatabaseChange>&)>;

    static DatabaseNotifier& shared();

    // Called by the writer right after a commit, on any thread; observers hear it
    // from the main thread's event loop.
    void post(QString databaseFile, std::vector<DatabaseChange> changes);

    quint64 add(QString databaseFile, QString type, QString key, Callback callback);
    // Called once per committed write that inserted, changed or deleted any object of the type.
    quint64 addForType(QString databaseFile, QString type, TypeCallback callback);
    void remove(quint64 token);

private:
    DatabaseNotifier();
    void deliver(const QString& databaseFile, const std::vector<DatabaseChange>& changes);

    struct Observer {
        quint64 token;
        QString databaseFile;
        QString type;
        QString key;
        std::shared_ptr<Callback> callback;
        std::shared_ptr<TypeCallback> typeCallback; // set for the observers of a whole type
    };
    bool isRegistered(quint64 token) const;
    std::vector<Observer> observers_; // touched on the main thread only
    quint64 nextToken_ = 1;
};
