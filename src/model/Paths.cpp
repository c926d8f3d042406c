#include "model/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>
#include <mutex>
#include <optional>

namespace {

struct Roots {
    QString documents;
    QString library;
};

Roots standardRoots()
{
    // The documents folder of "user-dirs.dirs" is taken as written; a relative one is
    // invalid there as in the XDG variables (which main() has already cleared), and the
    // standard folder stands in for it.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir::isAbsolutePath(documents))
        documents = QDir::homePath() + "/Documents";
    return Roots {
        documents + "/Veltoro",
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
    };
}

std::mutex rootsMutex;
// Read on first use (from the environment of that moment) and kept until reset.
std::optional<Roots> cachedRoots;

Roots roots()
{
    std::lock_guard lock(rootsMutex);
    if (!cachedRoots)
        cachedRoots = standardRoots();
    return *cachedRoots;
}

}

QString Paths::documents() { return roots().documents; }
QString Paths::library() { return roots().library; }
QString Paths::applicationSupport() { return roots().library; }

QString Paths::sessions() { return documents() + "/Sessions"; }
QString Paths::importedSessions() { return documents() + "/Sessions/Imported"; }
QString Paths::customTemperaments() { return documents() + "/Custom Temperaments"; }
QString Paths::legacyRecordings() { return documents() + "/recordings"; }

QString Paths::temporary()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString folder
        = base.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/tmp" : base + "/veltoro";
    QDir().mkpath(folder);
    // Recordings and videos are the user's own: nobody else may list or read them.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

bool Paths::claimTemporary()
{
    static std::unique_ptr<QLockFile> held;
    const QString folder = temporary();
    const QString lockPath = folder + "/.lock";
    if (!held || held->fileName() != lockPath) {
        auto lock = std::make_unique<QLockFile>(lockPath);
        lock->setStaleLockTime(0); // only a lock whose process is gone is stale
        if (!lock->tryLock(0))
            return false;
        held = std::move(lock);
    }
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (path == lockPath)
            continue;
        const QFileInfo info = entries.fileInfo();
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    return true;
}

void Paths::setRootsForTesting(const QString& documents, const QString& library)
{
    std::lock_guard lock(rootsMutex);
    if (documents.isEmpty())
        cachedRoots.reset();
    else
        cachedRoots = Roots { documents, library };
}
