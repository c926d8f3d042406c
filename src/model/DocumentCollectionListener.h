#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The documents of one collection, ordered by a number field, largest first.
struct DocumentQuerySnapshot {
    std::vector<QJsonObject> documents;
};

// Listens to one collection of the document store. A collection is a local file named
// after it ("<collection>.json" in the application-support folder) holding a JSON array
// of objects; nothing in the application writes it. The callback gets a snapshot, or
// none and the reason the file could not be read, at once when the file exists and again
// whenever its contents change (the folder and the file are watched). A missing file
// gives no call. Documents without a number in the order field are left out.
class DocumentCollectionListener : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const std::optional<DocumentQuerySnapshot>& snapshot, const QString& error)>;

    // A larger file counts as unreadable.
    static constexpr qint64 maximumFileSize = 1024 * 1024;

    DocumentCollectionListener(
        const QString& collection, QString orderDescendingBy, Callback callback, QObject* parent = nullptr);

    static QString fileFor(const QString& collection);
    const QString& file() const { return file_; }

    // Reads the file now and calls back when what it holds has changed since the last call.
    void reload();

private:
    void watch();

    QString file_;
    QString orderField_;
    Callback callback_;
    QFileSystemWatcher watcher_;
    std::optional<QByteArray> lastSeen_;
};
