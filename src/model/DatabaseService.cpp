#include "model/DatabaseService.h"

#include "model/LegacyDatabaseConverter.h"
#include "model/Paths.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSetAside.h"
#include "platform/Keychain.h"
#include "platform/MainScheduler.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

struct ThreadConnection {
    quint64 generation = 0;
    QString file;
    std::unique_ptr<Database> database;
};

ThreadConnection& threadConnection()
{
    thread_local ThreadConnection connection;
    return connection;
}

// rename(2): atomic, replaces a file at the target, fails for a non-empty folder.
bool renamePath(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

void reportNonFatal(const QString& description) { ErrorReporter::recordError(QStringLiteral("database"), description); }

const QStringList journalSuffixes { QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal") };

// Puts a set-aside database (and its journals) back in its place, over whatever is there.
void putBack(const QString& keptAs, const QString& file)
{
    QString why;
    if (!renamePath(keptAs, file, &why)) {
        qCCritical(lcDatabase).noquote()
            << QStringLiteral("The database “%1” could not be put back as “%2”: %3").arg(keptAs, file, why);
        return;
    }
    for (const QString& suffix : journalSuffixes) {
        if (QFileInfo::exists(keptAs + suffix) && !renamePath(keptAs + suffix, file + suffix, &why))
            qCCritical(lcDatabase).noquote()
                << QStringLiteral("“%1” could not be put back: %2").arg(keptAs + suffix, why);
    }
    qCWarning(lcDatabase).noquote() << QStringLiteral("The database “%1” is back in its place.").arg(file);
}

// SQLite's lock bytes in the database file: every connection in WAL mode holds a read lock
// on the shared range while it is open, and takes one on the pending byte to start reading.
constexpr off_t sqlitePendingByte = 0x40000000;
constexpr off_t sqliteLockBytes = 512;

// What a run that could only read the database leaves beside it: SQLite gives the log and
// the index it makes the database file's permissions, read-only then. Once the file may be
// written again they block every write. The index holds nothing of its own (SQLite rebuilds
// it from the log when no connection has the database open), so it goes, and so does an
// empty log; a log that holds pages is never touched: the error names it.
//
// Only before this process opens the file: the lock taken here goes with its descriptor,
// and closing a descriptor of the file drops every lock the process's connections hold on it.
DatabaseError clearUnwritableLeftovers(const QString& file)
{
    const QString log = Database::besideFile(file, "-wal");
    const QString index = Database::besideFile(file, "-shm");
    const auto blocks = [](const QString& path) { return QFileInfo(path).isFile() && !Database::mayWrite(path); };
    const bool logBlocks = blocks(log);
    const bool indexBlocks = blocks(index);
    if ((!logBlocks && !indexBlocks) || !QFileInfo(file).isFile() || !Database::mayWrite(file))
        return {};
    if (logBlocks && QFileInfo(log).size() > 0)
        return DatabaseError { DatabaseError::Kind::unwritable, 0,
            QStringLiteral("its log “%1” holds changes not yet written into it and cannot be written").arg(log) };

    // Held against every connection, of any process, while the leftovers go: one that has
    // the database open holds its shared bytes, and one that starts waits on the pending byte.
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct flock hold { };
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    hold.l_start = sqlitePendingByte;
    hold.l_len = sqliteLockBytes;
    if (::fcntl(descriptor, F_OFD_SETLK, &hold) == 0) {
        for (const QString& leftover : { index, log }) {
            if (!blocks(leftover))
                continue;
            if (::unlink(QFile::encodeName(leftover).constData()) == 0)
                qCWarning(lcDatabase).noquote()
                    << QStringLiteral("“%1”, left unwritable by a run that could only read the database, was removed: "
                                      "it held nothing the database needs.")
                           .arg(leftover);
            else
                qCWarning(lcDatabase).noquote() << QStringLiteral("“%1” could not be removed: %2")
                                                       .arg(leftover, QString::fromLocal8Bit(std::strerror(errno)));
        }
    } else {
        qCInfo(lcDatabase).noquote() << QStringLiteral(
            "“%1” cannot be written, and another program has the database open: it stays.")
                                            .arg(indexBlocks ? index : log);
    }
    ::close(descriptor);
    return {};
}

// What keeps a database from being written, when it is not its folder: the log, the index
// or the file itself.
QString unwritableItem(const QString& file)
{
    for (const QString& item : { Database::besideFile(file, "-wal"), Database::besideFile(file, "-shm"), file }) {
        if (QFileInfo::exists(item) && !Database::mayWrite(item))
            return item;
    }
    return {};
}

} // namespace

DatabaseService& DatabaseService::shared()
{
    static DatabaseService* service = new DatabaseService;
    return *service;
}

DatabaseService::DatabaseService() = default;

void DatabaseService::setLocations(std::optional<Locations> locations)
{
    {
        QMutexLocker lock(&mutex_);
        locations_ = std::move(locations);
        rebuild_.reset();
        richerCopy_.reset();
        readOnlyFile_.clear();
        readOnlyTold_ = false;
        ++generation_;
    }
    QMutexLocker opening(&conversionMutex_);
    checkedFiles_.clear();
    lastStop_.reset();
}

DatabaseService::Locations DatabaseService::locations() const
{
    QMutexLocker lock(&mutex_);
    if (locations_)
        return *locations_;
    return Locations { Paths::applicationSupport(), Paths::documents() };
}

void DatabaseService::setOlderDatabaseKeyProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&mutex_);
    olderKey_ = std::move(provider);
}

void DatabaseService::setConverterProgram(QString program)
{
    QMutexLocker lock(&mutex_);
    converterProgram_ = std::move(program);
}

void DatabaseService::setFileMover(FileMover mover)
{
    QMutexLocker lock(&mutex_);
    fileMover_ = std::move(mover);
}

QString DatabaseService::configurationFolder() const
{
    return locations().applicationSupport + QLatin1Char('/') + QLatin1String(configurationFolderName);
}

QString DatabaseService::olderConfigurationFolder() const
{
    return locations().documents + QLatin1Char('/') + QLatin1String(olderConfigurationFolderName);
}

QString DatabaseService::databaseFile() const
{
    return configurationFolder() + QLatin1Char('/') + QLatin1String(databaseFileName);
}

QString DatabaseService::temporaryFile() const
{
    return configurationFolder() + QLatin1Char('/') + QLatin1String(temporaryFileName);
}

DatabaseService::Configuration DatabaseService::configuration()
{
    const QString folder = configurationFolder();
    const QString older = olderConfigurationFolder();
    if (QFileInfo::exists(older)) {
        // A plain rename: it never creates the parent and never merges into an existing folder.
        QString error;
        bool moved = false;
        if (QFileInfo::exists(folder))
            error = QStringLiteral("“%1” couldn’t be moved to “%2” because an item with the same name already exists.")
                        .arg(QLatin1String(olderConfigurationFolderName), QLatin1String(configurationFolderName));
        else
            moved = renamePath(older, folder, &error);
        if (!moved) {
            qCInfo(lcDatabase).noquote() << error;
            reportNonFatal(error);
        }
    }
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        const QString error = QStringLiteral("The folder “%1” could not be created.").arg(folder);
        qCInfo(lcDatabase).noquote() << error;
        reportNonFatal(error);
    }
    Configuration configuration;
    configuration.fileURL = folder + QLatin1Char('/') + QLatin1String(databaseFileName);
    configuration.schemaVersion = 1;
    configuration.migrationBlock = &DatabaseService::migrate;
    return configuration;
}

void DatabaseService::migrate(SQLite::Database& connection, int oldSchemaVersion)
{
    if (oldSchemaVersion == 0)
        connection.exec("UPDATE \"NoteHistory\" SET \"playCount\" = 0");
    qCInfo(lcDatabase).noquote() << "Migration complete.";
}

Database* DatabaseService::openRealm()
{
    const Configuration config = configuration();
    ThreadConnection& slot = threadConnection();
    const quint64 generation = generation_.load();
    if (slot.database && slot.generation == generation && slot.file == config.fileURL)
        return slot.database.get();
    slot.database.reset();

    DatabaseError error;
    std::unique_ptr<Database> database;
    {
        // One opening at a time: a thread that waited here finds the file converted or rebuilt.
        QMutexLocker opening(&conversionMutex_);
        database = openChecked(config, error);
        if (!database)
            lastStop_ = Stop { error.kind, config.fileURL, error.description(), damage_,
                error.kind == DatabaseError::Kind::unwritable ? unwritableItem(config.fileURL) : QString() };
    }
    if (!database) {
        if (error.kind != DatabaseError::Kind::fileAccess) {
            qCInfo(lcDatabase).noquote() << "Realm: " + error.description();
            reportNonFatal(error.description());
        }
        return nullptr;
    }
    // The opening may wait for another program's lock (before any window shows); after
    // that the main thread never waits longer than a frame.
    if (MainScheduler::isMainThread())
        database->setBusyTimeout(mainThreadBusyTimeoutMs);
    if (database->isReadOnly()) {
        QMutexLocker lock(&mutex_);
        if (readOnlyFile_.isEmpty())
            qCWarning(lcDatabase).noquote()
                << QStringLiteral("The database “%1” is read-only: nothing can be stored.").arg(config.fileURL);
        readOnlyFile_ = config.fileURL;
    }
    slot.generation = generation;
    slot.file = config.fileURL;
    slot.database = std::move(database);
    return slot.database.get();
}

std::unique_ptr<Database> DatabaseService::openChecked(const Configuration& config, DatabaseError& error)
{
    damage_.clear();
    // The first opening in the process: no connection of its own has the file open yet.
    if (!checkedFiles_.contains(config.fileURL)) {
        error = clearUnwritableLeftovers(config.fileURL);
        if (error)
            return nullptr;
    }
    std::unique_ptr<Database> database
        = Database::open(config.fileURL, config.schemaVersion, config.migrationBlock, &error);
    if (!database && error.kind == DatabaseError::Kind::fileAccess) {
        keyedOpeningFailed_ = false;
        database = removeEncryption(config);
        // A conversion that failed for want of disk space or of the program keeps the file
        // for the next start; only a file that no key opens is taken for damaged.
        if (!database && !keyedOpeningFailed_)
            return nullptr;
    }
    if (database) {
        // The first opening in the process reads the whole file once; later ones trust it.
        if (checkedFiles_.contains(config.fileURL))
            return database;
        const DatabaseError check = database->checkIntegrity();
        if (!check) {
            checkedFiles_.insert(config.fileURL);
            lookForRicherCopy(config.fileURL, *database);
            return database;
        }
        database.reset();
        // A check that could not run (no space, the disk failed) says nothing about the file.
        if (check.kind != DatabaseError::Kind::damaged) {
            error = check;
            return nullptr;
        }
        return rebuild(config, check.description(), error);
    }
    // Only a file that reads as damaged is rebuilt (a folder in its place among them); a
    // lock, a full disk, a disk error or a permission says nothing about the file.
    const bool damaged = error.kind == DatabaseError::Kind::damaged || error.kind == DatabaseError::Kind::fileAccess
        || (error.kind == DatabaseError::Kind::unwritable && QFileInfo(config.fileURL).isDir());
    if (!damaged)
        return nullptr;
    return rebuild(config, error.description(), error);
}

std::unique_ptr<Database> DatabaseService::rebuild(
    const Configuration& config, const QString& reason, DatabaseError& error)
{
    const QString file = config.fileURL;
    const QString folder = QFileInfo(file).absolutePath();
    const QString building = folder + QLatin1Char('/') + QLatin1String(rebuildFileName);
    damage_ = reason;
    qCWarning(lcDatabase).noquote() << QStringLiteral("The database “%1” cannot be used: %2").arg(file, reason);
    const auto removeBuilding = [&building] {
        deleteFileIfExists(building);
        for (const QString& suffix : journalSuffixes)
            deleteFileIfExists(building + suffix);
    };
    const auto fail = [&](DatabaseError cause, const QString& what) -> std::unique_ptr<Database> {
        cause.message = QStringLiteral("%1: %2").arg(what, cause.message);
        qCWarning(lcDatabase).noquote()
            << QStringLiteral("The database “%1” was left as it is; %2").arg(file, cause.message);
        error = cause;
        return nullptr;
    };

    // The new database is made whole under another name; the damaged file stays in its
    // place until then, so a start that ends on the way leaves it as it was.
    removeBuilding();
    DatabaseRecovery::Outcome salvaged;
    {
        DatabaseError made;
        std::unique_ptr<Database> fresh = Database::open(building, config.schemaVersion, config.migrationBlock, &made);
        if (!fresh) {
            removeBuilding();
            return fail(made, QStringLiteral("a new database could not be made"));
        }
        salvaged = DatabaseRecovery::salvage(file, *fresh, { QDir::tempPath(), folder });
        DatabaseError finished = salvaged.failure;
        if (!finished) {
            // The file alone must hold everything before it takes the old one's place.
            try {
                const std::string mode = fresh->connection().execAndGet("PRAGMA journal_mode = DELETE").getString();
                if (mode != "delete")
                    finished = DatabaseError { DatabaseError::Kind::other, 0,
                        QStringLiteral("its log could not be written back (%1)").arg(QString::fromStdString(mode)) };
            } catch (const SQLite::Exception& exception) {
                finished = Database::failureOf(exception, fresh->connection());
            }
        }
        fresh.reset();
        if (!finished && QFileInfo::exists(building + QStringLiteral("-wal")))
            finished = DatabaseError { DatabaseError::Kind::other, 0, QStringLiteral("its log was left behind") };
        if (finished) {
            removeBuilding();
            return fail(finished, QStringLiteral("the rebuilt database could not be written"));
        }
    }

    // Its journals go with it: a new file must never meet the old file's log.
    const QString keptAs = FileSetAside::setAside(file, journalSuffixes);
    if (keptAs.isEmpty()) {
        removeBuilding();
        return fail(DatabaseError { DatabaseError::Kind::unwritable, 0, QString() },
            QStringLiteral("the damaged database could not be set aside"));
    }
    QString why;
    if (!renamePath(building, file, &why)) {
        const int cause = errno;
        putBack(keptAs, file);
        removeBuilding();
        const DatabaseError::Kind kind
            = cause == ENOSPC || cause == EDQUOT ? DatabaseError::Kind::noSpace : DatabaseError::Kind::unwritable;
        return fail(DatabaseError { kind, 0, why }, QStringLiteral("the rebuilt database could not take its place"));
    }
    DatabaseError opened;
    std::unique_ptr<Database> fresh = Database::open(file, config.schemaVersion, config.migrationBlock, &opened);
    if (!fresh) {
        // The original goes back over the rebuilt copy, with its own journals.
        for (const QString& suffix : journalSuffixes)
            deleteFileIfExists(file + suffix);
        putBack(keptAs, file);
        return fail(opened, QStringLiteral("the rebuilt database could not be opened"));
    }
    checkedFiles_.insert(file);
    const DatabaseRecovery::Counts& recovered = salvaged.counts;
    QString summary = QStringLiteral("The database was rebuilt (%1); the damaged copy is “%2”; %3 rows were "
                                     "recovered (%4 sessions, %5 with scores, %6 practice days).")
                          .arg(reason, keptAs)
                          .arg(recovered.rows)
                          .arg(recovered.sessions)
                          .arg(recovered.scoredSessions)
                          .arg(recovered.practiceDays);
    if (!salvaged.shortfall.isEmpty())
        summary += QStringLiteral(" Less was read back than it holds: %1.").arg(salvaged.shortfall);
    qCWarning(lcDatabase).noquote() << summary;
    reportNonFatal(summary);
    {
        QMutexLocker lock(&mutex_);
        rebuild_ = Rebuild { reason, keptAs, recovered, salvaged.shortfall };
    }
    error = {};
    damage_.clear();
    return fresh;
}

void DatabaseService::lookForRicherCopy(const QString& file, Database& database)
{
    const QFileInfo info(file);
    const QDir folder = info.absoluteDir();
    QStringList copies = folder.entryList(
        { info.fileName() + QStringLiteral(".unreadable-*") }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    copies.removeIf([](const QString& name) {
        for (const QString& suffix : journalSuffixes) {
            if (name.endsWith(suffix))
                return true;
        }
        return false;
    });
    if (copies.isEmpty())
        return;
    // The copy set aside last: the names carry the moment, so they sort by it.
    const QString newest = folder.filePath(copies.constLast());
    const DatabaseRecovery::Counts held = DatabaseRecovery::count(newest);
    const DatabaseRecovery::Counts inUse = DatabaseRecovery::count(database);
    if (held.sessions + held.practiceDays <= inUse.sessions + inUse.practiceDays)
        return;
    qCWarning(lcDatabase).noquote() << QStringLiteral(
        "The copy “%1” set aside earlier holds more than “%2”: %3 sessions and %4 practice days "
        "against %5 and %6.")
                                           .arg(newest, file)
                                           .arg(held.sessions)
                                           .arg(held.practiceDays)
                                           .arg(inUse.sessions)
                                           .arg(inUse.practiceDays);
    QMutexLocker lock(&mutex_);
    richerCopy_ = RicherCopy { newest, held, inUse };
}

std::optional<DatabaseService::Rebuild> DatabaseService::takeRebuild()
{
    QMutexLocker lock(&mutex_);
    return std::exchange(rebuild_, std::nullopt);
}

std::optional<DatabaseService::RicherCopy> DatabaseService::takeRicherCopy()
{
    QMutexLocker lock(&mutex_);
    return std::exchange(richerCopy_, std::nullopt);
}

std::optional<QString> DatabaseService::takeReadOnly()
{
    QMutexLocker lock(&mutex_);
    if (readOnlyFile_.isEmpty() || readOnlyTold_)
        return std::nullopt;
    readOnlyTold_ = true;
    return readOnlyFile_;
}

bool DatabaseService::isReadOnly() const
{
    QMutexLocker lock(&mutex_);
    return !readOnlyFile_.isEmpty();
}

void DatabaseService::setStopHandler(StopHandler handler)
{
    QMutexLocker lock(&mutex_);
    stopHandler_ = std::move(handler);
}

Database& DatabaseService::realm()
{
    Database* database = openRealm();
    if (!database) {
        qCCritical(lcDatabase).noquote() << "Realm: error";
        Stop stop;
        {
            QMutexLocker opening(&conversionMutex_);
            stop = lastStop_.value_or(
                Stop { DatabaseError::Kind::other, databaseFile(), QString(), QString(), QString() });
        }
        StopHandler handler;
        {
            QMutexLocker lock(&mutex_);
            handler = stopHandler_;
        }
        if (handler)
            handler(stop);
        // Nothing can go on without a database; end without a crash report.
        std::fflush(nullptr);
        std::exit(1);
    }
    return *database;
}

std::unique_ptr<Database> DatabaseService::removeEncryption(const Configuration& configuration)
{
    const QString fileName = QFileInfo(configuration.fileURL).fileName();
    DatabaseError error;
    std::unique_ptr<Database> database = convertLegacyDatabase(configuration, &error);
    if (database) {
        qCInfo(lcDatabase).noquote() << "Remove encryption to existing realm database success: " + fileName;
        return database;
    }
    // A conversion that stopped without a database is a failure, error or not.
    qCInfo(lcDatabase).noquote() << "Remove encryption to existing realm database failed: " + fileName;
    if (error)
        qCInfo(lcDatabase).noquote() << error.description();
    return nullptr;
}

std::unique_ptr<Database> DatabaseService::convertLegacyDatabase(
    const Configuration& configuration, DatabaseError* error)
{
    QString program;
    FileMover mover;
    std::function<QString()> olderKey;
    Configuration keyed = configuration;
    {
        QMutexLocker lock(&mutex_);
        olderKey = olderKey_;
        program = converterProgram_;
        mover = fileMover_ ? fileMover_ : FileMover(&renamePath);
    }
    // Outside the lock: the provider may take its time or call back into the service.
    keyed.encryptionKey
        = olderKey ? olderKey() : Keychain::standard().get(QLatin1String(olderDatabaseKeyItem)).value_or(QString());
    const QString folder = QFileInfo(configuration.fileURL).absolutePath();
    const QString temporary = folder + QLatin1Char('/') + QLatin1String(temporaryFileName);
    if (!deleteFileIfExists(temporary)) {
        if (error)
            *error = DatabaseError { DatabaseError::Kind::other, 0,
                QStringLiteral("The leftover “%1” could not be removed.").arg(QLatin1String(temporaryFileName)) };
        return nullptr;
    }

    const auto outcome
        = LegacyDatabaseConverter(program).exportPlainCopy(keyed.fileURL, temporary, keyed.encryptionKey, error);
    if (outcome != LegacyDatabaseConverter::Outcome::converted) {
        // Only a file the key cannot open is set aside; a missing program is tried again next time.
        keyedOpeningFailed_ = outcome == LegacyDatabaseConverter::Outcome::keyRejected;
        deleteFileIfExists(temporary);
        return nullptr;
    }

    // The original stays until the verified copy replaces it in one rename.
    QString renameError;
    if (!mover(temporary, configuration.fileURL, &renameError)) {
        deleteFileIfExists(temporary);
        if (error)
            *error = DatabaseError { DatabaseError::Kind::other, 0,
                QStringLiteral("The plain copy could not replace the database: %1").arg(renameError) };
        return nullptr;
    }
    return Database::open(configuration.fileURL, configuration.schemaVersion, configuration.migrationBlock, error);
}

bool DatabaseService::deleteFileIfExists(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile::remove(path);
    return !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
}

template <class T> void DatabaseService::create(const T& object)
{
    Database& database = realm();
    DatabaseError error;
    if (!database.write([&](DatabaseWrite& write) { write.add(object); }, &error)) {
        qCInfo(lcDatabase).noquote() << error.description();
        reportNonFatal(error.description());
    }
}

template void DatabaseService::create<Session>(const Session&);
template void DatabaseService::create<SessionData>(const SessionData&);
template void DatabaseService::create<PracticeTracker>(const PracticeTracker&);
template void DatabaseService::create<PracticeTrackerStreak>(const PracticeTrackerStreak&);
