#include "model/MigrationService.h"

#include "model/DatabaseService.h"
#include "model/FileUtilities.h"
#include "model/Paths.h"
#include "platform/ErrorReporter.h"
#include "platform/FilesInProgress.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The extension as the session row keeps it: the text after the last dot.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void registerItem(
    const QFileInfo& item, const QString& recordings, const MigrationService::AudioDurationProbe& durationOf)
{
    const QString name = item.fileName();
    // A folder is a folder whatever its name ("Op. 27", "v1.2"); files go by their extension.
    const bool isFolder = item.isDir();
    const QString extension = extensionOf(name);
    if (!isFolder && !extension.isEmpty() && extension != QLatin1String("wav") && extension != QLatin1String("m4a"))
        return;
    const QString relative = relativePath(recordings, item.filePath());
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : relative.left(slash);

    Database& database = DatabaseService::shared().realm();
    const qint64 existing = database.count<Session>(
        DatabaseQuery().where(QStringLiteral("filename"), name).where(QStringLiteral("path"), folder));
    if (existing > 0)
        return;

    Session session;
    session.name = QStringLiteral("Session");
    session.id = newUniqueId<Session>();
    session.date = QDateTime::currentDateTime();
    session.path = folder;
    session.setFilename(name);
    if (isFolder) {
        session.isDirectory = true;
        session.type.clear();
    }
    if (durationOf && !isFolder) {
        if (const std::optional<double> duration = durationOf(item.filePath()))
            session.duration = *duration;
    }
    if (item.exists())
        session.fileSize = item.size();
    DatabaseService::shared().create(session);
}

void removeVanishedRows(const QString& recordings)
{
    Database& database = DatabaseService::shared().realm();
    std::vector<Session> gone;
    for (Session& session :
        database.objects<Session>(DatabaseQuery().where(QStringLiteral("data"), DatabaseQuery::Comparison::isNull))) {
        // A row whose stored name would lead outside the recordings folder has no file here.
        const QString path = session.filePath(recordings);
        const QFileInfo item(path);
        // A file without extension has a folder row: either kind is there; a pipe is not.
        if (path.isEmpty() || !item.exists() || (!item.isDir() && !item.isFile()))
            gone.push_back(std::move(session));
    }
    if (gone.empty())
        return;
    DatabaseError error;
    if (!database.write([&](DatabaseWrite& write) { write.remove(gone); }, &error))
        qCInfo(lcDatabase).noquote() << "Removing the rows of vanished recordings failed: " + error.description();
}

} // namespace

void MigrationService::migrate(const AudioDurationProbe& durationOf)
{
    const QString recordings = Paths::sessions();
    moveOlderRecordings(Paths::legacyRecordings(), recordings);

    if (!QFileInfo::exists(recordings) && !QDir().mkpath(recordings)) {
        const QString error = QStringLiteral("The folder “%1” could not be created.").arg(recordings);
        ErrorReporter::recordError(QStringLiteral("recordings scan"), error);
        qCInfo(lcDatabase).noquote() << QStringLiteral("folder creation failed ") + error;
    }

    DatabaseService::shared().realm();

    // Symbolic links are neither followed nor registered, whatever they point to (a folder
    // or file inside or outside, or nothing): the scan never leaves the recordings folder,
    // never loops, and a folder reached by a link as well is registered once, as itself.
    QDirIterator items(recordings, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (items.hasNext()) {
        items.next();
        const QFileInfo item = items.fileInfo();
        // Only folders and regular files: a named pipe or a device would block the reading of
        // its length and can never play. A file still being written gets its row once whole.
        if (item.isSymLink() || (!item.isDir() && !item.isFile()) || FilesInProgress::contains(item.filePath()))
            continue;
        registerItem(item, recordings, durationOf);
    }

    removeVanishedRows(recordings);
}
