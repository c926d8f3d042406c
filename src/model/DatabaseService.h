#pragma once

#include "model/Database.h"
#include "model/DatabaseRecovery.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The one door to the sessions database: where the file lives, its schema version
// and migration, the conversion of an older encrypted file, and the connection of
// the calling thread.
class DatabaseService {
public:
    struct Configuration {
        QString fileURL;
        int schemaVersion = 1;
        Database::MigrationCallback migrationBlock;
        QString encryptionKey; // only ever set on the conversion's copy
    };

    // The base folders: application support (an XDG data folder) and documents.
    struct Locations {
        QString applicationSupport;
        QString documents;
    };

    static DatabaseService& shared();

    // Computed afresh each time: moves the older "Config" folder into place and
    // creates the configuration folder when missing.
    Configuration configuration();
    // The calling thread's database, or none (after printing why).
    Database* openRealm();
    // The calling thread's database; when none can be opened, prints "Realm: error"
    // and ends the process.
    Database& realm();
    std::unique_ptr<Database> removeEncryption(const Configuration& configuration);
    std::unique_ptr<Database> convertLegacyDatabase(const Configuration& configuration, DatabaseError* error);
    static bool deleteFileIfExists(const QString& path);

    // What the opening did with a file it could not trust (damaged, cut off, not a
    // database, a folder in its place, a schema of another program): it was set aside with
    // its journals, a new database was made, and what could be read of the old one was
    // copied into it. The recordings scan that follows lists the recordings again.
    struct Rebuild {
        QString reason; // why the old file was not used
        QString keptAs; // where the damaged copy lies
        DatabaseRecovery::Counts recovered;
        QString shortfall; // why less was read back than the copy holds, when known
    };
    // The rebuild of this process, once: the application tells the musician.
    std::optional<Rebuild> takeRebuild();

    // A copy set aside by an earlier start that holds more sessions and practice days than
    // the database in use: the musician is told where it lies, so that nothing is dropped
    // without a word.
    struct RicherCopy {
        QString file;
        DatabaseRecovery::Counts held;
        DatabaseRecovery::Counts inUse;
    };
    std::optional<RicherCopy> takeRicherCopy();

    // The database file this process opened for reading only (its permissions): nothing
    // can be stored. Given once, for the application to tell the musician.
    std::optional<QString> takeReadOnly();
    bool isReadOnly() const;

    // Why the database cannot be used at all, so the application cannot go on: a file of
    // a newer version (which is never touched), a file another program holds, a file or
    // folder that cannot be written, a disk that is full or fails. The file is always left
    // as it was.
    struct Stop {
        DatabaseError::Kind kind = DatabaseError::Kind::other;
        QString file;
        QString description;
        QString damage; // why the file reads as damaged, when it does (it could not be rebuilt)
        // For a database that cannot be written: what cannot be, when it is not the folder
        // (the file, its log or its index); empty for the folder.
        QString unwritable;
    };
    // What realm() does when it has no database: print, then hand the reason to the
    // application's handler, which tells the musician and ends the process. Without a
    // handler, the process ends with exit code 1.
    using StopHandler = std::function<void(const Stop&)>;
    void setStopHandler(StopHandler handler);

    // Stores a copy of an unstored object in one write transaction. A failure (a key
    // that is already stored, say) is printed and reported, never passed on.
    template <class T> void create(const T& object);

    QString configurationFolder() const;
    QString olderConfigurationFolder() const;
    QString databaseFile() const;
    QString temporaryFile() const;

    // Injection points for tests and tools. The locations default to the shared
    // folders (Paths); changing them makes every thread open its connection afresh.
    void setLocations(std::optional<Locations> locations);
    Locations locations() const;
    // The key of the older generation's encrypted database; empty turns the
    // conversion off. By default it is the keychain item "olderDatabaseKey" (the
    // keychain file is readable by the user only); a provider replaces that.
    void setOlderDatabaseKeyProvider(std::function<QString()> provider);
    static constexpr const char* olderDatabaseKeyItem = "olderDatabaseKey";
    void setConverterProgram(QString program);
    // How the verified plain copy replaces the database file (rename(2) unless a test says otherwise).
    using FileMover = std::function<bool(const QString& from, const QString& to, QString* error)>;
    void setFileMover(FileMover mover);

    static constexpr const char* databaseFileName = "dbcore.realm";
    static constexpr const char* temporaryFileName = "dbcore_temp.realm";
    // Where a damaged database is rebuilt, until it is whole and takes the file's place.
    static constexpr const char* rebuildFileName = "dbcore_rebuild.realm";
    // How long a database statement on the main thread waits for another program's lock:
    // about a frame, so that the window never freezes; what fails is tried again later.
    static constexpr int mainThreadBusyTimeoutMs = 16;
    static constexpr const char* configurationFolderName = "VeltoroConfig";
    static constexpr const char* olderConfigurationFolderName = "Config";

private:
    DatabaseService();
    static void migrate(SQLite::Database& connection, int oldSchemaVersion);
    // The first opening of a file in the process: opens, checks and, for a file that cannot
    // be trusted, rebuilds it; none (with `error`) when no database can be had.
    std::unique_ptr<Database> openChecked(const Configuration& config, DatabaseError& error);
    std::unique_ptr<Database> rebuild(const Configuration& config, const QString& reason, DatabaseError& error);
    void lookForRicherCopy(const QString& file, Database& database);

    mutable QMutex mutex_;
    std::optional<Locations> locations_;
    std::function<QString()> olderKey_;
    QString converterProgram_ = QStringLiteral("sqlcipher");
    std::atomic<quint64> generation_ { 1 };
    FileMover fileMover_;
    bool keyedOpeningFailed_ = false; // guarded by conversionMutex_
    QSet<QString> checkedFiles_; // guarded by conversionMutex_
    std::optional<Rebuild> rebuild_; // guarded by mutex_
    std::optional<RicherCopy> richerCopy_; // guarded by mutex_
    QString readOnlyFile_; // guarded by mutex_
    bool readOnlyTold_ = false; // guarded by mutex_
    QString damage_; // guarded by conversionMutex_: why the file being opened reads as damaged
    StopHandler stopHandler_;
    std::optional<Stop> lastStop_; // guarded by conversionMutex_
    // Held across a conversion of the older encrypted file, so that it runs once.
    QMutex conversionMutex_;
};

// A random UUID text (upper-case) that no stored object of type T has as its key.
template <class T> QString newUniqueId(const Database& database)
{
    for (;;) {
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!database.exists<T>(key))
            return key;
    }
}

// The same in the calling thread's database.
template <class T> QString newUniqueId() { return newUniqueId<T>(DatabaseService::shared().realm()); }
