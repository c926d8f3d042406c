#include "app/FileImport.h"

#include "audio/AudioExporter.h"
#include "audio/AudioFile.h"
#include "audio/AudioFileDuration.h"
#include "model/FileUtilities.h"
#include "model/MigrationService.h"
#include "model/Paths.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/AlertPresenter.h"
#include "platform/ErrorReporter.h"
#include "platform/Log.h"
#include "platform/MainScheduler.h"
#include "platform/gui/BannerPresenter.h"
#include "settings/TemperamentFiles.h"
#include "ui/Banners.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace {

const QString errorContext = QStringLiteral("file import");

void showAlert(const QString& title, const QString& message)
{
    AlertPresenter::current().present(
        Alert { title, message, { Alert::Action { QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} } } });
}

void showImportFailed()
{
    showNotification(
        QStringLiteral("Import Failed"), QStringLiteral("Something went wrong. Please check the audio file type."));
}

void showImported() { showNotification(QStringLiteral("Imported To:"), QStringLiteral("Sessions > Imported Folder")); }

void scanRecordings() { MigrationService::migrate(audioFileDuration); }

} // namespace

int FileImport::importType(const QString& path)
{
    static const QStringList extensions { QStringLiteral("temperament"), QStringLiteral("m4a"), QStringLiteral("mp3"),
        QStringLiteral("aiff"), QStringLiteral("wav"), QStringLiteral("caf") };
    return int(extensions.indexOf(QFileInfo(path).suffix()));
}

void FileImport::importFile(const QString& path)
{
    const int type = importType(path);
    if (type < 0)
        return;

    // A folder of this import's own: the shared temporary folder's predictable names are
    // open to links planted by other users.
    auto workingFolder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/veltoro-import-XXXXXX"));
    if (!workingFolder->isValid()) {
        qCWarning(lcApp).noquote() << "import: no working folder:" << workingFolder->errorString();
        ErrorReporter::recordError(errorContext, QStringLiteral("no working folder: ") + workingFolder->errorString());
        return;
    }
    const QString fileName = QFileInfo(path).fileName();
    const QString workingCopy = workingFolder->filePath(fileName);
    QFile source(path);
    if (!source.copy(workingCopy)) {
        const QString reason = QStringLiteral("cannot copy %1: %2").arg(path, source.errorString());
        qCWarning(lcApp).noquote() << "import:" << reason;
        ErrorReporter::recordError(errorContext, reason);
        return;
    }

    if (type == 0) {
        importTemperament(workingCopy);
        return; // the folder goes with workingFolder
    }
    // The conversion outlives this call: the folder goes when the import has ended.
    importAudio(workingCopy, type, [workingFolder] { workingFolder->remove(); });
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
    const QString reason = QStringLiteral("only local files can be imported, not %1").arg(url.toDisplayString());
    qCWarning(lcApp).noquote() << "import:" << reason;
    ErrorReporter::recordError(errorContext, reason);
    if (type == 0)
        showAlert(QStringLiteral("Temperament Import Failed"), QStringLiteral("Only local files can be imported."));
    else
        showImportFailed();
}

void FileImport::importTemperament(const QString& workingCopy)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::launchedApp(QStringLiteral("Temperament File")));
    const QString fileName = QFileInfo(workingCopy).fileName();

    auto fail = [&](const QString& reason) {
        qCWarning(lcApp).noquote() << "temperament import failed:" << fileName << reason;
        ErrorReporter::recordError(errorContext, fileName + QStringLiteral(": ") + reason);
        showAlert(QStringLiteral("Temperament Import Failed"), reason);
    };

    // Read before it goes in: a file the listing would leave out is never announced as imported.
    const TemperamentFileRead read = readTemperamentFileAt(workingCopy);
    if (!read.read()) {
        fail(QStringLiteral("The file is not a temperament file (%1).").arg(read.reason));
        return;
    }
    if (!isTemperamentFileName(fileName)) {
        fail(QStringLiteral("\"%1\" cannot be a file name.").arg(fileName));
        return;
    }
    QDir().mkpath(Paths::customTemperaments());
    const QString destination = Paths::customTemperaments() + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) {
        fail(QStringLiteral("A temperament file named \"%1\" is already there.").arg(fileName));
        return;
    }
    QFile file(workingCopy);
    if (!file.rename(destination)) {
        fail(file.errorString());
        return;
    }
    qCInfo(lcApp).noquote() << "file moved from:" << workingCopy << "to:" << destination;
    showAlert(QStringLiteral("Temperament Imported"),
        QStringLiteral("You can select this temperament in Settings > Tuner Settings > Alternate Temperament."));
}

void FileImport::importAudio(const QString& workingCopy, int type, std::function<void()> done)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::launchedApp(QStringLiteral("Audio File")));
    const QFileInfo source(QDir::cleanPath(QFileInfo(workingCopy).absoluteFilePath()));
    const QString folder = Paths::importedSessions();
    QDir().mkpath(folder);

    auto finish = [done] {
        if (done)
            done();
    };
    auto fail = [](const QString& reason) {
        qCWarning(lcApp).noquote() << "audio import failed:" << reason;
        ErrorReporter::recordError(errorContext, reason);
        showImportFailed();
    };

    if (type == 1) {
        // Examined first: a file without audio would never show in the library.
        QString error;
        if (!AudioFile::openForReading(source.filePath(), &error)) {
            fail(QStringLiteral("%1 is not audio: %2").arg(source.fileName(), error));
            finish();
            return;
        }
        const QString destination = uniqueFilePath(source.fileName(), folder);
        QFile file(source.filePath());
        if (!file.rename(destination)) {
            fail(QStringLiteral("cannot move %1 to %2: %3").arg(source.filePath(), destination, file.errorString()));
            finish();
            return;
        }
        scanRecordings();
        showImported();
        finish();
        return;
    }

    const QString note = showProcessingNote(QStringLiteral("Importing..."));
    const QString destination = uniqueFilePath(source.completeBaseName() + QStringLiteral(".m4a"), folder);
    AudioExporter::exportAudio(
        source.filePath(), destination, {}, {},
        [note, finish](const QString&) {
            MainScheduler::runOnMainThread([note, finish] {
                BannerPresenter::shared().dismiss(note);
                scanRecordings();
                showImported();
                finish();
            });
        },
        [note, finish, fail, sourcePath = source.filePath()](const AudioExporter::Error& error) {
            MainScheduler::runOnMainThread([note, finish, fail, sourcePath, error] {
                // The note would otherwise spin on until the next banner.
                BannerPresenter::shared().dismiss(note);
                fail(QStringLiteral("cannot convert %1: %2").arg(sourcePath, error.description));
                finish();
            });
        });
}
