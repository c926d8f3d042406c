/*
 * Implements the share flows of a recording on one screen. sharePracticeClip composes a score
 * movie through ShareScoreExporter and passes it to shareFile as a video. shareRecordingFile
 * shares an m4a at once; for any other type it offers the original or a compressed copy in an
 * action sheet. shareCompressedCopy exports the audio to a hidden partial file, moves it onto its
 * final name on the main thread, and then shares it. shareFile defers the presentation by one
 * scheduler turn held in pendingTurns_, and each deferred step checks the screen guard first;
 * showSheet keeps sheet_ as the one sheet on the screen.
 */
#include "sessions/SessionSharing.h"

#include "audio/AudioExporter.h"
#include "model/Formatting.h"
#include "model/Paths.h"
#include "model/VeltoroAnalytics.h"
#include "platform/ErrorReporter.h"
#include "platform/Log.h"
#include "platform/MainScheduler.h"
#include "platform/Resources.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/ShareSheet.h"
#include "platform/gui/ViewController.h"
#include "sessions/ShareScoreExporter.h"
#include "sessions/ShareVideoControllers.h"
#include "ui/Banners.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

// The test override of the clip's background; a function-local static, so the program has one
// value, created on first use.
std::optional<QString>& backgroundOverride()
{
    static std::optional<QString> path;
    return path;
}

// With an override set, its path is used only if that file exists, and empty otherwise; an empty
// result makes sharePracticeClip show the unable-to-share notice. Without an override, the bundled
// resource is used.
QString backgroundMovie()
{
    if (backgroundOverride())
        return QFileInfo::exists(*backgroundOverride()) ? *backgroundOverride() : QString();
    return Resources::path(QStringLiteral("blank.mov"));
}

const QString listPage = QStringLiteral("Sessions");
const QString sessionPage = QStringLiteral("Session");

// Moves the finished copy onto its name. A regular file or a symbolic link there is
// replaced (the link itself, never what it points to); a directory never. Empty on
// success, otherwise why not.
QString moveIntoPlace(const QString& partial, const QString& destination)
{
    // The error_code overloads report into `error` instead of throwing. symlink_status does not
    // follow a link, so a link that points at a folder is not a directory here and gets replaced.
    std::error_code error;
    const auto target = std::filesystem::path(destination.toStdString());
    if (std::filesystem::is_directory(std::filesystem::symlink_status(target, error)))
        return QStringLiteral("a folder is in the way at %1").arg(destination);
    // rename overwrites `error` and clears it on success, so a failed status check before it
    // (nothing at the destination yet) does not count as a failure.
    std::filesystem::rename(std::filesystem::path(partial.toStdString()), target, error);
    if (error)
        return QString::fromStdString(error.message());
    return {};
}

} // namespace

SessionSharing::SessionSharing(ViewController* screen, Host host, std::function<void()> stopPreview)
    : screen_(screen)
    , host_(host)
    , stopPreview_(std::move(stopPreview))
    , scheduler_(&Scheduler::main())
{
}

QString SessionSharing::unableToShareTitle() { return QObject::tr("Unable to share"); }
QString SessionSharing::unableToShareDescription() { return QObject::tr("Please try again."); }
QString SessionSharing::failedConversionTitle() { return QObject::tr("Failed Conversion"); }
QString SessionSharing::failedConversionDescription()
{
    return QObject::tr("Something went wrong. Please check the audio file type.");
}

void SessionSharing::setBackgroundMovieForTesting(std::optional<QString> path)
{
    backgroundOverride() = std::move(path);
}

void SessionSharing::log(const QString& button, bool onSessionPage) const
{
    // Binds to one of the two namespace-scope strings, so the reference outlives the call.
    const QString& page = onSessionPage || host_ == Host::sessionScreen ? sessionPage : listPage;
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(button, page));
}

void SessionSharing::showSheet(ActionSheet* sheet)
{
    // A newer hand-over takes the place of a sheet still showing (two copies finished in
    // the same turn): the screen presents one thing at a time.
    if (sheet_ && sheet_ != sheet && sheet_->presentingViewController() == screen_)
        sheet_->dismiss(false);
    // sheet_ is a QPointer, so it empties by itself once the sheet is deleted.
    sheet_ = sheet;
    // Centred on the screen, without an arrow, when tablet-wide.
    sheet->showFrom(screen_, screen_, true);
}

// Worked numbers: 87.9 gives 87, 120 gives 100, -5 gives 0, and NaN or infinity gives 0 before the
// clamp is reached.
int SessionSharing::clipScore(double percentInTune)
{
    if (!std::isfinite(percentInTune))
        return 0;
    return int(std::trunc(std::clamp(percentInTune, 0.0, 100.0)));
}

// Worked example: "Lesson 3: scales?" loses the "?" and becomes "Lesson_3:_scales"; the colon is
// kept because it is not in the removed set.
QString SessionSharing::compressedCopyName(const Session& session)
{
    QString name = condenseWhitespace(session.displayName());
    static const QString removed = QStringLiteral("/\\?%*|\"<>");
    name.removeIf([](QChar c) { return removed.contains(c); });
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Recording");
    return name;
}

void SessionSharing::sharePracticeClip(const SessionRef& session)
{
    log(QStringLiteral("Share Practice Session"));
    if (host_ == Host::sessionList && stopPreview_)
        stopPreview_();
    // Checked before the session, so a missing background movie and a session without data both
    // end in the same notice.
    const QString background = backgroundMovie();
    if (background.isEmpty() || !session || !session->data) {
        showNotification(unableToShareTitle(), unableToShareDescription());
        return;
    }
    const QString note = showProcessingNote(QObject::tr("Creating..."));
    auto exporter = ShareScoreExporter::create();
    // Only the newest exporter is held here; the callback below does not capture it.
    shareScoreExporter = exporter;
    QPointer<ViewController> screen = screen_;
    SessionSharing* self = this; // a member of the screen: alive while the screen is
    exporter->compose(background, session->filePath(), session->displayName(), clipScore(session->data->percentInTune),
        session->date.date(), [screen, self, note](const std::optional<QString>& movie) {
            BannerPresenter::shared().dismiss(note);
            if (movie && screen)
                self->shareFile(*movie, true);
        });
}

void SessionSharing::shareRecordingFile(const SessionRef& session)
{
    log(QStringLiteral("Share Recording"));
    if (host_ == Host::sessionList && stopPreview_)
        stopPreview_();
    if (!session)
        return;
    const QString path = session->filePath();
    // An imported "TAKE.M4A" keeps its name and so its type's case.
    if (session->type.compare(QLatin1String("m4a"), Qt::CaseInsensitive) == 0) {
        shareFile(path, false);
        return;
    }
    QPointer<ViewController> screen = screen_;
    SessionSharing* self = this;
    std::vector<Alert::Action> actions;
    // Each choice checks the screen guard before it logs or shares, because the sheet can outlive
    // the screen.
    actions.push_back({ QObject::tr("Share Original"), Alert::ActionStyle::Default, [screen, self, path] {
                           if (!screen)
                               return;
                           self->log(QStringLiteral("Share Original"), true);
                           self->shareFile(path, false);
                       } });
    actions.push_back({ QObject::tr("Share Compressed"), Alert::ActionStyle::Default, [screen, self, session] {
                           if (!screen)
                               return;
                           self->log(QStringLiteral("Share Compressed"), true);
                           self->shareCompressedCopy(session);
                       } });
    // Cancel has no handler; the sheet closing is all it does.
    actions.push_back({ QObject::tr("Cancel"), Alert::ActionStyle::Cancel, {} });
    // Titled with the file name, or untitled when the session gives none.
    showSheet(new ActionSheet(session->filename().value_or(QString()), std::move(actions)));
}

void SessionSharing::shareCompressedCopy(const SessionRef& session)
{
    if (!session)
        return;
    const QString note = showProcessingNote(QObject::tr("Compressing..."));
    const QString folder = Paths::temporary();
    const QString destination = folder + QLatin1Char('/') + compressedCopyName(*session);
    // Written under a name of its own and moved into place once whole, so a copy being
    // made never shows under the name another share may be handing out.
    const QString partial = folder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".partial");
    QPointer<ViewController> screen = screen_;
    SessionSharing* self = this;
    // The single failure path: it removes the partial file, records and logs the reason, drops the
    // note and shows the conversion notice. It is also used when the final move fails.
    auto failed = [note, partial](const QString& description) {
        QFile::remove(partial);
        ErrorReporter::recordError(QStringLiteral("compressed copy"), description);
        qCWarning(lcApp).noquote() << "Compressing a recording failed:" << description;
        BannerPresenter::shared().dismiss(note);
        showNotification(failedConversionTitle(), failedConversionDescription());
    };
    AudioExporter::exportAudio(
        session->filePath(), partial, {}, {},
        [screen, self, note, partial, destination, failed](const QString&) {
            // The move, the banner and the share run on the main thread, which this class
            // requires.
            MainScheduler::runOnMainThread([screen, self, note, partial, destination, failed] {
                if (const QString problem = moveIntoPlace(partial, destination); !problem.isEmpty()) {
                    failed(problem);
                    return;
                }
                BannerPresenter::shared().dismiss(note);
                if (screen)
                    self->shareFile(destination, false);
            });
        },
        [failed](const AudioExporter::Error& error) {
            // Only the description is copied into the main-thread step, not the error object.
            MainScheduler::runOnMainThread([failed, description = error.description] { failed(description); });
        });
}

void SessionSharing::shareFile(const QString& path, bool isVideo)
{
    QPointer<ViewController> screen = screen_;
    SessionSharing* self = this;
    // A zero delay still defers to the next turn, so a sheet or screen is never presented from
    // inside the caller's own handler.
    scheduler_
        ->schedule(Scheduler::Duration::zero(),
            [screen, self, path, isVideo] {
                if (!screen)
                    return;
                if (isVideo) {
                    screen->present(new ShareVideoControllers(path), PresentationStyle::fullWindow(), true);
                    return;
                }
                auto* sheet = new ShareSheet({ ShareItem::file(path) });
                // Logged only for a completed share that names an activity; a cancelled sheet logs
                // nothing.
                sheet->setCompletionHandler([path](const QString& activityType, bool completed) {
                    if (completed && !activityType.isEmpty())
                        VeltoroAnalytics::shared().log(
                            VeltoroAppEvent::sharedRecording(QFileInfo(path).fileName(), activityType));
                });
                self->showSheet(sheet);
            })
        .disposed(pendingTurns_);
}
