#include "app/AppLifecycleService.h"
#include "app/MainWindow.h"
#include "app/OnboardingNavigator.h"
#include "app/SceneDelegate.h"
#include "app/VeltoroAppDelegate.h"
#include "audio/AudioService.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "platform/AlertPresenter.h"
#include "platform/BuildInfo.h"
#include "platform/CommandLineRequests.h"
#include "platform/DesktopAudioDevice.h"
#include "platform/JackAudioDevice.h"
#include "platform/LibraryLock.h"
#include "platform/Log.h"
#include "platform/RecordingsAccess.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignalQuit.h"
#include "platform/UserDefaults.h"
#include "platform/WindowScene.h"
#include "platform/XdgBaseDirectories.h"
#include "platform/gui/ApplicationEvents.h"
#include "platform/gui/StartupMessage.h"

#include <QApplication>
#include <QDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// A start that found Veltoro running passes its requests on and ends.
int handOverTo(SingleInstance& running, const std::vector<SceneRequest>& requests)
{
    const SingleInstance::Answer answer = running.handOver(requests);
    if (!answer.ok) {
        StartupMessage::show(answer.title(), answer.message());
        return 1;
    }
    return 0;
}

// Holds `lock` for this instance's life, or ends this start: it hands its requests to the
// instance holding it, or says why it cannot. An exit code when the start ends. A folder
// that cannot be made ends the start too, unless `unmade` takes why.
std::optional<int> holdOrHandOver(
    LibraryLock& lock, const std::vector<SceneRequest>& requests, QString* unmade = nullptr)
{
    QString error;
    switch (lock.take(&error)) {
    case LibraryLock::Outcome::heldByAnother: {
        const LibraryLock::Reached reached = lock.reachHolder(SingleInstance::answerTimeoutMs);
        if (!reached.holder) {
            StartupMessage::show(QStringLiteral("Veltoro Cannot Start"), reached.error);
            return 1;
        }
        return handOverTo(*reached.holder, requests);
    }
    case LibraryLock::Outcome::cannotMake:
        if (unmade) {
            *unmade = error;
            break;
        }
        [[fallthrough]];
    case LibraryLock::Outcome::failed:
        StartupMessage::show(QStringLiteral("Veltoro Cannot Start"), error);
        return 1;
    case LibraryLock::Outcome::taken:
        break;
    }
    return std::nullopt;
}

// The application's run; `endAtOnce` is set when the process must end without exit()'s
// destructors (see main).
int run(int argc, char* argv[], bool* endAtOnce)
{
    // Before Qt or any thread reads them.
    XdgBaseDirectories::ignoreRelativeFolders();
    keepLogOnStartingStderr();
    QApplication::setApplicationName("Veltoro");
    QApplication::setOrganizationName("Veltoro");
    QApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    // Read before the application object, so --help, --version and mistakes need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineRequests commandLine = CommandLineRequests::parse(arguments, QDir::currentPath());
    switch (commandLine.outcome) {
    case CommandLineRequests::Outcome::showHelp:
        std::fputs(qPrintable(commandLine.text), stdout);
        return 0;
    case CommandLineRequests::Outcome::showVersion:
        std::printf("Veltoro %s\n", qPrintable(BuildInfo::versionText()));
        return 0;
    case CommandLineRequests::Outcome::error:
        std::fprintf(stderr, "veltoro: %s\n", qPrintable(commandLine.text));
        return 1;
    case CommandLineRequests::Outcome::run:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setDesktopFileName("veltoro");
    // QApplication sets the user's locale; Pd reads numbers in patches with the C locale.
    setlocale(LC_NUMERIC, "C");

    // A running instance takes this start's requests; this start then ends before it
    // scans, opens the database or starts audio. What goes wrong on the way is said on
    // screen too: a start from the desktop has no terminal. The socket's lock only finds
    // an instance started with the same runtime folder; the library's lock, taken next,
    // finds any instance on this library.
    SingleInstance instance(SingleInstance::defaultName());
    const SingleInstance::Claim claim = instance.claim(SingleInstance::Listening::later);
    switch (claim.outcome) {
    case SingleInstance::Claim::Outcome::handedOver:
        return handOverTo(instance, commandLine.requests);
    // Another instance holds the lock: a second one would share its database.
    case SingleInstance::Claim::Outcome::unanswered:
        StartupMessage::show(QStringLiteral("Veltoro Is Not Answering"), claim.error);
        return 1;
    case SingleInstance::Claim::Outcome::unreachable:
        StartupMessage::show(QStringLiteral("Veltoro Is Already Running"), claim.error);
        return 1;
    // The runtime folder cannot be used and nothing answers there: the library's lock
    // decides whether this start may run, alone.
    case SingleInstance::Claim::Outcome::refused:
    case SingleInstance::Claim::Outcome::primary:
        break;
    }
    // Before anything in the library is read or written (the take journal above all: a
    // start must never finish a take that a running instance is writing), and for as long
    // as this instance runs. Static, so that its note goes also when a start ends through
    // exit() (a database that cannot be used at all).
    static LibraryLock library(Paths::library());
    if (const std::optional<int> ended = holdOrHandOver(library, commandLine.requests))
        return *ended;
    // The recordings live in the documents folder, which a start with another data folder
    // (another XDG_DATA_HOME, another user) may share: held the same way, before the scan
    // or the recovery of takes looks into it. One that cannot be made (a read-only
    // documents folder) is no reason to stop: the tuner, tone generator and metronome need
    // none, and nothing is written there unless it can be made and held later on.
    static LibraryLock recordings(Paths::documents(), LibraryLock::Kind::recordings);
    QString recordingsUnmade;
    if (!library.holds(Paths::documents())) {
        RecordingsAccess::setLock(&recordings);
        if (const std::optional<int> ended = holdOrHandOver(recordings, commandLine.requests, &recordingsUnmade))
            return *ended;
        if (!recordingsUnmade.isEmpty())
            qCWarning(lcApp).noquote() << "running without a recordings folder:" << recordingsUnmade;
    }
    const QString unreachable = claim.outcome == SingleInstance::Claim::Outcome::primary
        ? instance.startListening()
        : QStringLiteral("its runtime folder cannot be used: %1").arg(claim.cause);
    if (claim.outcome == SingleInstance::Claim::Outcome::refused)
        qCWarning(lcApp).noquote() << "running alone on the library" << library.folder() << "as" << unreachable;
    for (LibraryLock* held : { &library, &recordings })
        held->announce(unreachable.isEmpty() ? instance.socketPath() : QString(), unreachable);

    // SIGTERM, SIGINT and SIGHUP quit through the event loop, so every will-terminate
    // observer runs.
    UnixSignalQuit::install();
    ApplicationEvents& events = ApplicationEvents::shared();
    AppLifecycleService::postNotifications(events);

    // The desktop's device: the sound server spoken to through its own library, JACK through
    // libjack, the sound cards through libasound.
    AudioService::sharedInstance().setDeviceFactory(&makeDesktopAudioDevice);
    VeltoroAppDelegate::launch();

    WindowScene scene(commandLine.requests);
    SceneDelegate sceneDelegate(Settings::shared());
    QObject::connect(&sceneDelegate, &SceneDelegate::windowCreated, &events, [&events](MainWindow* window) {
        events.watch(window);
        VeltoroAppDelegate::showAlertsIn(*window);
    });
    QObject::connect(&events, &ApplicationEvents::didBecomeActive, &sceneDelegate,
        [&sceneDelegate] { VeltoroAppDelegate::applicationDidBecomeActive(sceneDelegate); });
    // What a later start asks for is meant to be seen and heard: the window comes forward
    // first, then the request is acted on.
    QObject::connect(&instance, &SingleInstance::activationTokenReceived, &sceneDelegate,
        [&sceneDelegate](const QString& token) { sceneDelegate.setActivationToken(token); });
    QObject::connect(&instance, &SingleInstance::requestReceived, &sceneDelegate,
        [&scene, &sceneDelegate](const SceneRequest& request) {
            sceneDelegate.bringWindowForward();
            scene.deliver(request);
        });
    QObject::connect(&instance, &SingleInstance::showRequested, &sceneDelegate,
        [&sceneDelegate] { sceneDelegate.bringWindowForward(); });
    // A first start shows onboarding in a navigation screen until its last page is left.
    SceneDelegate::setOnboardingFactory(
        [](OnboardingViewControllerDelegate& delegate) -> QWidget* { return OnboardingNavigator::start(&delegate); });
    sceneDelegate.sceneWillConnect(scene);
    // Told once, over the window: a file or shortcut opened from outside now starts
    // Veltoro again, and that start ends, saying this one runs.
    if (!unreachable.isEmpty())
        AlertPresenter::current().present(Alert::notice(QStringLiteral("Other Starts Cannot Reach This Window"),
            QStringLiteral("Veltoro cannot take requests from another start (%1). While it runs, files and shortcuts "
                           "opened from outside cannot reach this window; files dropped on it still can.")
                .arg(unreachable)));
    if (!recordingsUnmade.isEmpty())
        AlertPresenter::current().present(Alert::notice(QStringLiteral("Recordings Cannot Be Saved"),
            QStringLiteral("%1 The tuner, tone generator and metronome work as usual; recording and importing "
                           "files need that folder.")
                .arg(recordingsUnmade)));
    const int code = app.exec();
    // Audio has ended with the loop (its device is gone); a JACK client's close or a look
    // for a JACK server may still be under way on a thread of its own, and the process must
    // not end inside one, unless it waits on a server or a store that does not answer.
    const bool jackCallsEnded = JackAudioDevice::endLibjackCalls(500);
    if (!jackCallsEnded)
        qCWarning(lcAudio) << "a call into JACK has not returned within half a second; ending without it";
    if (!jackCallsEnded || AudioService::sharedInstance().controlThreadLeftBehind()) {
        // A thread of ours runs on inside a call into the audio system, and goes on to use the
        // engine, the stored device choices and Qt's own state once it returns: exit() would
        // destroy them under it. What this instance holds is written and let go here instead,
        // and the process ends without exit()'s destructors.
        UserDefaults::standard().synchronize();
        recordings.release();
        library.release();
        *endAtOnce = true;
    }
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    bool endAtOnce = false;
    // The window, the single-instance socket and its note are gone once run() returns.
    const int code = run(argc, argv, &endAtOnce);
    if (endAtOnce) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
