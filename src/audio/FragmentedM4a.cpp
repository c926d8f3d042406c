#include "audio/FragmentedM4a.h"

#include "audio/TakeJournal.h"
#include "platform/FfmpegError.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::function<void()>& beforeReplace()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& afterExchange()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& afterLookBeforeRemoval()
{
    static std::function<void()> hook;
    return hook;
}

struct BoxHeader {
    quint64 size = 0; // whole box, header included; 0 when unreadable
    QByteArray type;
    int headerSize = 8;
};

BoxHeader readBoxHeader(QFile& file, qint64 end)
{
    BoxHeader box;
    const qint64 start = file.pos();
    const QByteArray header = file.read(8);
    if (header.size() < 8)
        return {};
    quint64 size = (quint64(quint8(header[0])) << 24) | (quint64(quint8(header[1])) << 16)
        | (quint64(quint8(header[2])) << 8) | quint64(quint8(header[3]));
    box.type = header.mid(4, 4);
    if (size == 1) {
        const QByteArray large = file.read(8);
        if (large.size() < 8)
            return {};
        size = 0;
        for (char c : large)
            size = (size << 8) | quint8(c);
        box.headerSize = 16;
    } else if (size == 0) {
        size = static_cast<quint64>(end - start); // to the end of the enclosing space
    }
    if (size < static_cast<quint64>(box.headerSize))
        return {};
    box.size = size;
    return box;
}

// Looks for a box of `type` among the boxes between the current position and end.
bool findBox(QFile& file, qint64 end, const QByteArray& type, qint64* contentStart, qint64* contentEnd)
{
    while (file.pos() + 8 <= end) {
        const qint64 start = file.pos();
        const BoxHeader box = readBoxHeader(file, end);
        if (box.size == 0)
            return false;
        const qint64 boxEnd = start + static_cast<qint64>(box.size);
        if (box.type == type) {
            *contentStart = start + box.headerSize;
            *contentEnd = std::min(boxEnd, end);
            return true;
        }
        if (!file.seek(boxEnd))
            return false;
    }
    return false;
}

// The names a take's finished copy may have beside it: hidden and without an audio
// extension, so no scan takes it for a recording. The first is the take's own; the others
// stand in while another file lies there.
constexpr int hiddenNames = 64;

// A take whose name is near the longest a name may be has no room for the usual form: its
// copy takes a short name of our own instead, the same at every start, so that a later
// start finds what a crash left there.
enum class HiddenForm { usual, shortened };

QByteArray finishingName(const QByteArray& name, int number = 0, HiddenForm form = HiddenForm::usual)
{
    const QByteArray suffix = number == 0 ? QByteArray() : '-' + QByteArray::number(number + 1);
    if (form == HiddenForm::shortened)
        return ".veltoro-finishing-" + QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16)
            + suffix;
    return '.' + name + ".finishing" + suffix;
}

// Where a removal moves what it removes first: a name no one else uses, short whatever the
// take's name (a name beside a long one must still fit the folder). Only a crash between
// the move and the removal leaves one.
const QByteArray removingPrefix = QByteArrayLiteral(".veltoro-removing-");

// The path of one of a take's hidden names, for messages.
QString finishingPath(const QString& path, const QByteArray& hiddenName)
{
    return QFileInfo(path).dir().filePath(QFile::decodeName(hiddenName));
}

// The take a hidden copy's name belongs to; empty when it is no such name.
QByteArray originalOfHiddenName(const QByteArray& hidden)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\.(.+\.m4a)\.finishing(-[0-9]+)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(QFile::decodeName(hidden));
    return match.hasMatch() ? QFile::encodeName(match.captured(1)) : QByteArray();
}

// Says, once, that a hidden name holds a file no finishing of this application can be shown to
// have made, which is left as it is.
void tellLeftAlone(int folder, const QByteArray& hidden, const QString& path, const QString& outcome)
{
    struct stat there { };
    if (::fstatat(folder, hidden.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const QString kind = S_ISREG(there.st_mode) ? QStringLiteral("a file") : FileSystem::kindOfItem(there.st_mode);
    qCWarning(lcAudio).noquote() << QStringLiteral(
        "recorder: “%1” holds %2 that nothing shows Veltoro made; it is left as it is%3")
                                        .arg(finishingPath(path, hidden), kind, outcome);
}

// Whether an open file's index is kept in fragments (a moov with an mvex box).
bool holdsFragments(QFile& file)
{
    qint64 moovStart = 0, moovEnd = 0, mvexStart = 0, mvexEnd = 0;
    if (!findBox(file, file.size(), "moov", &moovStart, &moovEnd))
        return false;
    return file.seek(moovStart) && findBox(file, moovEnd, "mvex", &mvexStart, &mvexEnd);
}

// A file of a folder opened for reading, never through a link and without waiting on
// what it is (opening a named pipe waits for a writer): open only when it is a regular
// file; otherwise why not, empty when nothing is there.
struct OpenedFile {
    FileDescriptor descriptor;
    struct stat status { };
    QString problem;
};

OpenedFile openRegularFileAt(int folder, const QByteArray& name)
{
    OpenedFile opened;
    opened.descriptor.reset(::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.descriptor.isOpen()) {
        if (errno == ELOOP)
            opened.problem = QStringLiteral("is a link");
        else if (errno != ENOENT)
            opened.problem = QStringLiteral("cannot be opened: ") + FileSystem::errorDescription(errno);
        return opened;
    }
    if (::fstat(opened.descriptor.get(), &opened.status) != 0 || !S_ISREG(opened.status.st_mode)) {
        opened.problem = QStringLiteral("is ") + FileSystem::kindOfItem(opened.status.st_mode);
        opened.descriptor.reset();
        return opened;
    }
    ::fcntl(opened.descriptor.get(), F_SETFL, ::fcntl(opened.descriptor.get(), F_GETFL) & ~O_NONBLOCK);
    return opened;
}

bool holdsFragments(int descriptor)
{
    QFile file;
    return ::lseek(descriptor, 0, SEEK_SET) == 0
        && file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) && holdsFragments(file);
}

// FFmpeg reads and writes a file through a descriptor opened here, never by a name it
// would look up again.
class DescriptorIo {
public:
    DescriptorIo(int descriptor, bool writable)
        : descriptor_(descriptor)
    {
        constexpr int bufferSize = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
        if (buffer)
            context_ = avio_alloc_context(buffer, bufferSize, writable ? 1 : 0, this, &DescriptorIo::read,
                writable ? &DescriptorIo::write : nullptr, &DescriptorIo::seek);
        if (!context_)
            av_free(buffer);
    }
    ~DescriptorIo()
    {
        if (context_) {
            av_freep(&context_->buffer);
            avio_context_free(&context_);
        }
    }
    DescriptorIo(const DescriptorIo&) = delete;
    DescriptorIo& operator=(const DescriptorIo&) = delete;
    AVIOContext* get() const { return context_; }

private:
    static int read(void* opaque, uint8_t* buffer, int size)
    {
        const int descriptor = static_cast<DescriptorIo*>(opaque)->descriptor_;
        ssize_t got;
        do
            got = ::read(descriptor, buffer, static_cast<size_t>(size));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return AVERROR(errno);
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
    static int write(void* opaque, uint8_t* buffer, int size)
    {
        const int descriptor = static_cast<DescriptorIo*>(opaque)->descriptor_;
        for (int done = 0; done < size;) {
            const ssize_t put = ::write(descriptor, buffer + done, static_cast<size_t>(size - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return AVERROR(errno);
            done += static_cast<int>(put);
        }
        return size;
    }
    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        const int descriptor = static_cast<DescriptorIo*>(opaque)->descriptor_;
        if (whence & AVSEEK_SIZE) {
            struct stat status { };
            return ::fstat(descriptor, &status) == 0 ? static_cast<int64_t>(status.st_size) : AVERROR(errno);
        }
        const off_t reached = ::lseek(descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return reached < 0 ? AVERROR(errno) : static_cast<int64_t>(reached);
    }

    int descriptor_;
    AVIOContext* context_ = nullptr;
};

// Copies the audio of one open file into another, as an ordinary .m4a. The paths only
// name them in *error.
bool remux(int sourceFile, int destinationFile, const QString& source, const QString& destination, QString* error,
    int64_t* packets, double* seconds)
{
    DescriptorIo reading(sourceFile, false);
    DescriptorIo writing(destinationFile, true);
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVPacket* packet = av_packet_alloc();
    auto fail = [&](const QString& what, int code) {
        *error = what + (code < 0 ? ": " + QString::fromStdString(ffmpegErrorText(code)) : QString());
        return false;
    };
    bool ok = [&] {
        if (!reading.get() || !writing.get() || !packet || !(input = avformat_alloc_context()))
            return fail("cannot open " + source, AVERROR(ENOMEM));
        input->pb = reading.get();
        int result = avformat_open_input(&input, nullptr, nullptr, nullptr);
        if (result < 0)
            return fail("cannot open " + source, result);
        if ((result = avformat_find_stream_info(input, nullptr)) < 0)
            return fail("cannot read " + source, result);
        const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index < 0)
            return fail(source + " has no audio track", 0);
        AVStream* in = input->streams[index];
        // The muxer's name only silences its warning about the temporary extension.
        result = avformat_alloc_output_context2(&output, nullptr, "ipod", "audio.m4a");
        if (result < 0)
            return fail("cannot create " + destination, result);
        output->pb = writing.get();
        output->flags |= AVFMT_FLAG_CUSTOM_IO;
        AVStream* out = avformat_new_stream(output, nullptr);
        avcodec_parameters_copy(out->codecpar, in->codecpar);
        out->codecpar->codec_tag = 0;
        // A file without a single packet tells the demuxer no frame size.
        if (out->codecpar->codec_id == AV_CODEC_ID_AAC && out->codecpar->frame_size == 0)
            out->codecpar->frame_size = 1024;
        out->time_base = in->time_base;
        if ((result = avformat_write_header(output, nullptr)) < 0)
            return fail("cannot write " + destination, result);
        while ((result = av_read_frame(input, packet)) >= 0) {
            const bool usable = packet->stream_index == index && !(packet->flags & AV_PKT_FLAG_CORRUPT);
            if (usable) {
                if (packet->duration > 0)
                    *seconds += packet->duration * av_q2d(in->time_base);
                av_packet_rescale_ts(packet, in->time_base, out->time_base);
                packet->stream_index = out->index;
                packet->pos = -1;
                result = av_interleaved_write_frame(output, packet);
                ++*packets;
            }
            av_packet_unref(packet);
            if (result < 0)
                return fail("cannot write " + destination, result);
        }
        // A fragment cut short reads as an error: the file ends where the damage begins.
        if (result != AVERROR_EOF)
            qCInfo(lcAudio) << "recorder:" << source << "ends in a damaged fragment; keeping what comes before it";
        if ((result = av_write_trailer(output)) < 0)
            return fail("cannot finish " + destination, result);
        avio_flush(output->pb);
        if (output->pb->error < 0)
            return fail("cannot write " + destination, output->pb->error);
        return true;
    }();
    avformat_free_context(output);
    avformat_close_input(&input);
    av_packet_free(&packet);
    return ok;
}

bool sameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

QString copyTakenMessage(const QString& path)
{
    return "the finished copy of " + path
        + " was replaced by another file just before it could take its place; the recording is left as it was "
          "written";
}

// Puts the finished copy (at temporaryName) in the take's place in one step, and only
// while the take's name still leads to the take: the two are exchanged and then looked at,
// so a name removed meanwhile stays gone (the exchange fails). Once the take's name leads to
// the copy, the take is in place unless the file the exchange took the name from was not
// the take: another file came to the take's name while the take was moved elsewhere (it
// still has a name, `takeFile` tells). Whatever came to the hidden name after the exchange
// (the take there has no name any more then) is left alone. When another file took the
// take's name after the exchange, or came to the copy's before it, each is given back its
// own, the take its own name too. False with *message when the copy is not in place.
bool putInPlace(int folder, const QByteArray& temporaryName, const QByteArray& name, int takeFile,
    const struct stat& take, const struct stat& copy, const QString& path, QString* message)
{
    auto leadsTo = [folder](const QByteArray& at, const struct stat& file) {
        struct stat there { };
        return ::fstatat(folder, at.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(there, file);
    };
    if (::renameat2(folder, temporaryName.constData(), folder, name.constData(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) {
            *message = leadsTo(temporaryName, copy) ? path + " was removed before it could be saved"
                                                    : copyTakenMessage(path);
            return false;
        }
        // A file system that cannot exchange: the looks just before are all there is.
        if (errno == EINVAL || errno == ENOSYS) {
            if (!leadsTo(temporaryName, copy)) {
                *message = copyTakenMessage(path);
                return false;
            }
            if (::renameat(folder, temporaryName.constData(), folder, name.constData()) == 0)
                return true;
        }
        *message = "cannot replace " + path + ": " + FileSystem::errorDescription(errno);
        return false;
    }
    if (afterExchange())
        afterExchange()();
    const bool copyInPlace = leadsTo(name, copy);
    if (copyInPlace) {
        if (leadsTo(temporaryName, take))
            return true;
        struct stat takeNow { };
        const bool takeMovedAway = ::fstat(takeFile, &takeNow) == 0 && takeNow.st_nlink > 0;
        struct stat there { };
        const bool somethingThere = ::fstatat(folder, temporaryName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (!takeMovedAway || !somethingThere) {
            tellLeftAlone(folder, temporaryName, path, QStringLiteral(" (it came there as the take was saved)"));
            return true;
        }
    }
    // Another file took one of the names at the last moment: each is given back its own.
    if (::renameat2(folder, temporaryName.constData(), folder, name.constData(), RENAME_EXCHANGE) != 0)
        qCWarning(lcAudio) << "recorder: cannot give" << path
                           << "back to the file that had its name:" << FileSystem::errorDescription(errno);
    *message = copyInPlace ? path + " was replaced while it was being finished; it is left as it is"
                           : copyTakenMessage(path);
    return false;
}

// Renames within the folder, never over a file already there; 0 or the errno.
int renameNoReplaceAt(int folder, const char* from, const char* to)
{
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot refuse to replace: a free name is all there is.
    struct stat taken { };
    if (::fstatat(folder, to, &taken, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

enum class Removal {
    removed, // ours was there, and is gone
    none, // nothing of ours is there
    failed, // ours is there still (logged)
};

// Removes what a hidden name leads to when `ours` says it is ours, and never a file another
// program put there. A look at the name is not enough: another file may be renamed there
// between the look and the unlink. So the file is moved to a name no one else uses first,
// in one step that replaces nothing, and looked at there: ours is removed, anything else
// goes back to its name (or, when another file took that meanwhile, stays where it was
// moved, and the log says where).
Removal removeIfOurs(
    int folder, const QByteArray& name, const QString& path, const std::function<bool(const struct stat&)>& ours)
{
    const auto looked = [](const struct stat& file) {
        if (afterLookBeforeRemoval())
            afterLookBeforeRemoval()();
        return file;
    };
    struct stat there { };
    if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name too long for the folder holds nothing.
        if (errno == ENOENT || errno == ENAMETOOLONG)
            return Removal::none;
        qCWarning(lcAudio).noquote() << "recorder: cannot look at" << finishingPath(path, name) << ":"
                                     << FileSystem::errorDescription(errno);
        return Removal::failed;
    }
    if (!ours(looked(there)))
        return Removal::none;
    QByteArray aside;
    for (int attempt = 0;; ++attempt) {
        aside = removingPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        const int error = renameNoReplaceAt(folder, name.constData(), aside.constData());
        if (error == 0)
            break;
        if (error == EEXIST && attempt < 8)
            continue;
        if (error == ENOENT) // gone already: nothing to remove
            return Removal::none;
        qCWarning(lcAudio).noquote() << "recorder: cannot remove" << finishingPath(path, name) << ":"
                                     << FileSystem::errorDescription(error);
        return Removal::failed;
    }
    struct stat moved { };
    if (::fstatat(folder, aside.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && ours(looked(moved))) {
        if (::unlinkat(folder, aside.constData(), 0) == 0)
            return Removal::removed;
        qCWarning(lcAudio).noquote() << QStringLiteral("recorder: cannot remove “%1” (moved there from “%2”): %3")
                                            .arg(finishingPath(path, aside), finishingPath(path, name),
                                                FileSystem::errorDescription(errno));
        return Removal::failed;
    }
    if (renameNoReplaceAt(folder, aside.constData(), name.constData()) != 0) {
        qCWarning(lcAudio).noquote() << QStringLiteral(
            "recorder: another program's file came to “%1” as Veltoro removed its own from there; the file "
            "that came first is now at “%2”")
                                            .arg(finishingPath(path, name), finishingPath(path, aside));
    }
    return Removal::none;
}

// Removes the name when it leads to one of the files (never to anyone else's).
Removal removeIfOneOf(
    int folder, const QByteArray& name, const QString& path, std::initializer_list<const struct stat*> files)
{
    return removeIfOurs(folder, name, path, [&files](const struct stat& there) {
        return std::any_of(
            files.begin(), files.end(), [&there](const struct stat* file) { return sameFile(there, *file); });
    });
}

// Gives the take's copy the first of its hidden names that is free, by `make` (which
// returns false with errno set); a name another file holds is passed by, and said so.
bool atFreeHiddenName(int folder, const QByteArray& name, const QString& path,
    const std::function<bool(const QByteArray&)>& make, QByteArray* made, QString* message)
{
    std::vector<QByteArray> passed;
    const auto tellPassed = [&](const QString& outcome) {
        for (const QByteArray& hidden : passed)
            tellLeftAlone(folder, hidden, path, outcome);
    };
    HiddenForm form = HiddenForm::usual;
    for (int number = 0; number < hiddenNames; ++number) {
        QByteArray hidden = finishingName(name, number, form);
        bool madeIt = make(hidden);
        if (!madeIt && errno == ENAMETOOLONG && form == HiddenForm::usual) {
            form = HiddenForm::shortened;
            hidden = finishingName(name, number, form);
            madeIt = make(hidden);
        }
        if (madeIt) {
            *made = hidden;
            tellPassed(QStringLiteral(", and “%1” is finished beside it").arg(path));
            return true;
        }
        if (errno != EEXIST) {
            *message = "cannot create " + finishingPath(path, hidden) + ": " + FileSystem::errorDescription(errno);
            tellPassed({});
            return false;
        }
        passed.push_back(hidden);
    }
    *message = QStringLiteral("cannot finish %1: the names its finished copy may have beside it, “%2” and %3 more, "
                              "are all taken by other files")
                   .arg(path, QFile::decodeName(finishingName(name)))
                   .arg(hiddenNames - 1);
    return false;
}

// The finished copy of a take: made without a name where the file system can, so that a
// crash leaves nothing of it, and written down in the journal before it has one, so that
// what a crash leaves at its hidden name is known for ours.
struct HiddenCopy {
    FileDescriptor file;
    struct stat status { };
    QByteArray name; // empty while it has none
    bool writtenDown = false;
};

// Rewrites an open regular file of a folder as an ordinary .m4a beside it, then puts
// that in its place in one step (so there is always a whole file), unless the name
// leads elsewhere by then. Nothing is looked up but in the folder. The path only names
// the file in *error and the log.
bool finishAt(int folder, const QByteArray& name, const OpenedFile& source, const QString& path, QString* error,
    qint64* keptPackets, double* keptSeconds)
{
    QString ignored;
    QString& message = error ? *error : ignored;
    HiddenCopy copy;
    copy.file.reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    const bool unnamed = copy.file.isOpen();
    if (!unnamed) {
        // A file system that makes no file without a name.
        const auto create = [&](const QByteArray& hidden) {
            copy.file.reset(
                ::openat(folder, hidden.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            return copy.file.isOpen();
        };
        if (!atFreeHiddenName(folder, name, path, create, &copy.name, &message))
            return false;
    }
    const auto writeDown = [&] {
        copy.writtenDown = TakeJournal::addCopy(path, copy.status.st_dev, copy.status.st_ino, source.status.st_ino);
    };
    ::fstat(copy.file.get(), &copy.status);
    if (!unnamed)
        writeDown();
    const QString temporary = finishingPath(path, unnamed ? finishingName(name) : copy.name);
    int64_t packets = 0;
    double seconds = 0;
    bool ok = ::lseek(source.descriptor.get(), 0, SEEK_SET) == 0
        && remux(source.descriptor.get(), copy.file.get(), path, temporary, &message, &packets, &seconds);
    if (ok && unnamed) {
        writeDown();
        const QByteArray made = "/proc/self/fd/" + QByteArray::number(copy.file.get());
        const auto link = [&](const QByteArray& hidden) {
            return ::linkat(AT_FDCWD, made.constData(), folder, hidden.constData(), AT_SYMLINK_FOLLOW) == 0;
        };
        ok = atFreeHiddenName(folder, name, path, link, &copy.name, &message);
    }
    if (ok && !copy.file.close()) {
        message = "cannot write " + temporary + ": " + FileSystem::errorDescription(errno);
        ok = false;
    }
    if (ok) {
        struct stat now { };
        if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
            message = errno == ENOENT ? path + " was removed before it could be saved"
                                      : "cannot reach " + path + ": " + FileSystem::errorDescription(errno);
            ok = false;
        } else if (!sameFile(now, source.status)) {
            message = path + " was replaced while it was being finished; it is left as it is";
            ok = false;
        }
    }
    if (ok && beforeReplace())
        beforeReplace()();
    ok = ok && putInPlace(folder, copy.name, name, source.descriptor.get(), source.status, copy.status, path, &message);
    // The take itself (the fragments) once the copy took its place; else the copy, and
    // never the take, which may be left there when another file took a name meanwhile.
    // What cannot be removed now stays written down, for a later start to remove.
    const bool removed = copy.name.isEmpty()
        || removeIfOneOf(folder, copy.name, path, { ok ? &source.status : &copy.status }) != Removal::failed;
    if (copy.writtenDown && removed)
        TakeJournal::removeCopy(path, copy.status.st_dev, copy.status.st_ino);
    if (!ok)
        return false;
    if (packets == 0)
        qCInfo(lcAudio) << "recorder:" << path << "holds no audio";
    if (keptPackets)
        *keptPackets = packets;
    if (keptSeconds)
        *keptSeconds = seconds;
    return true;
}

// Whether the writer of a folder's file holds it (FragmentedM4a::lockTake): what it makes
// beside it is its own.
bool originalIsBusy(int folder, const QByteArray& name)
{
    const OpenedFile original = openRegularFileAt(folder, name);
    return original.descriptor.isOpen()
        && FragmentedM4a::lockTake(original.descriptor.get()) == FragmentedM4a::Lock::held;
}

// Finishes the fragmented recordings of an open folder and of the folders below it,
// reached through no link, and removes what interrupted finishings left.
void recoverBelow(const std::shared_ptr<const FileDescriptor>& folder, const QString& path, QStringList* finished,
    std::vector<FragmentedM4a::Unfinished>* unfinished)
{
    // The names first: finishing a recording changes the folder being listed.
    std::vector<QByteArray> recordings, leftovers, folders;
    const int listed = ::dup(folder->get());
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        qCWarning(lcAudio).noquote() << "recorder: cannot look for interrupted recordings in" << path << ":"
                                     << FileSystem::errorDescription(errno);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat status { };
        if (::fstatat(folder->get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString decoded = QFile::decodeName(name);
        if (S_ISDIR(status.st_mode))
            folders.push_back(name);
        else if (!S_ISREG(status.st_mode))
            continue; // a link is no recording of the library: finishing it would replace the link
        else if (decoded.endsWith(QLatin1String(".m4a"), Qt::CaseInsensitive))
            recordings.push_back(name);
        else if (!originalOfHiddenName(name).isEmpty())
            leftovers.push_back(name);
    }
    ::closedir(listing);
    std::vector<QByteArray> finishedHere; // whose finishing said what it passed by
    for (const QByteArray& name : recordings) {
        const ReachedFile recording { folder, name, path + QLatin1Char('/') + QFile::decodeName(name) };
        QString why;
        const FragmentedM4a::Recovery recovery = FragmentedM4a::recover(recording, &why);
        if (recovery == FragmentedM4a::Recovery::finished)
            *finished << recording.path;
        if (recovery == FragmentedM4a::Recovery::failed && unfinished)
            unfinished->push_back({ recording.path, why });
        if (recovery == FragmentedM4a::Recovery::finished || recovery == FragmentedM4a::Recovery::failed)
            finishedHere.push_back(name);
    }
    // Without the journal nothing shows which of them a finishing left (a file of the
    // musician's may lie there): they stay, unless the original's writer is making one
    // of them right now.
    for (const QByteArray& name : leftovers) {
        const QByteArray original = originalOfHiddenName(name);
        if (std::find(finishedHere.begin(), finishedHere.end(), original) == finishedHere.end()
            && !originalIsBusy(folder->get(), original))
            tellLeftAlone(folder->get(), name, path + QLatin1Char('/') + QFile::decodeName(original), {});
    }
    for (const QByteArray& name : folders) {
        auto below = std::make_shared<const FileDescriptor>(
            ::openat(folder->get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (below->isOpen())
            recoverBelow(below, path + QLatin1Char('/') + QFile::decodeName(name), finished, unfinished);
    }
}

} // namespace

bool FragmentedM4a::isFragmented(const QString& path)
{
    // Only a regular file is looked into: opening a named pipe would wait for a writer.
    QFile file(path);
    return FileSystem::openRegularFile(file) && holdsFragments(file);
}

FragmentedM4a::Lock FragmentedM4a::lockTake(int file)
{
    for (;;) {
        if (::flock(file, LOCK_EX | LOCK_NB) == 0)
            return Lock::taken;
        if (errno == EWOULDBLOCK)
            return Lock::held;
        if (errno != EINTR)
            return Lock::failed;
    }
}

bool FragmentedM4a::finish(int file, const QString& path, QString* error, qint64* keptPackets, double* keptSeconds)
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const FileDescriptor folder(::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        if (error)
            *error = "cannot open " + path + ": " + FileSystem::errorDescription(errno);
        return false;
    }
    // The writer's own open file (a duplicate shares its lock), never the name again.
    OpenedFile source;
    source.descriptor.reset(::fcntl(file, F_DUPFD_CLOEXEC, 0));
    if (!source.descriptor.isOpen() || ::fstat(source.descriptor.get(), &source.status) != 0) {
        if (error)
            *error = "cannot read " + path + ": " + FileSystem::errorDescription(errno);
        return false;
    }
    return finishAt(folder.get(), name, source, path, error, keptPackets, keptSeconds);
}

bool FragmentedM4a::keepWholeFragments(int descriptor, const QString& path, QString* error)
{
    QString ignored;
    QString& message = error ? *error : ignored;
    QFile file;
    if (::lseek(descriptor, 0, SEEK_SET) != 0
        || !file.open(descriptor, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
        message = "cannot open " + path + ": " + FileSystem::errorDescription(errno);
        return false;
    }
    const qint64 size = file.size();
    // The top-level boxes in order: ftyp, moov, then a moof and its mdat per fragment.
    // The file is kept up to the end of the last box that is whole and not a moof
    // waiting for its mdat.
    qint64 keep = 0;
    bool sawMoov = false;
    while (file.pos() + 8 <= size) {
        const qint64 start = file.pos();
        const BoxHeader box = readBoxHeader(file, size);
        if (box.size == 0 || start + static_cast<qint64>(box.size) > size)
            break;
        const qint64 end = start + static_cast<qint64>(box.size);
        sawMoov = sawMoov || box.type == "moov";
        if (box.type != "moof")
            keep = end;
        if (!file.seek(end))
            break;
    }
    if (!sawMoov) {
        message = path + " holds no MPEG-4 index";
        return false;
    }
    if (keep < size && !file.resize(keep)) {
        message = "cannot cut " + path + ": " + file.errorString();
        return false;
    }
    return true;
}

std::optional<double> FragmentedM4a::audioSeconds(int file)
{
    // A duplicate: the reading moves its own position, not the writer's.
    const FileDescriptor reading(::fcntl(file, F_DUPFD_CLOEXEC, 0));
    if (!reading.isOpen() || ::lseek(reading.get(), 0, SEEK_SET) != 0)
        return std::nullopt;
    DescriptorIo io(reading.get(), false);
    AVFormatContext* input = avformat_alloc_context();
    if (!io.get() || !input) {
        avformat_free_context(input);
        return std::nullopt;
    }
    input->pb = io.get();
    if (avformat_open_input(&input, nullptr, nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> seconds;
    AVPacket* packet = av_packet_alloc();
    const int index = avformat_find_stream_info(input, nullptr) >= 0
        ? av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
        : -1;
    if (index >= 0 && packet) {
        int64_t total = 0;
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == index && packet->duration > 0 && !(packet->flags & AV_PKT_FLAG_CORRUPT))
                total += packet->duration;
            av_packet_unref(packet);
        }
        seconds = total * av_q2d(input->streams[index]->time_base);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return seconds;
}

void FragmentedM4a::setBeforeReplaceForTesting(std::function<void()> hook) { beforeReplace() = std::move(hook); }

void FragmentedM4a::setAfterExchangeForTesting(std::function<void()> hook) { afterExchange() = std::move(hook); }

void FragmentedM4a::setAfterLookBeforeRemovalForTesting(std::function<void()> hook)
{
    afterLookBeforeRemoval() = std::move(hook);
}

bool FragmentedM4a::removeLeftCopy(const TakeJournal::Copy& copy)
{
    if (!copy.take.folder)
        return true; // its folder is gone, and the copy with it
    const int folder = copy.take.folder->get();
    // The writer's finishing at work: what is made beside the take is its own.
    if (originalIsBusy(folder, copy.take.name))
        return false;
    struct stat atTheName { };
    const bool copyInPlace = ::fstatat(folder, copy.take.name.constData(), &atTheName, AT_SYMLINK_NOFOLLOW) == 0
        && atTheName.st_dev == copy.device && atTheName.st_ino == copy.copy;
    // The copy, or the take's fragments that the copy has replaced at the take's name.
    const auto leftByTheFinishing = [&copy, copyInPlace](const struct stat& there) {
        return S_ISREG(there.st_mode) && there.st_dev == copy.device
            && (there.st_ino == copy.copy || (copyInPlace && there.st_ino == copy.original));
    };
    // Its hidden names, and the names a removal moves a file to first: a crash between the
    // move and the removal leaves it there. Another program's file at any of them is not
    // the copy, and stays.
    std::vector<QByteArray> names;
    for (int number = 0; number < hiddenNames; ++number) {
        for (const HiddenForm form : { HiddenForm::usual, HiddenForm::shortened })
            names.push_back(finishingName(copy.take.name, number, form));
    }
    bool allGone = true;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        while (const dirent* entry = ::readdir(listing)) {
            if (QByteArrayView(entry->d_name).startsWith(removingPrefix))
                names.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    } else {
        if (listed >= 0)
            ::close(listed);
        qCWarning(lcAudio).noquote() << "recorder: cannot look for what an interrupted finishing left beside"
                                     << copy.take.path << ":" << FileSystem::errorDescription(errno);
        allGone = false;
    }
    for (const QByteArray& name : names) {
        switch (removeIfOurs(folder, name, copy.take.path, leftByTheFinishing)) {
        case Removal::removed:
            qCInfo(lcAudio).noquote() << "recorder: removed what an interrupted finishing left at"
                                      << finishingPath(copy.take.path, name);
            break;
        case Removal::failed:
            allGone = false;
            break;
        case Removal::none:
            break;
        }
    }
    return allGone;
}

FragmentedM4a::Recovery FragmentedM4a::recover(const ReachedFile& take, QString* why)
{
    if (!take.folder)
        return Recovery::whole;
    const int folder = take.folder->get();
    const OpenedFile source = openRegularFileAt(folder, take.name);
    if (source.descriptor.isOpen() && lockTake(source.descriptor.get()) == Lock::held) {
        // Its writer is at it (this process or another, on the same recordings): it is
        // neither interrupted nor ours to finish.
        qCWarning(lcAudio).noquote() << QStringLiteral(
            "recorder: the recording “%1” is being written by another recorder; it is left as it is")
                                            .arg(take.path);
        return Recovery::busy;
    }
    if (!source.descriptor.isOpen()) {
        if (!source.problem.isEmpty())
            qCWarning(lcAudio).noquote() << QStringLiteral(
                "recorder: the interrupted recording “%1” %2; it is left as it is")
                                                .arg(take.path, source.problem);
        return Recovery::whole;
    }
    if (!holdsFragments(source.descriptor.get()))
        return Recovery::whole;
    QString error;
    if (!finishAt(folder, take.name, source, take.path, &error, nullptr, nullptr)) {
        qCWarning(lcAudio) << "recorder: cannot finish the interrupted recording" << take.path << ":" << error;
        if (why)
            *why = error;
        return Recovery::failed;
    }
    qCInfo(lcAudio) << "recorder: finished the interrupted recording" << take.path;
    return Recovery::finished;
}

QStringList FragmentedM4a::recoverIn(const QString& folder, std::vector<Unfinished>* unfinished)
{
    QStringList finished;
    auto top = std::make_shared<const FileDescriptor>(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top->isOpen())
        recoverBelow(top, folder, &finished, unfinished);
    return finished;
}
