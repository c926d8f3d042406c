#include "model/MigrationService.h"

#include "model/DatabaseService.h"
#include "model/FileUtilities.h"
#include "model/Paths.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSystem.h"
#include "platform/FilesInProgress.h"
#include "platform/MainScheduler.h"
#include "platform/RecordingsAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QString migrateMessage = QStringLiteral("folder to migrate old recording path ");

// A rename that, like the file manager's move, never replaces an existing item.
bool moveItem(const QString& from, const QString& to, QString* error)
{
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        *error = QStringLiteral("“%1” couldn’t be moved to “%2” because an item with the same name already exists.")
                     .arg(QFileInfo(from).fileName(), QFileInfo(QFileInfo(to).absolutePath()).fileName());
        return false;
    }
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QStringLiteral("“%1” couldn’t be moved: %2")
                     .arg(QFileInfo(from).fileName(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

void moveOlderRecordings(const QString& older, const QString& recordings)
{
    if (!QFileInfo::exists(older))
        return;
    QString error;
    if (moveItem(older, recordings, &error))
        return;
    qCInfo(lcDatabase).noquote() << migrateMessage + error;
    if (moveItem(older, recordings + QStringLiteral("/legacy recordings"), &error))
        return;
    ErrorReporter::recordError(QStringLiteral("recordings scan"), error);
    qCInfo(lcDatabase).noquote() << migrateMessage + error;
}

void reportUnmadeFolder(const QString& error)
{
    ErrorReporter::recordError(QStringLiteral("recordings scan"), error);
    qCInfo(lcDatabase).noquote() << QStringLiteral("folder creation failed ") + error;
}

// The recordings folder in place, the database open. Nothing is moved or made in a
// documents folder this instance does not hold (it could not be made, or another instance
// holds it): the scan then lists nothing there. False when the folder is not ours.
bool prepare()
{
    const QString recordings = Paths::sessions();
    QString notHeld;
    if (!RecordingsAccess::claim(&notHeld)) {
        reportUnmadeFolder(notHeld);
        DatabaseService::shared().realm();
        return false;
    }
    moveOlderRecordings(Paths::legacyRecordings(), recordings);
    // The folder's own reason (read-only, no permission).
    if (QString unmade; !QFileInfo::exists(recordings) && !FileSystem::createDirectory(recordings, &unmade))
        reportUnmadeFolder(QStringLiteral("The folder “%1” could not be created: %2").arg(recordings, unmade));
    DatabaseService::shared().realm();
    return true;
}

// The extension as the session row keeps it: the text after the last dot.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// A stored place: folder and file name (neither holds a NUL).
QString placeKey(const QString& folder, const QString& name) { return folder + QChar(u'\0') + name; }

// A recording or folder on disk without a row.
struct Item {
    QString folder; // relative to the recordings folder
    QString name;
    QString path;
    bool isFolder = false;
    std::optional<qint64> size;
    std::optional<double> duration;
    bool vanished = false; // gone before it was probed
};

struct Listing {
    std::vector<Database::SessionLocation> stored; // every row's place, read once
    std::vector<Item> unregistered; // in the order of the listing
    QSet<QString> onDisk; // the place of every item listed, whatever its kind
};

// Nothing is listed without a folder (one not this instance's).
// Symbolic links are neither followed nor registered, whatever they point to (a folder or
// file inside or outside, or nothing): the scan never leaves the recordings folder, never
// loops, and a folder reached by a link as well is registered once, as itself.
Listing listUnregistered(const QString& recordings, const QSet<QString>& inHand)
{
    Listing listing;
    listing.stored = DatabaseService::shared().realm().sessionLocations();
    QSet<QString> stored;
    stored.reserve(qsizetype(listing.stored.size()));
    for (const Database::SessionLocation& location : listing.stored) {
        if (location.filename)
            stored.insert(placeKey(location.path, *location.filename));
    }
    if (recordings.isEmpty())
        return listing;
    const QString prefix = recordings + QLatin1Char('/');
    QDirIterator items(recordings, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (items.hasNext()) {
        items.next();
        const QFileInfo info = items.fileInfo();
        // Only folders and regular files: a named pipe or a device would block the reading of
        // its length and can never play.
        if (info.isSymLink() || (!info.isDir() && !info.isFile()))
            continue;
        const QString name = info.fileName();
        const QString filePath = info.filePath();
        const QString relative
            = filePath.startsWith(prefix) ? filePath.mid(prefix.size()) : relativePath(recordings, filePath);
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : relative.left(slash);
        const QString key = placeKey(folder, name);
        listing.onDisk.insert(key);
        // A folder is a folder whatever its name ("Op. 27", "v1.2"); files go by their
        // extension, in any letter case ("TAKE.WAV" from a field recorder).
        const bool isFolder = info.isDir();
        const QString extension = extensionOf(name);
        if (!isFolder && !extension.isEmpty() && extension.compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0
            && extension.compare(QLatin1String("m4a"), Qt::CaseInsensitive) != 0)
            continue;
        // A file still being written gets its row once whole.
        if (stored.contains(key) || inHand.contains(key) || FilesInProgress::contains(filePath))
            continue;
        Item item { folder, name, filePath, isFolder, {}, {}, false };
        if (info.exists())
            item.size = info.size();
        listing.unregistered.push_back(std::move(item));
    }
    return listing;
}

// Rows without statistics whose file is gone: only rows whose place was not listed can
// be such, and only those are read and looked for on disk.
void removeVanishedRows(const QString& recordings, const Listing& listing)
{
    Database& database = DatabaseService::shared().realm();
    std::vector<Session> gone;
    QSet<QString> looked;
    for (const Database::SessionLocation& location : listing.stored) {
        if (location.filename && listing.onDisk.contains(placeKey(location.path, *location.filename)))
            continue;
        // Rows sharing a place (an older file may hold such) are read together.
        const QString place = location.filename ? placeKey(location.path, *location.filename) : location.path;
        if (looked.contains(place))
            continue;
        looked.insert(place);
        DatabaseQuery query;
        query.where(QStringLiteral("path"), location.path)
            .where(QStringLiteral("filename"), location.filename ? QVariant(*location.filename) : QVariant())
            .where(QStringLiteral("data"), DatabaseQuery::Comparison::isNull);
        for (Session& session : database.objects<Session>(query)) {
            // A row whose stored name would lead outside the recordings folder has no file here.
            const QString path = session.filePath(recordings);
            const QFileInfo item(path);
            // A file without extension has a folder row: either kind is there; a pipe is not.
            if (path.isEmpty() || !item.exists() || (!item.isDir() && !item.isFile()))
                gone.push_back(std::move(session));
        }
    }
    if (gone.empty())
        return;
    DatabaseError error;
    if (!database.write([&](DatabaseWrite& write) { write.remove(gone); }, &error))
        qCInfo(lcDatabase).noquote() << "Removing the rows of vanished recordings failed: " + error.description();
}

ObservableValue<qint64>& registered()
{
    static auto* value = new ObservableValue<qint64>(0);
    return *value;
}

// Stores a row for each item in one transaction, in order. An item whose place has a row
// by now (another scan, a recording) is left out: one look-up in the place index each.
// While another program holds the database, the rows are tried again each second.
void storeRows(const std::vector<Item>& items, bool retrying = false)
{
    if (items.empty())
        return;
    Database& database = DatabaseService::shared().realm();
    const QDateTime now = QDateTime::currentDateTime();
    qint64 added = 0;
    DatabaseError error;
    const bool written = database.write(
        [&](DatabaseWrite& write) {
            for (const Item& item : items) {
                if (item.vanished || database.hasSession(item.folder, item.name))
                    continue;
                Session session;
                session.name = QStringLiteral("Session");
                session.id = newUniqueId<Session>(database);
                session.date = now;
                session.path = item.folder;
                session.setFilename(item.name);
                if (item.isFolder) {
                    session.isDirectory = true;
                    session.type.clear();
                }
                if (item.duration)
                    session.duration = *item.duration;
                session.fileSize = item.size;
                write.add(session);
                ++added;
            }
        },
        &error);
    if (!written) {
        const bool locked = error.kind == DatabaseError::Kind::locked;
        // As a failed store of one row: printed and reported; the next scan tries again.
        if (!retrying || !locked) {
            qCInfo(lcDatabase).noquote() << error.description();
            ErrorReporter::recordError(QStringLiteral("database"), error.description());
        }
        // The main thread never waits for the lock: the rows come back on its loop.
        if (locked && QCoreApplication::instance())
            QTimer::singleShot(1000, QCoreApplication::instance(), [items] { storeRows(items, true); });
        return;
    }
    if (added > 0)
        registered().setValue(registered().value() + added);
}

void probe(Item& item, const MigrationService::AudioDurationProbe& durationOf)
{
    if (item.isFolder || !durationOf)
        return;
    if (const std::optional<double> duration = durationOf(item.path))
        item.duration = *duration;
}

// The recordings a background scan probes on its worker; main thread only, but for the
// worker's own stop flag.
struct BackgroundScan {
    QSet<QString> inHand;
    std::thread worker;
    std::shared_ptr<std::atomic<bool>> stop;
    bool running = false;
    bool quitHooked = false;
};

BackgroundScan& background()
{
    static auto* scan = new BackgroundScan;
    return *scan;
}

void releaseFreedMemory()
{
    // The pages the rows went through, and the probes' and the rows' freed memory, would
    // otherwise stay with the process.
    DatabaseService::shared().realm().releaseMemory();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void finishBackgroundScan()
{
    BackgroundScan& scan = background();
    if (scan.worker.joinable())
        scan.worker.join();
    scan.running = false;
    scan.stop.reset();
    scan.inHand.clear();
    releaseFreedMemory();
}

} // namespace

void MigrationService::migrate(const AudioDurationProbe& durationOf)
{
    const QString recordings = Paths::sessions();
    Listing listing = listUnregistered(prepare() ? recordings : QString(), background().inHand);
    for (Item& item : listing.unregistered)
        probe(item, durationOf);
    storeRows(listing.unregistered);
    removeVanishedRows(recordings, listing);
}

void MigrationService::migrateInBackground(const AudioDurationProbe& durationOf)
{
    const QString recordings = Paths::sessions();
    BackgroundScan& scan = background();
    Listing listing = listUnregistered(prepare() ? recordings : QString(), scan.inHand);
    removeVanishedRows(recordings, listing);

    // What needs no probe is stored now, the recordings as they are probed.
    std::vector<Item> now, later;
    for (Item& item : listing.unregistered)
        (item.isFolder || !durationOf ? now : later).push_back(std::move(item));
    storeRows(now);
    if (later.empty())
        return;
    if (scan.running) {
        // Only what the running scan has not got: it takes these on as well.
        for (Item& item : later)
            probe(item, durationOf);
        storeRows(later);
        return;
    }

    for (const Item& item : later)
        scan.inHand.insert(placeKey(item.folder, item.name));
    scan.running = true;
    scan.stop = std::make_shared<std::atomic<bool>>(false);
    if (!scan.quitHooked && QCoreApplication::instance()) {
        scan.quitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { stopBackgroundScan(); });
    }
    scan.worker = std::thread([items = std::move(later), durationOf, stop = scan.stop]() mutable {
        constexpr qint64 batchMilliseconds = 250;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        std::vector<Item> batch;
        auto hand = [&](bool last) {
            MainScheduler::runOnMainThread([batch = std::move(batch), stop, last] {
                if (*stop)
                    return;
                storeRows(batch);
                for (const Item& item : batch)
                    background().inHand.remove(placeKey(item.folder, item.name));
                if (last)
                    finishBackgroundScan();
            });
            batch.clear();
            sinceBatch.restart();
        };
        for (Item& item : items) {
            if (*stop)
                return;
            // A file deleted since the listing gets no row.
            item.vanished = !item.isFolder && !QFileInfo::exists(item.path);
            if (!item.vanished)
                probe(item, durationOf);
            batch.push_back(std::move(item));
            if (sinceBatch.elapsed() >= batchMilliseconds)
                hand(false);
        }
        hand(true);
    });
}

bool MigrationService::isScanning() { return background().running; }

void MigrationService::stopBackgroundScan()
{
    BackgroundScan& scan = background();
    if (!scan.running)
        return;
    *scan.stop = true;
    finishBackgroundScan();
}

const ObservableValue<qint64>& MigrationService::registeredRows() { return registered(); }
