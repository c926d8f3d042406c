#include "app/FileImport.h"

#include "audio/AudioExporter.h"
#include "audio/AudioFile.h"
#include "audio/AudioFileDuration.h"
#include "model/FileUtilities.h"
#include "model/MigrationService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Paths.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/AlertPresenter.h"
#include "platform/DecodedSamples.h"
#include "platform/ErrorReporter.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/FilesInProgress.h"
#include "platform/Log.h"
#include "platform/MainScheduler.h"
#include "platform/RecordingsAccess.h"
#include "platform/gui/BannerPresenter.h"
#include "settings/TemperamentFiles.h"
#include "ui/Banners.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString errorContext = QStringLiteral("file import");
const QString importingNote = QStringLiteral("Importing...");
const QString importedFolderText = QStringLiteral("Sessions > Imported Folder");

void showAlert(const QString& title, const QString& message)
{
    AlertPresenter::current().present(
        Alert { title, message, { Alert::Action { QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} } } });
}

void scanRecordings() { MigrationService::migrate(audioFileDuration); }

QString quoted(const QString& name) { return QStringLiteral("“%1”").arg(name); }

// An import that cannot be written where it goes, as a take on a full disk is told: the
// file named once, by the name it was to have (never the hidden one it is made under), the
// system's reason, and what to do when the disk is full.
QString cannotWrite(const QString& destination, const QString& reason)
{
    const bool full = reason.contains(FileSystem::errorDescription(ENOSPC))
        || reason.contains(FileSystem::errorDescription(EDQUOT));
    return QStringLiteral("Cannot import to %1: %2.").arg(destination, reason)
        + (full ? QStringLiteral(" Free some space before you import again.") : QString());
}

// One audio import: its file, where it goes, and how far it got. The destination is
// reserved before any work starts: the final name is kept in FilesInProgress, and the
// bytes go to a hidden partial file beside it (never registered by the scan, made with
// O_EXCL so two imports never share it), which takes the final name once complete.
struct AudioImport {
    QString source;
    int type = 0;
    QString destination;
    QString partial;
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
    std::atomic_bool working { false }; // while its thread has the files
    bool started = false; // main thread: its conversion began (it no longer waits)
    float progress = 0; // main thread
    std::function<void()> done;
};

// The imports handed over together: one note while any runs, one answer when the last
// ends. A few convert at a time (about one per core); the others wait their turn, in the
// order they came, under the same note.
struct ImportBatch {
    std::vector<std::shared_ptr<AudioImport>> running; // converting or waiting
    std::deque<std::shared_ptr<AudioImport>> waiting;
    int converting = 0;
    int total = 0; // handed over since the note showed
    QStringList imported;
    QStringList failures;
    int cancelled = 0;
    QString note;
    bool observingTermination = false;
    int mostAtOnce = 0; // 0: one per core
    std::function<void(int converting)> conversionStarted;
};

ImportBatch& batch()
{
    static ImportBatch importBatch;
    return importBatch;
}

int mostConvertingAtOnce()
{
    const int most = batch().mostAtOnce;
    return most > 0 ? most : std::max(1, QThread::idealThreadCount());
}

QString progressText(float fraction) { return QStringLiteral("Importing... %1%").arg(int(fraction * 100)); }

// The whole batch's progress: the files done, and the part of each converting one.
void showProgress()
{
    const ImportBatch& b = batch();
    if (b.total <= 0)
        return;
    float done = float(b.total - int(b.running.size()));
    for (const auto& import : b.running)
        done += import->progress;
    updateProcessingNote(b.note, progressText(std::clamp(done / float(b.total), 0.0f, 1.0f)));
}

void showBatchResult()
{
    ImportBatch& b = batch();
    BannerPresenter::shared().dismiss(b.note);
    b.note.clear();
    // A Cancel that came after some files were in says how many of them are.
    const QString someCancelled = QStringLiteral("Imported %1 of %2 files; the rest were cancelled.")
                                      .arg(b.imported.size())
                                      .arg(b.imported.size() + b.failures.size() + b.cancelled);
    if (!b.failures.isEmpty()) {
        QString text = b.failures.mid(0, 3).join(QLatin1Char('\n'));
        if (b.failures.size() > 3)
            text += QStringLiteral("\n…and %1 more.").arg(b.failures.size() - 3);
        if (b.cancelled > 0 && !b.imported.isEmpty())
            text += QStringLiteral("\n%1 They are in %2.").arg(someCancelled, importedFolderText);
        else if (b.cancelled > 0)
            text += QStringLiteral("\nThe rest were cancelled.");
        else if (!b.imported.isEmpty())
            text += QStringLiteral("\nThe others are in %1.").arg(importedFolderText);
        // A few lines with their reasons take longer to read than a banner lasts.
        showLastingNotification(QStringLiteral("Import Failed"), text);
    } else if (!b.imported.isEmpty()) {
        showNotification(QStringLiteral("Imported To:"),
            b.cancelled > 0 ? importedFolderText + QLatin1Char('\n') + someCancelled : importedFolderText);
    } else if (b.cancelled > 0) {
        showNotification(QStringLiteral("Import Cancelled"), QStringLiteral("Nothing was imported."));
    }
    b.imported.clear();
    b.failures.clear();
    b.cancelled = 0;
    b.total = 0;
}

void startConversion(const std::shared_ptr<AudioImport>& import);

// Main thread, once the import's thread has let go of its files.
void finishImport(const std::shared_ptr<AudioImport>& import, const std::optional<QString>& failure, bool cancelled)
{
    ImportBatch& b = batch();
    QString destination = import->destination;
    bool stored = false;
    if (!failure && !cancelled) {
        // The complete file takes its name in one rename that never replaces anything.
        for (int attempt = 0; attempt < 100 && !stored; ++attempt) {
            if (FileSystem::renameNoReplace(import->partial, destination)) {
                stored = true;
                break;
            }
            if (errno != EEXIST)
                break;
            destination = uniqueFilePath(QFileInfo(import->destination).fileName(), QFileInfo(destination).path());
        }
    }
    QFile::remove(import->partial);
    FilesInProgress::remove(import->destination);
    if (stored) {
        // Registered only now, whole.
        scanRecordings();
        b.imported << QFileInfo(destination).fileName();
    } else if (cancelled) {
        ++b.cancelled;
    } else {
        const QString reason = failure.value_or(
            QStringLiteral("%1 could not be stored: %2")
                .arg(quoted(QFileInfo(destination).fileName()), FileSystem::errorDescription(errno)));
        qCWarning(lcApp).noquote() << "audio import failed:" << reason;
        ErrorReporter::recordError(errorContext, reason);
        b.failures << reason;
    }
    std::erase(b.running, import);
    if (import->started)
        --b.converting;
    if (import->done)
        import->done();
    // The next in line takes the place this one left.
    while (b.converting < mostConvertingAtOnce() && !b.waiting.empty()) {
        const std::shared_ptr<AudioImport> next = b.waiting.front();
        b.waiting.pop_front();
        startConversion(next);
    }
    if (b.running.empty())
        showBatchResult();
    else
        showProgress();
}

// What the note's Cancel does: the converting imports stop, those waiting end at once.
void cancelAll()
{
    ImportBatch& b = batch();
    for (const auto& import : b.running)
        import->cancelled->store(true);
    const std::deque<std::shared_ptr<AudioImport>> waiting = std::exchange(b.waiting, {});
    for (const auto& import : waiting)
        finishImport(import, std::nullopt, true);
}

// A failure before any work started: answered with the others.
void refuseImport(const QString& reason, const std::function<void()>& done)
{
    qCWarning(lcApp).noquote() << "audio import failed:" << reason;
    ErrorReporter::recordError(errorContext, reason);
    batch().failures << reason;
    if (done)
        done();
    if (batch().running.empty())
        showBatchResult();
}

// What a file's audio says before it is converted: a lying rate, no audio at all.
std::optional<QString> audioProblem(const QString& path)
{
    QString error;
    const std::unique_ptr<AudioFile> audio = AudioFile::openForReading(path, &error);
    const QString name = quoted(QFileInfo(path).fileName());
    if (!audio)
        return QStringLiteral("%1 could not be read as audio. Please check the audio file type.").arg(name);
    if (const QString problem = DecodedSamples::sampleRateProblem(QFileInfo(path).fileName(), int(audio->sampleRate()));
        !problem.isEmpty())
        return problem;
    if (audio->samplesCount() <= 0)
        return QStringLiteral("%1 holds no audio.").arg(name);
    return std::nullopt;
}

// Copies an "m4a" as it is, in pieces, so it can be cancelled and shows its progress. The
// pieces go straight to the partial file this import made, never through a link, so that a
// failed write names the system's reason (a full disk).
std::optional<QString> copyInPieces(const AudioImport& import, const std::function<void(float)>& progress)
{
    QFile from(import.source);
    QString error;
    if (!FileSystem::openRegularFile(from, &error))
        return error;
    FileDescriptor to(::open(
        QFile::encodeName(import.partial).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status { };
    if (!to.isOpen() || ::fstat(to.get(), &status) != 0)
        return cannotWrite(import.destination, FileSystem::errorDescription(errno));
    if (!S_ISREG(status.st_mode))
        return cannotWrite(import.destination,
            QStringLiteral("its partial file was replaced by ") + FileSystem::kindOfItem(status.st_mode));
    const qint64 size = std::max<qint64>(from.size(), 1);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        if (import.cancelled->load())
            return QString();
        const qint64 read = from.read(piece.data(), piece.size());
        if (read < 0)
            return QStringLiteral("%1 cannot be read: %2")
                .arg(quoted(QFileInfo(import.source).fileName()), from.errorString());
        if (read == 0)
            break;
        for (qint64 written = 0; written < read;) {
            const ssize_t put = ::write(to.get(), piece.constData() + written, static_cast<size_t>(read - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return cannotWrite(import.destination, FileSystem::errorDescription(errno));
            written += put;
        }
        copied += read;
        progress(float(double(copied) / double(size)));
    }
    if (!to.close())
        return cannotWrite(import.destination, FileSystem::errorDescription(errno));
    return std::nullopt;
}

// Converts (or copies) one import on a thread of its own; its end comes back to the main
// thread through finishImport.
void startConversion(const std::shared_ptr<AudioImport>& import)
{
    ImportBatch& b = batch();
    import->started = true;
    import->working.store(true);
    ++b.converting;
    if (b.conversionStarted)
        b.conversionStarted(b.converting);

    auto progress = [import](float fraction) {
        MainScheduler::runOnMainThread([import, fraction] {
            import->progress = fraction;
            showProgress();
        });
    };
    auto finish = [import](std::optional<QString> failure, bool cancelled) {
        import->working.store(false);
        MainScheduler::runOnMainThread([import, failure, cancelled] {
            // Gone already when the application quit meanwhile.
            if (std::find(batch().running.begin(), batch().running.end(), import) != batch().running.end())
                finishImport(import, failure, cancelled);
        });
    };
    std::thread([import, progress, finish] {
        pthread_setname_np(pthread_self(), "mediaInputQueue");
        if (const std::optional<QString> problem = audioProblem(import->source)) {
            finish(problem, false);
            return;
        }
        if (import->type == 1) {
            const std::optional<QString> failure = copyInPieces(*import, progress);
            const bool cancelled = import->cancelled->load();
            finish(cancelled ? std::nullopt : failure, cancelled);
            return;
        }
        const QString name = quoted(QFileInfo(import->source).fileName());
        const QString destination = import->destination;
        AudioExporter::exportAudio(
            import->source, import->partial, {}, {}, [finish](const QString&) { finish(std::nullopt, false); },
            [finish, name, destination](const AudioExporter::Error& error) {
                using Stage = AudioExporter::Error::Stage;
                switch (error.stage) {
                case Stage::cancelled:
                    finish(std::nullopt, true);
                    break;
                case Stage::writing:
                    finish(cannotWrite(destination, error.cause.isEmpty() ? error.description : error.cause), false);
                    break;
                case Stage::reading:
                    finish(QStringLiteral("%1 could not be read as audio. Please check the audio file type.").arg(name),
                        false);
                    break;
                }
            },
            progress, import->cancelled);
    }).detach();
}

// On quitting: every import stops, and no half-written file is left behind.
void abandonAll()
{
    ImportBatch& b = batch();
    // Those waiting never started: nothing of theirs runs.
    for (const auto& import : std::exchange(b.waiting, {}))
        import->cancelled->store(true);
    for (const auto& import : b.running)
        import->cancelled->store(true);
    for (const auto& import : b.running) {
        for (int waited = 0; import->working.load() && waited < 10000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QFile::remove(import->partial);
        FilesInProgress::remove(import->destination);
    }
    b.running.clear();
    b.converting = 0;
    b.total = 0;
}

// Files not imported that were handed over together (a drop of several, a start with
// several): those of no import type and those that cannot be opened (a folder, a named
// pipe, a file that is gone) are named with why in one alert, once the hand-over has ended.
struct Refusals {
    QStringList reasons;
    bool ofUnknownType = false;
};

Refusals& refusals()
{
    static Refusals refused;
    return refused;
}

void showRefusals()
{
    const Refusals refused = std::exchange(refusals(), {});
    if (refused.reasons.isEmpty())
        return;
    QString text = refused.reasons.mid(0, 3).join(QLatin1Char('\n'));
    if (refused.reasons.size() > 3)
        text += QStringLiteral("\n…and %1 more.").arg(refused.reasons.size() - 3);
    if (refused.ofUnknownType)
        text += QStringLiteral("\nVeltoro imports audio files (M4A, MP3, AIFF, WAV, CAF) and temperament files.");
    showAlert(
        refused.reasons.size() == 1 ? QStringLiteral("File Not Imported") : QStringLiteral("Files Not Imported"), text);
}

void refuseFile(const QString& path, const QString& reason, bool unknownType)
{
    qCInfo(lcApp).noquote() << "file not imported:" << path << reason;
    if (refusals().reasons.isEmpty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), showRefusals, Qt::QueuedConnection);
    refusals().reasons << reason;
    refusals().ofUnknownType = refusals().ofUnknownType || unknownType;
}

void refuseUnknownType(const QString& path)
{
    const QFileInfo info(path);
    const QString name = quoted(info.fileName().isEmpty() ? path : info.fileName());
    const QString reason = info.suffix().isEmpty()
        ? QStringLiteral("%1 has no file type.").arg(name)
        : QStringLiteral("%1 is not imported: files of type “.%2” are not supported.").arg(name, info.suffix());
    refuseFile(path, reason, true);
}

} // namespace

int FileImport::importType(const QString& path)
{
    static const QStringList extensions { QStringLiteral("temperament"), QStringLiteral("m4a"), QStringLiteral("mp3"),
        QStringLiteral("aiff"), QStringLiteral("wav"), QStringLiteral("caf") };
    // Field recorders and other systems write "TAKE.WAV": a type is a type in any case.
    return int(extensions.indexOf(QFileInfo(path).suffix().toLower()));
}

void FileImport::importFile(const QString& path)
{
    // Looked at before anything is opened (a device is never woken by a look), then, for a
    // type we import, opened as the import will open it: what cannot be read is named in
    // the alert with the files of other types, not in an import's failure banner.
    const int type = importType(path);
    QString unreadable;
    if (!FileSystem::isRegularFile(path, &unreadable)
        || (type >= 0 && !FileSystem::canReadRegularFile(path, &unreadable))) {
        refuseFile(path, unreadable, false);
        return;
    }
    if (type < 0) {
        refuseUnknownType(path);
        return;
    }
    if (type == 0) {
        importTemperament(path);
        return;
    }
    // Read where it lies, off the main thread: a copy first would double a large file on
    // the disk and hold the window while it is made.
    importAudio(path, type);
}

void FileImport::importUrl(const QUrl& url)
{
    if (url.isLocalFile()) {
        importFile(url.toLocalFile());
        return;
    }
    const int type = importType(url.path());
    if (type < 0)
        return;
    if (type == 0) {
        const QString reason = QStringLiteral("only local files can be imported, not %1").arg(url.toDisplayString());
        qCWarning(lcApp).noquote() << "import:" << reason;
        ErrorReporter::recordError(errorContext, reason);
        showAlert(QStringLiteral("Temperament Import Failed"), QStringLiteral("Only local files can be imported."));
        return;
    }
    refuseImport(QStringLiteral("Only local files can be imported, not %1.").arg(url.toDisplayString()), {});
}

void FileImport::importTemperament(const QString& source)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::launchedApp(QStringLiteral("Temperament File")));
    const QString fileName = QFileInfo(source).fileName();

    auto fail = [&](const QString& reason) {
        qCWarning(lcApp).noquote() << "temperament import failed:" << fileName << reason;
        ErrorReporter::recordError(errorContext, fileName + QStringLiteral(": ") + reason);
        showAlert(QStringLiteral("Temperament Import Failed"), reason);
    };

    // Read before it goes in: a file the listing would leave out is never announced as imported.
    QString unreadable;
    if (!FileSystem::canReadRegularFile(source, &unreadable)) {
        fail(unreadable);
        return;
    }
    const TemperamentFileRead read = readTemperamentFileAt(source);
    if (!read.read()) {
        fail(QStringLiteral("The file is not a temperament file (%1).").arg(read.reason));
        return;
    }
    if (!isTemperamentFileName(fileName)) {
        fail(QStringLiteral("\"%1\" cannot be a file name.").arg(fileName));
        return;
    }
    // The documents folder is written only by the instance that holds it.
    if (QString why; !RecordingsAccess::claim(&why)) {
        fail(why);
        return;
    }
    // The folder's own cause (read-only, no permission), not that of the file that then has no folder.
    QString unwritable;
    if (!FileSystem::createDirectory(Paths::customTemperaments(), &unwritable)) {
        fail(QStringLiteral("The temperament could not be stored in “%1”: %2")
                 .arg(Paths::customTemperaments(), unwritable));
        return;
    }
    const QString destination = Paths::customTemperaments() + QLatin1Char('/') + fileName;
    if (FileSystem::exists(destination)) {
        fail(QStringLiteral("A temperament file named \"%1\" is already there.").arg(fileName));
        return;
    }
    QFile from(source);
    QFile to(destination);
    if (!FileSystem::openRegularFile(from, &unreadable)) {
        fail(unreadable);
        return;
    }
    const QByteArray contents = from.read(64 * 1024 + 1);
    // NewOnly: never over a file another import made meanwhile.
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly) || to.write(contents) != contents.size() || !to.flush()) {
        const QString reason = to.errorString();
        if (to.isOpen()) {
            to.close();
            to.remove();
        }
        fail(
            QStringLiteral("The temperament could not be stored in “%1”: %2").arg(Paths::customTemperaments(), reason));
        return;
    }
    qCInfo(lcApp).noquote() << "file moved from:" << source << "to:" << destination;
    showAlert(QStringLiteral("Temperament Imported"),
        QStringLiteral("You can select this temperament in Settings > Tuner Settings > Alternate Temperament."));
}

void FileImport::importAudio(const QString& source, int type, std::function<void()> done)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::launchedApp(QStringLiteral("Audio File")));
    ImportBatch& b = batch();
    if (!b.observingTermination) {
        b.observingTermination = true;
        // Kept for the whole run.
        static const Disposable observer = NotificationCenter::defaultCenter().addObserver(
            NotificationName::applicationWillTerminate, [](const Notification&) { abandonAll(); });
    }
    const QFileInfo sourceInfo(QDir::cleanPath(QFileInfo(source).absoluteFilePath()));
    QString unreadable;
    if (!FileSystem::canReadRegularFile(sourceInfo.filePath(), &unreadable)) {
        refuseImport(unreadable, done);
        return;
    }
    // The documents folder is written only by the instance that holds it.
    if (QString why; !RecordingsAccess::claim(&why)) {
        refuseImport(why, done);
        return;
    }
    const QString folder = Paths::importedSessions();
    const bool folderIsNew = !FileSystem::exists(folder);
    QString folderError;
    if (!FileSystem::createDirectory(folder, &folderError)) {
        refuseImport(QStringLiteral("The folder “%1” could not be made: %2").arg(folder, folderError), done);
        return;
    }

    auto import = std::make_shared<AudioImport>();
    import->source = sourceInfo.filePath();
    import->type = type;
    import->done = std::move(done);
    const QString name = type == 1 ? sourceInfo.fileName() : sourceInfo.completeBaseName() + QStringLiteral(".m4a");
    // The first free name, reserved now, in the order the files came.
    for (int number = 0;; ++number) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString candidate
            = number == 0 ? name : name.left(dot) + QStringLiteral(" (%1)").arg(number) + name.mid(dot);
        const QString destination = folder + QLatin1Char('/') + candidate;
        // A name a take or another import holds is taken, on the disk or not yet.
        if (FileSystem::exists(destination) || !FilesInProgress::add(destination))
            continue;
        const QString partial = folder + QStringLiteral("/.") + candidate + QStringLiteral(".importing");
        const int descriptor
            = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            const int error = errno;
            FilesInProgress::remove(destination);
            if (error == EEXIST)
                continue;
            refuseImport(QStringLiteral("The folder “%1” cannot be written: %2")
                             .arg(folder, FileSystem::errorDescription(error)),
                import->done);
            return;
        }
        ::close(descriptor);
        import->destination = destination;
        import->partial = partial;
        break;
    }

    // A folder made just now shows in the library at once, not only once a file is in it.
    if (folderIsNew)
        scanRecordings();

    b.running.push_back(import);
    ++b.total;
    if (b.note.isEmpty() || BannerPresenter::shared().currentName() != b.note)
        b.note = showProcessingNote(
            importingNote, [] { cancelAll(); }, progressText(1.0f));
    if (b.converting < mostConvertingAtOnce())
        startConversion(import);
    else
        b.waiting.push_back(import);
    showProgress();
}

void FileImport::cancelImports() { cancelAll(); }

int FileImport::runningImports() { return int(batch().running.size()); }

int FileImport::convertingImports() { return batch().converting; }

void FileImport::setMostConvertingAtOnce(int most) { batch().mostAtOnce = std::max(0, most); }

void FileImport::setConversionStartHook(std::function<void(int converting)> hook)
{
    batch().conversionStarted = std::move(hook);
}

void FileImport::abandonImports() { abandonAll(); }
