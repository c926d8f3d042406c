#include "audio/TakeJournal.h"

#include "model/FileUtilities.h"
#include "model/Paths.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// The takes as written: relative to the recordings folder.
std::optional<QStringList> writtenTakes()
{
    QFile file(TakeJournal::path());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList takes;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            takes << QString::fromUtf8(line);
    }
    return takes;
}

bool writeTakes(const QStringList& relativeTakes)
{
    QDir().mkpath(Paths::applicationSupport());
    QSaveFile file(TakeJournal::path());
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString& take : relativeTakes)
            file.write(take.toUtf8() + '\n');
        if (file.commit())
            return true;
    }
    qCWarning(lcAudio).noquote() << "the list of takes in progress cannot be written:" << file.errorString();
    return false;
}

} // namespace

QString TakeJournal::path() { return Paths::applicationSupport() + QStringLiteral("/takes-in-progress"); }

std::optional<QStringList> TakeJournal::takes()
{
    const std::optional<QStringList> written = writtenTakes();
    if (!written)
        return std::nullopt;
    QStringList takes;
    for (const QString& take : *written)
        takes << Paths::sessions() + QLatin1Char('/') + take;
    return takes;
}

bool TakeJournal::write(const QStringList& takes)
{
    QStringList relative;
    for (const QString& take : takes) {
        const QString inRecordings = relativePath(Paths::sessions(), take);
        if (!inRecordings.isEmpty())
            relative << inRecordings;
    }
    return writeTakes(relative);
}

bool TakeJournal::add(const QString& take)
{
    const QString relative = relativePath(Paths::sessions(), take);
    if (relative.isEmpty())
        return false; // outside the recordings folder, where nothing is recovered
    QStringList written = writtenTakes().value_or(QStringList());
    if (!written.contains(relative))
        written << relative;
    if (writeTakes(written))
        return true;
    // Without the take written down, only a look at every recording finds it after a crash.
    QFile::remove(path());
    return false;
}

void TakeJournal::remove(const QString& take)
{
    std::optional<QStringList> written = writtenTakes();
    const QString relative = relativePath(Paths::sessions(), take);
    if (!written || !written->contains(relative))
        return;
    written->removeAll(relative);
    writeTakes(*written);
}
