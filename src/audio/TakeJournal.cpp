#include "audio/TakeJournal.h"

#include "model/FileUtilities.h"
#include "model/Paths.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

TakeJournal::UnprotectedTakeHandler unprotectedTakeHandler;
TakeJournal::UnfinishedTakeHandler unfinishedTakeHandler;
std::function<void()> afterCheck;

// One reading and writing of the file at a time: a take's finishing writes its copies down
// from the thread that finishes it.
std::mutex& journalMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A copy's line starts so that no take's line can (a take's path is relative), and a
// version that knows no copies drops it as a place outside the recordings folder.
const QByteArray copyMark = QByteArrayLiteral("/copy ");
// A take the musician was told a start could not finish; kept while the take is written down.
const QByteArray toldMark = QByteArrayLiteral("/told ");

// The journal's bytes, read without waiting on whatever is at its name (an ordinary open
// of a named pipe waits for a writer) and never through a link: at most mostBytes + 1, so
// that a longer journal shows itself. Nothing when it is missing, cannot be read or is no
// regular file (logged, unless it is missing).
std::optional<QByteArray> readJournal()
{
    const QByteArray name = QFile::encodeName(TakeJournal::path());
    const FileDescriptor journal(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!journal.isOpen()) {
        const int code = errno;
        if (code == ELOOP)
            qCWarning(lcAudio) << "recorder: the list of takes in progress is a link; it is not read";
        else if (code != ENOENT)
            qCWarning(lcAudio).noquote() << "recorder: the list of takes in progress cannot be read:"
                                         << FileSystem::errorDescription(code);
        return std::nullopt;
    }
    struct stat status { };
    if (::fstat(journal.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        qCWarning(lcAudio).noquote() << "recorder: the list of takes in progress is"
                                     << FileSystem::kindOfItem(status.st_mode) << "instead of a file; it is not read";
        return std::nullopt;
    }
    QByteArray data(TakeJournal::mostBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(journal.get(), data.data() + filled, static_cast<size_t>(data.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            qCWarning(lcAudio).noquote() << "recorder: the list of takes in progress cannot be read:"
                                         << FileSystem::errorDescription(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += got;
    }
    data.truncate(filled);
    return data;
}

// Whether a line names a place below the recordings folder the way the recorder writes
// one: relative, without empty, "." or ".." parts, and the same bytes once decoded (a line
// that is not would name some other file).
bool isWellFormed(QByteArrayView line, const QString& take)
{
    if (line.contains('\0') || QFile::encodeName(take) != line)
        return false;
    for (const QString& part : take.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

// A copy's line: the device and inode numbers of the copy and of the take it was made
// from, then the take relative to the recordings folder.
struct CopyLine {
    QString take;
    quint64 device = 0;
    quint64 copy = 0;
    quint64 original = 0;
    QByteArray line() const
    {
        return copyMark + QByteArray::number(device) + ' ' + QByteArray::number(copy) + ' '
            + QByteArray::number(original) + ' ' + QFile::encodeName(take);
    }
};

struct Written {
    QStringList takes; // relative to the recordings folder, each once
    std::vector<CopyLine> copies;
    QStringList told; // takes the musician was told could not be finished
    bool dropped = false; // lines were left out (and logged)
};

// A copy's line as written, or nothing when it is none.
std::optional<CopyLine> readCopyLine(QByteArrayView line)
{
    if (!line.startsWith(copyMark))
        return std::nullopt;
    CopyLine copy;
    qsizetype at = copyMark.size();
    for (quint64* number : { &copy.device, &copy.copy, &copy.original }) {
        const qsizetype end = line.indexOf(' ', at);
        bool ok = false;
        if (end > at)
            *number = QByteArray(line.data() + at, end - at).toULongLong(&ok);
        if (!ok)
            return CopyLine {}; // marked as a copy, but not one: an empty take
        at = end + 1;
    }
    const QByteArrayView take = line.sliced(at);
    copy.take = QString::fromUtf8(take);
    if (!isWellFormed(take, copy.take))
        return CopyLine {};
    return copy;
}

// The takes as written, within the journal's bounds; nothing as readJournal().
std::optional<Written> writtenTakes()
{
    std::optional<QByteArray> data = readJournal();
    if (!data)
        return std::nullopt;
    // Past its bounds the journal is not the recorder's writing, and a take of ours may
    // lie beyond what would be read: it is gone by as if there were none, so that every
    // recording is looked at.
    const auto beyondBounds = [](const char* what, qsizetype bound) {
        qCWarning(lcAudio) << "recorder: the list of takes in progress holds more than" << bound << what
                           << "; every recording is looked at instead";
        return std::nullopt;
    };
    if (data->size() > TakeJournal::mostBytes)
        return beyondBounds("bytes", TakeJournal::mostBytes);
    Written written;
    qsizetype entries = 0;
    qsizetype tooLong = 0;
    for (qsizetype start = 0; start < data->size();) {
        qsizetype end = data->indexOf('\n', start);
        if (end < 0)
            end = data->size();
        const QByteArrayView line(data->constData() + start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (entries == TakeJournal::mostEntries)
            return beyondBounds("entries", TakeJournal::mostEntries);
        ++entries;
        if (line.size() > TakeJournal::longestEntry) {
            ++tooLong;
            continue;
        }
        if (line.startsWith(toldMark)) {
            const QByteArrayView told = line.sliced(toldMark.size());
            const QString take = QString::fromUtf8(told);
            if (isWellFormed(told, take) && !written.told.contains(take))
                written.told << take;
            else
                written.dropped = true;
            continue;
        }
        if (std::optional<CopyLine> copy = readCopyLine(line)) {
            if (copy->take.isEmpty()) {
                qCWarning(lcAudio) << "recorder: the list of takes in progress holds a copy's line that is none; it "
                                      "is dropped";
                written.dropped = true;
            } else {
                written.copies.push_back(std::move(*copy));
            }
            continue;
        }
        const QString take = QString::fromUtf8(line);
        if (!isWellFormed(line, take)) {
            qCWarning(lcAudio) << "recorder: the list of takes in progress names" << take
                               << "which is no place in the recordings folder; it is dropped";
            written.dropped = true;
            continue;
        }
        if (written.takes.contains(take)) {
            written.dropped = true;
            continue;
        }
        written.takes << take;
    }
    if (tooLong > 0)
        qCWarning(lcAudio) << "recorder:" << tooLong << "lines of the list of takes in progress are longer than"
                           << TakeJournal::longestEntry << "bytes; they are dropped";
    written.dropped = written.dropped || tooLong > 0;
    return written;
}

// Where a well-formed take leads.
enum class Place {
    file, // a regular file inside the recordings folder, reached through no link
    missing, // nothing there (any more), and nothing in the way is a link
    refused, // a link on the way, or something other than a regular file (why says which)
};

// The folders below the recordings folder reached so far, each held open, by the path
// relative to it ("" for the recordings folder itself); none for one that is not there.
using ReachedFolders = QHash<QString, std::shared_ptr<const FileDescriptor>>;

// Follows the take a folder at a time from the recordings folder, never through a link,
// so that nothing outside the folder (a link to a folder of videos) is ever taken for it.
// *reached gets the take's folder, held open, for all that is done to it afterwards.
Place placeOf(const QString& take, ReachedFolders& folders, ReachedFile* reached, QString* why)
{
    const QStringList parts = take.split(QLatin1Char('/'));
    const QString folderPath = parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
    reached->name = QFile::encodeName(parts.last());
    reached->path = Paths::sessions() + QLatin1Char('/') + take;
    if (!folders.contains(folderPath)) {
        auto folder = std::make_shared<FileDescriptor>(
            ::open(QFile::encodeName(Paths::sessions()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder->isOpen()) {
            if (errno == ENOENT)
                return Place::missing;
            *why = QStringLiteral("cannot be reached: the recordings folder cannot be opened: ")
                + FileSystem::errorDescription(errno);
            return Place::refused;
        }
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const QByteArray name = QFile::encodeName(parts[i]);
            struct stat status { };
            if (::fstatat(folder->get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) {
                    *why = QStringLiteral("cannot be reached: ") + FileSystem::errorDescription(errno);
                    return Place::refused;
                }
                folders.insert(folderPath, nullptr);
                return Place::missing;
            }
            if (!S_ISDIR(status.st_mode)) {
                *why = QStringLiteral("passes through “%1”, which is %2, not a folder")
                           .arg(parts[i], FileSystem::kindOfItem(status.st_mode));
                return Place::refused;
            }
            folder->reset(::openat(folder->get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder->isOpen()) {
                *why = QStringLiteral("cannot be reached: ") + FileSystem::errorDescription(errno);
                return Place::refused;
            }
        }
        folders.insert(folderPath, folder);
    }
    reached->folder = folders.value(folderPath);
    if (!reached->folder)
        return Place::missing;
    struct stat status { };
    if (::fstatat(reached->folder->get(), reached->name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Place::missing;
        *why = QStringLiteral("cannot be reached: ") + FileSystem::errorDescription(errno);
        return Place::refused;
    }
    if (S_ISREG(status.st_mode))
        return Place::file;
    *why = QStringLiteral("is ") + FileSystem::kindOfItem(status.st_mode) + QStringLiteral(", not a recording");
    return Place::refused;
}

bool writeTakes(const Written& written, QString* reason = nullptr)
{
    QDir().mkpath(Paths::applicationSupport());
    // Something else under the journal's name (a named pipe, a link) makes way for a file:
    // writing through it could wait for ever or change a file elsewhere.
    const QByteArray name = QFile::encodeName(TakeJournal::path());
    struct stat status { };
    if (::lstat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        qCWarning(lcAudio).noquote() << "recorder: the list of takes in progress was"
                                     << FileSystem::kindOfItem(status.st_mode)
                                     << "instead of a file; a file replaces it";
        ::unlink(name.constData());
    }
    QSaveFile file(TakeJournal::path());
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString& take : written.takes)
            file.write(take.toUtf8() + '\n');
        for (const CopyLine& copy : written.copies)
            file.write(copy.line() + '\n');
        // What was told goes with its take.
        for (const QString& take : written.told) {
            if (written.takes.contains(take))
                file.write(toldMark + take.toUtf8() + '\n');
        }
        if (file.commit())
            return true;
    }
    qCWarning(lcAudio).noquote() << "the list of takes in progress cannot be written:" << file.errorString();
    if (reason)
        *reason = file.errorString();
    return false;
}

} // namespace

QString TakeJournal::path() { return Paths::applicationSupport() + QStringLiteral("/takes-in-progress"); }

std::optional<std::vector<ReachedFile>> TakeJournal::reachedTakes()
{
    const std::lock_guard lock(journalMutex());
    std::optional<Written> written = writtenTakes();
    if (!written)
        return std::nullopt;
    ReachedFolders folders;
    QStringList kept;
    std::vector<ReachedFile> takes;
    for (const QString& take : std::as_const(written->takes)) {
        QString why;
        ReachedFile reached;
        if (placeOf(take, folders, &reached, &why) == Place::refused) {
            qCWarning(lcAudio).noquote() << QStringLiteral(
                "recorder: the take in progress “%1” %2; it is dropped from the list and left as it is")
                                                .arg(take, why);
            written->dropped = true;
            continue;
        }
        kept << take;
        takes.push_back(std::move(reached));
    }
    if (written->dropped) {
        written->takes = kept;
        writeTakes(*written);
    }
    if (afterCheck)
        afterCheck();
    return takes;
}

std::optional<QStringList> TakeJournal::takes()
{
    const std::optional<std::vector<ReachedFile>> reached = reachedTakes();
    if (!reached)
        return std::nullopt;
    QStringList paths;
    for (const ReachedFile& take : *reached)
        paths << take.path;
    return paths;
}

bool TakeJournal::write(const QStringList& takes)
{
    const std::lock_guard lock(journalMutex());
    QStringList relative;
    for (const QString& take : takes) {
        const QString inRecordings = relativePath(Paths::sessions(), take);
        if (!inRecordings.isEmpty())
            relative << inRecordings;
    }
    Written written = writtenTakes().value_or(Written());
    written.takes = relative;
    return writeTakes(written);
}

bool TakeJournal::add(const QString& take)
{
    const QString relative = relativePath(Paths::sessions(), take);
    if (relative.isEmpty())
        return false; // outside the recordings folder, where nothing is recovered
    QString reason;
    {
        const std::lock_guard lock(journalMutex());
        Written written = writtenTakes().value_or(Written());
        if (!written.takes.contains(relative))
            written.takes << relative;
        // A new take at the name: should it stay unfinished, that is news again.
        written.told.removeAll(relative);
        if (writeTakes(written, &reason))
            return true;
        // Without the take written down, only a look at every recording finds it after a crash.
        QFile::remove(path());
    }
    if (unprotectedTakeHandler)
        unprotectedTakeHandler(path(), reason);
    return false;
}

void TakeJournal::remove(const QString& take)
{
    const std::lock_guard lock(journalMutex());
    std::optional<Written> written = writtenTakes();
    const QString relative = relativePath(Paths::sessions(), take);
    if (!written || !written->takes.contains(relative))
        return;
    written->takes.removeAll(relative);
    writeTakes(*written);
}

bool TakeJournal::addCopy(const QString& take, quint64 device, quint64 copy, quint64 original)
{
    const QString relative = relativePath(Paths::sessions(), take);
    if (relative.isEmpty())
        return false; // no start looks there
    const std::lock_guard lock(journalMutex());
    std::optional<Written> written = writtenTakes();
    // Without a journal a start looks at every recording, and goes by no copy's line: one
    // started now would only hide that the takes were lost.
    if (!written)
        return false;
    written->copies.push_back({ relative, device, copy, original });
    return writeTakes(*written);
}

void TakeJournal::removeCopy(const QString& take, quint64 device, quint64 copy)
{
    const std::lock_guard lock(journalMutex());
    std::optional<Written> written = writtenTakes();
    const QString relative = relativePath(Paths::sessions(), take);
    if (!written)
        return;
    const auto isIt
        = [&](const CopyLine& line) { return line.take == relative && line.device == device && line.copy == copy; };
    const auto end = std::remove_if(written->copies.begin(), written->copies.end(), isIt);
    if (end == written->copies.end())
        return;
    written->copies.erase(end, written->copies.end());
    writeTakes(*written);
}

std::vector<TakeJournal::Copy> TakeJournal::reachedCopies()
{
    const std::lock_guard lock(journalMutex());
    std::optional<Written> written = writtenTakes();
    if (!written)
        return {};
    ReachedFolders folders;
    std::vector<CopyLine> kept;
    std::vector<Copy> copies;
    for (const CopyLine& line : written->copies) {
        QString why;
        Copy copy { {}, line.device, line.copy, line.original };
        if (placeOf(line.take, folders, &copy.take, &why) == Place::refused) {
            qCWarning(lcAudio).noquote() << QStringLiteral(
                "recorder: the copy made beside “%1” is not looked for: the take %2")
                                                .arg(line.take, why);
            written->dropped = true;
            continue;
        }
        kept.push_back(line);
        copies.push_back(std::move(copy));
    }
    if (written->dropped) {
        written->copies = kept;
        writeTakes(*written);
    }
    return copies;
}

void TakeJournal::tellUnfinished(const QString& take, const QString& why)
{
    const QString relative = relativePath(Paths::sessions(), take);
    if (relative.isEmpty() || !unfinishedTakeHandler)
        return;
    {
        const std::lock_guard lock(journalMutex());
        std::optional<Written> written = writtenTakes();
        if (written && written->told.contains(relative))
            return;
        // The mark goes with the take's line. Without one to keep it in, the musician is
        // told again at the next start: once too often rather than never.
        if (written && written->takes.contains(relative)) {
            written->told << relative;
            writeTakes(*written);
        }
    }
    unfinishedTakeHandler(take, why);
}

void TakeJournal::setUnfinishedTakeHandler(UnfinishedTakeHandler handler)
{
    unfinishedTakeHandler = std::move(handler);
}

void TakeJournal::setUnprotectedTakeHandler(UnprotectedTakeHandler handler)
{
    unprotectedTakeHandler = std::move(handler);
}

void TakeJournal::setAfterCheckForTesting(std::function<void()> hook) { afterCheck = std::move(hook); }
