/*
 * Watches one JSON file in the application support folder and hands its documents to a callback,
 * highest value of a chosen numeric field first. The constructor watches the folder and the file,
 * then reads at once. Each change calls reload, which adds the watches again, reads up to the size
 * limit, and does nothing when the contents match the last read. Any failure reaches the callback
 * as an error with no snapshot.
 */
#include "model/DocumentCollectionListener.h"

#include "model/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>

DocumentCollectionListener::DocumentCollectionListener(
    const QString& collection, QString orderDescendingBy, Callback callback, QObject* parent)
    : QObject(parent)
    , file_(fileFor(collection))
    , orderField_(std::move(orderDescendingBy))
    , callback_(std::move(callback))
{
    // A file written later must be seen: the folder is watched for its creation.
    QDir().mkpath(QFileInfo(file_).absolutePath());
    // Both signals lead to a full reload, so a change to any other file in the folder also
    // triggers one.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &DocumentCollectionListener::reload);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &DocumentCollectionListener::reload);
    watch();
    reload();
}

QString DocumentCollectionListener::fileFor(const QString& collection)
{
    return Paths::applicationSupport() + '/' + collection + QStringLiteral(".json");
}

void DocumentCollectionListener::watch()
{
    const QString folder = QFileInfo(file_).absolutePath();
    if (!watcher_.directories().contains(folder))
        watcher_.addPath(folder);
    // A file replaced by a rename is a new file: watched again here.
    if (QFileInfo::exists(file_) && !watcher_.files().contains(file_))
        watcher_.addPath(file_);
}

void DocumentCollectionListener::reload()
{
    watch();
    QFile file(file_);
    if (!file.exists())
        return;

    QByteArray contents;
    QString error;
    const qint64 size = file.size();
    if (size > maximumFileSize) {
        error = QStringLiteral("the file is larger than 1 MiB (%1 bytes)").arg(size);
        // Seen by its size and time, so that it is not read.
        contents = "oversized " + QByteArray::number(size) + ' '
            + QByteArray::number(QFileInfo(file).lastModified().toMSecsSinceEpoch());
    } else if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        contents = "unopenable " + error.toUtf8();
    } else {
        // Reads one byte past the limit, so a file that grew beyond it after the size check is
        // still caught.
        contents = file.read(maximumFileSize + 1);
        if (contents.size() > maximumFileSize)
            error = QStringLiteral("the file is larger than 1 MiB");
    }
    // Identical contents call nothing, error markers included, so an unchanged bad file is
    // reported only once.
    if (lastSeen_ && *lastSeen_ == contents)
        return;
    // Stored before the checks below, so a file that fails is not reported again until it changes.
    lastSeen_ = contents;

    if (!error.isEmpty()) {
        callback_(std::nullopt, error);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(contents, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        callback_(std::nullopt,
            parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset));
        return;
    }
    if (!document.isArray()) {
        callback_(std::nullopt, QStringLiteral("the file does not hold an array of documents"));
        return;
    }
    DocumentQuerySnapshot snapshot;
    const QJsonArray array = document.array();
    // One entry that is not an object rejects the whole file.
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            callback_(std::nullopt, QStringLiteral("document %1 is not an object").arg(i));
            return;
        }
        const QJsonObject object = array.at(i).toObject();
        // Objects whose order field is missing or not a number are left out without an error.
        if (object.value(orderField_).isDouble())
            snapshot.documents.push_back(object);
    }
    // The stable sort keeps file order among equal values: values 3, 5, 3 come out as 5, then the
    // first 3, then the second.
    std::stable_sort(snapshot.documents.begin(), snapshot.documents.end(), [this](const auto& a, const auto& b) {
        return a.value(orderField_).toDouble() > b.value(orderField_).toDouble();
    });
    callback_(snapshot, QString());
}
