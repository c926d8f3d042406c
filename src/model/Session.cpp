/*
 * Derives a library row's kind and extension from its stored file name. It builds the row's
 * on-disk path and shown name below the recordings folder, and refuses any stored folder or name
 * that would step outside it. filePath feeds both displayName and isInside. The overloads without
 * a folder argument use Paths::sessions().
 */
#include "model/Session.h"

#include "model/Paths.h"

#include <QDir>

void Session::setFilename(std::optional<QString> filename)
{
    filename_ = std::move(filename);
    if (!filename_) {
        isDirectory = true;
        return;
    }
    // Only the text after the last dot of the last component counts: "Take 1.m4a" gives "m4a",
    // while "Etudes" and "Etudes." both give an empty type, which makes the row a folder.
    const QString lastComponent = filename_->section(QLatin1Char('/'), -1);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    type = dot < 0 ? QString() : lastComponent.mid(dot + 1);
    if (type.isEmpty())
        isDirectory = true;
}

QString Session::filePath() const { return filePath(Paths::sessions()); }

QString Session::filePath(const QString& recordingsFolder) const
{
    // An unsafe folder part refuses the whole path, so callers get an empty text and never a
    // partial path.
    if (!isSafeRelativePath(path))
        return {};
    QString result = recordingsFolder;
    if (!path.isEmpty())
        result += QLatin1Char('/') + path;
    if (filename_) {
        if (!isSafeName(*filename_))
            return {};
        result += QLatin1Char('/') + *filename_;
    }
    return result;
}

QString Session::displayName() const { return displayName(Paths::sessions()); }

QString Session::displayName(const QString& recordingsFolder) const
{
    // When filePath refuses the row, the shown name falls back to the last component of the raw
    // stored name; a row with neither a safe path nor a name shows an empty text.
    const QString path = filePath(recordingsFolder);
    const QString lastComponent = !path.isEmpty() ? path.section(QLatin1Char('/'), -1)
                                                  : filename_.value_or(QString()).section(QLatin1Char('/'), -1);
    if (isDirectory)
        return lastComponent;
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    // Example: ".notes" stays whole because its dot is at index 0, while "Take.1.m4a" becomes
    // "Take.1".
    return dot > 0 ? lastComponent.left(dot) : lastComponent;
}

bool Session::isInside(const Session& folder, bool recursive) const
{
    const QString own = filePath();
    const QString outer = folder.filePath();
    if (own.isEmpty() || outer.isEmpty())
        return false;
    // Both paths are made absolute and cleaned before splitting, so relative folders and doubled
    // slashes compare in the same form.
    const QStringList ownParts = QDir::cleanPath(QDir(own).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList outerParts
        = QDir::cleanPath(QDir(outer).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Example: with outer /r/Scales (2 parts), /r/Scales/Take.m4a has 3 parts and passes both
    // tests; /r/Scales/A/Take.m4a has 4 and passes only the recursive one; /r/Scales itself fails
    // both.
    if (recursive ? ownParts.size() <= outerParts.size() : ownParts.size() != outerParts.size() + 1)
        return false;
    for (qsizetype i = 0; i < outerParts.size(); ++i) {
        if (ownParts[i] != outerParts[i])
            return false;
    }
    return true;
}

bool Session::isSafeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool Session::isSafeRelativePath(const QString& path)
{
    if (path.isEmpty())
        return true;
    // Empty parts are not skipped, so "a//b", "/a" or "a/" yield an empty part, which isSafeName
    // refuses.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (!isSafeName(part))
            return false;
    }
    return true;
}
