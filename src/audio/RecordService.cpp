#include "audio/RecordService.h"

#include "audio/AudioPlayerService.h"
#include "audio/AudioRecorder.h"
#include "audio/FragmentedM4a.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "audio/ReverbFilter.h"
#include "audio/SessionStatistics.h"
#include "audio/TakeJournal.h"
#include "model/DatabaseService.h"
#include "model/FileUtilities.h"
#include "model/Formatting.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/AlertPresenter.h"
#include "platform/AnalyticsClient.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSystem.h"
#include "platform/FilesInProgress.h"
#include "platform/Log.h"
#include "platform/RecordingsAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

// The recorder's side of the microphone: channel 0 of each render cycle goes to the
// recorder, which filters it and queues it for its writer. Render thread.
class RecordService::RecordingTap : public AudioService::InputTap {
public:
    explicit RecordingTap(AudioRecorder& recorder)
        : recorder_(recorder)
    {
    }
    void audioInput(const float* samples, int frames, int channels, double sampleRate, uint64_t hostTime) override
    {
        recorder_.receiveInput(samples, frames, channels, sampleRate, hostTime);
    }

private:
    AudioRecorder& recorder_;
};

namespace {
// The writer's reason names the system's own wording for a full disk or quota.
bool diskIsFull(const QString& reason)
{
    return reason.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))
        || reason.contains(QString::fromLocal8Bit(std::strerror(EDQUOT)));
}

const QString freeSomeSpace = QStringLiteral(" Free some space before you record again.");
const QString cannotRecordTitle = QStringLiteral("Cannot Record");

Alert okAlert(const QString& title, const QString& message)
{
    Alert alert;
    alert.title = title;
    alert.message = message;
    Alert::Action ok;
    ok.title = QStringLiteral("Ok");
    alert.actions.push_back(ok);
    return alert;
}

// The settings store reaches the recorder's filter through this (creating the
// shared service on first use), so reverb changes apply to a running recording.
const bool reverbProviderInstalled = [] {
    Settings::setRecorderReverbProvider([]() -> RecorderReverb* { return RecordService::shared().reverb(); });
    return true;
}();
}

RecordService& RecordService::shared()
{
    static RecordService* service = new RecordService; // kept until the process ends
    return *service;
}

QStringList RecordService::recoverInterruptedRecordings()
{
    // Takes in a documents folder this instance does not hold are not its to finish: they
    // stay written down for a start that holds it.
    if (!RecordingsAccess::isHeld()) {
        qCInfo(lcAudio) << "recorder: the recordings folder is not held; interrupted takes are left for later";
        return {};
    }
    // What finishings cut off by a crash left beside their takes, as they wrote it down.
    for (const TakeJournal::Copy& copy : TakeJournal::reachedCopies()) {
        if (FragmentedM4a::removeLeftCopy(copy))
            TakeJournal::removeCopy(copy.take.path, copy.device, copy.copy);
    }
    const std::optional<std::vector<ReachedFile>> written = TakeJournal::reachedTakes();
    QStringList finished;
    std::vector<FragmentedM4a::Unfinished> failed;
    QStringList unfinished; // tried again at the next start
    if (!written) {
        // No start of this version has kept the list yet (or it was lost): every recording
        // is looked at, this once.
        finished = FragmentedM4a::recoverIn(Paths::sessions(), &failed);
        for (const FragmentedM4a::Unfinished& take : failed)
            unfinished << take.path;
        TakeJournal::write(unfinished);
    } else {
        for (const ReachedFile& take : *written) {
            QString why;
            switch (FragmentedM4a::recover(take, &why)) {
            case FragmentedM4a::Recovery::finished:
                finished << take.path;
                break;
            case FragmentedM4a::Recovery::failed:
                failed.push_back({ take.path, why });
                unfinished << take.path;
                break;
            case FragmentedM4a::Recovery::busy: // its writer holds it
                unfinished << take.path;
                break;
            case FragmentedM4a::Recovery::whole:
                break;
            }
        }
        if (!written->empty())
            TakeJournal::write(unfinished);
    }
    // It plays as it is, but the musician should know it is not whole yet.
    for (const FragmentedM4a::Unfinished& take : failed)
        TakeJournal::tellUnfinished(take.path, take.why);
    return finished;
}

RecordService::RecordService()
    : currentSession_(topFolder())
{
    (void)reverbProviderInstalled;
    listeningTimer_.setSingleShot(true);
    listeningTimer_.setInterval(listeningDelayMs);
    connect(&listeningTimer_, &QTimer::timeout, this, &RecordService::startListening);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &RecordService::applicationWillTerminate);
    // A take cannot go on without its device: it ends with what arrived.
    connect(&AudioService::sharedInstance(), &AudioService::deviceLost, this, [this](bool willRetry) {
        deviceWillReturn_ = willRetry;
        endTakeEarly(EarlyEnd::deviceStopped);
    });
}

RecordService::~RecordService()
{
    if (state_ != RecordState::off)
        stopRecording();
    // The file is made whole; a session is no longer stored for it (there is no one left
    // to tell), so the next recordings scan lists it.
    if (finisher_.joinable())
        finisher_.join();
    if (finishingRecorder_)
        collectFinishedRecorder();
    releaseFile();
}

AudioService::InputTap* RecordService::inputTapForTesting() const { return tap_.get(); }

Session RecordService::topFolder()
{
    Session folder;
    folder.name = QStringLiteral("Sessions");
    folder.id = newUniqueId<Session>();
    return folder; // no file name and an empty path: the recordings folder itself
}

void RecordService::applyReverbAmount(ReverbFilter& reverb, float amount)
{
    const double r = amount;
    reverb.setDryWetMix(80.0 * r + 20.0);
    reverb.setDecayTimeAtNyquist(17.0 * r + 3.0);
}

void RecordService::setState(RecordState state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

bool RecordService::toggleRecording()
{
    if (state_ != RecordState::off) {
        ending_ = Ending::stopped;
        stopRecording();
        return true;
    }
    if (finishing_) {
        // The last take's file, name and session are still being made: a new take waits
        // for them, which is a moment unless the disk is very slow.
        qCInfo(lcAudio) << "recorder: a start while" << currentFilePath_ << "is finishing is refused";
        AlertPresenter::current().present(okAlert(QStringLiteral("The Last Recording Is Still Being Saved"),
            QStringLiteral("The recording you stopped is still being written to its file. Start the next one "
                           "once it is saved.")));
        return false;
    }

    // Nothing is written into recordings this instance does not hold: a documents folder
    // that could not be made at the start is tried again now.
    if (QString why; !RecordingsAccess::claim(&why)) {
        qCWarning(lcAudio).noquote() << "recorder: a take cannot be made:" << why;
        ErrorReporter::recordError(QStringLiteral("recorder start"), why);
        AlertPresenter::current().present(okAlert(cannotRecordTitle, why));
        return false;
    }
    QString folder = currentSession_.filePath();
    if (folder.isEmpty()) // a folder row whose stored path leads outside the recordings folder
        folder = Paths::sessions();
    // The folder's own reason (read-only, no permission), not that of the file then missing.
    if (QString unmade; !FileSystem::createDirectory(folder, &unmade)) {
        const QString description = QStringLiteral("Cannot record into %1: %2").arg(folder, unmade);
        qCWarning(lcAudio).noquote() << "recorder:" << description;
        ErrorReporter::recordError(QStringLiteral("recorder start"), description);
        AlertPresenter::current().present(okAlert(cannotRecordTitle, description + QLatin1Char('.')));
        return false;
    }

    state_ = RecordState::on;
    // The take is scored on what the microphone brings: a file the popup player plays
    // through the tuner goes on sounding, but the tuner hears the microphone until the stop.
    AudioPlayerService::shared().setThroughTunerHeld(true);
    emptyTake_ = false;
    takeFileGone_ = false;
    takeMovedTo_.reset();
    takeMovedAway_ = false;
    stoppedBeforeListening_ = false;
    lostSeconds_ = 0;
    gapSeconds_ = 0;
    lostSoundToTell_.reset();
    earlyEnd_.reset();
    const int take = ++take_;
    takeStart_ = clock_();
    // The take's name is its own until it is whole: a scan meanwhile (an import finishing)
    // leaves it alone, and no import takes the same name, even one not on the disk yet.
    do
        currentFilePath_ = uniqueRecordingPath(baseFileName, folder);
    while (!FilesInProgress::add(currentFilePath_));
    claimedFile_ = currentFilePath_;

    AudioService& audio = AudioService::sharedInstance();
    // The rate the patch runs at follows the device's, also after a change of it.
    const double rate = audio.snapshot().hasDevice && audio.samplerate() > 0 ? audio.samplerate() : 44100.0;
    recorder_ = std::make_unique<AudioRecorder>(rate);
    if (beforeEachWrite_)
        recorder_->setBeforeEachWrite(beforeEachWrite_);
    // Renamed or moved in a file manager while it records, it is saved where it was put
    // as long as that is among the recordings.
    recorder_->setFinishWithin(Paths::sessions());
    // On the writer thread; the take ends on the main thread, if it is still the same.
    recorder_->setWriteFailureHandler([this, take](const QString& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, take, reason] {
                if (take == take_)
                    endTakeEarly(EarlyEnd::writeFailed, reason);
            },
            Qt::QueuedConnection);
    });
    // Written down before the file is made: a crash from here on leaves it to be finished
    // at the next start.
    TakeJournal::add(currentFilePath_);
    if (!recorder_->beginRecording(currentFilePath_)) {
        TakeJournal::remove(currentFilePath_);
        const QString description = recorder_->error();
        ErrorReporter::recordError(QStringLiteral("recorder start"), description);
        recorder_.reset();
        releaseFile();
        AlertPresenter::current().present(okAlert(
            cannotRecordTitle, description + QLatin1Char('.') + (diskIsFull(description) ? freeSomeSpace : QString())));
        state_ = RecordState::off;
        AudioPlayerService::shared().setThroughTunerHeld(false);
        return false;
    }

    reverb_ = std::make_unique<ReverbFilter>(rate);
    const Settings& settings = Settings::shared();
    applyReverbAmount(*reverb_, settings.recordingReverb.value());
    reverb_->setBypassed(!settings.bRecordWithReverb.value());
    recorder_->setInputFilter(reverb_.get());
    tap_ = std::make_unique<RecordingTap>(*recorder_);
    audio.setInputTap(tap_.get());

    listeningTimer_.start();
    emit stateChanged(state_);
    return true;
}

void RecordService::stopRecording()
{
    const bool wasRecording = state_ != RecordState::off;
    state_ = RecordState::off;
    // A stop before listening began must not start listening afterwards; the take is
    // still a take, from its start.
    stoppedBeforeListening_ = wasRecording && listeningTimer_.isActive();
    listeningTimer_.stop();
    // Once the tap is removed the render thread no longer reaches the recorder.
    AudioService::sharedInstance().setInputTap(nullptr);
    tap_.reset();
    PdDispatcher::shared().removeListener(this, patch::tuner::tuningData);
    if (!wasRecording)
        return;
    AudioPlayerService::shared().setThroughTunerHeld(false);
    stoppedAt_ = clock_();
    finishing_ = true;
    if (recorder_) {
        recorder_->setInputFilter(nullptr);
        finishingRecorder_ = std::move(recorder_);
        // A writer far behind (a slow disk) takes as long as it takes to catch up: the
        // window goes on meanwhile, and the session follows when the file is whole.
        finishedOk_ = false;
        finisher_ = std::thread([this, recorder = finishingRecorder_.get(), take = take_] {
            finishedOk_ = recorder->finishRecording();
            QMetaObject::invokeMethod(
                this,
                [this, take] {
                    if (finishing_ && take == take_)
                        takeIsWhole();
                },
                Qt::QueuedConnection);
        });
    }
    reverb_.reset();
    emit stateChanged(state_);
    emit finishingChanged(true);
    if (!finishingRecorder_)
        takeIsWhole();
}

void RecordService::finishNow()
{
    if (finishing_)
        takeIsWhole();
}

void RecordService::collectFinishedRecorder()
{
    if (finisher_.joinable())
        finisher_.join();
    const AudioRecorder& recorder = *finishingRecorder_;
    if (!finishedOk_)
        ErrorReporter::recordError(QStringLiteral("recorder stop"), recorder.error());
    // A file that could not be finished stays written down, for the next start.
    if (!FragmentedM4a::isFragmented(currentFilePath_))
        TakeJournal::remove(currentFilePath_);
    // A failure after the stop is news; one that already ended the take early is told so.
    lateFailure_.reset();
    endLost_ = false;
    if (!finishedOk_ && earlyEnd_ != EarlyEnd::writeFailed) {
        lateFailure_ = recorder.failureReason();
        endLost_ = !recorder.wroteEverything();
    }
    emptyTake_ = !recorder.holdsAudio();
    keptAudio_ = recorder.holdsAudio();
    takeFileGone_ = recorder.fileWasTakenAway();
    takeMovedTo_ = recorder.movedTo();
    if (takeMovedTo_) {
        // Within the recordings it is the take still, under its new name: its session stands
        // for it there, and an unfinished file there is finished at the next start.
        const QString recordings = QFileInfo(Paths::sessions()).canonicalFilePath();
        takeMovedAway_ = recordings.isEmpty() || !FileSystem::liesBelow(*takeMovedTo_, recordings);
        if (!takeMovedAway_) {
            currentFilePath_ = Paths::sessions() + QLatin1Char('/') + QDir(recordings).relativeFilePath(*takeMovedTo_);
            if (FragmentedM4a::isFragmented(currentFilePath_))
                TakeJournal::add(currentFilePath_);
        }
        qCInfo(lcAudio).noquote() << "recorder: the take" << claimedFile_ << "was moved to"
                                  << (takeMovedTo_->isEmpty() ? QStringLiteral("a place that cannot be told")
                                                              : *takeMovedTo_)
                                  << "while it was made";
    }
    keptSeconds_ = recorder.keptSeconds();
    lostSeconds_ = recorder.lostSeconds();
    gapSeconds_ = recorder.gapSeconds();
    if (lostSeconds_ > 0)
        qCWarning(lcAudio) << "recorder:" << lostSeconds_ << "s of sound were lost before they reached"
                           << currentFilePath_;
    if (gapSeconds_ > 0)
        qCWarning(lcAudio) << "recorder: the sound server let" << gapSeconds_ << "s pass without sound in"
                           << currentFilePath_ << "(silence stands for it)";
    finishingRecorder_.reset();
}

void RecordService::takeIsWhole()
{
    if (finishingRecorder_)
        collectFinishedRecorder();
    else
        keptAudio_ = false;
    storedSeconds_.reset();
    storedScored_ = false;
    createSession();
    reportFinishingTake();
    earlyEnd_.reset();
    lateFailure_.reset();
    endLost_ = false;
    finishing_ = false;
    emit finishingChanged(false);
}

void RecordService::reportFinishingTake()
{
    switch (ending_) {
    case Ending::stopped:
        if (takeFileGone_)
            reportGoneTake();
        else if (lateFailure_)
            reportLateFailure();
        else if (emptyTake_)
            reportEmptyTake();
        else if (const std::optional<LostSound> lost = std::exchange(lostSoundToTell_, std::nullopt))
            reportLostSound(*lost);
        break;
    case Ending::early:
        if (earlyEnd_) // What the musician is told matches the session they are shown: its length.
            reportEarlyEnd(*earlyEnd_, earlyEndDetail_, storedSeconds_.has_value(), storedSeconds_.value_or(0));
        break;
    case Ending::quit:
        return;
    }
    if (takeMovedTo_)
        reportMovedTake();
}

void RecordService::reportGoneTake()
{
    // Its name was let go of while it was made: a move to another disk (a copy, then a
    // delete) or a delete. This process still held the sound, but a name given up is not
    // made again.
    AlertPresenter::current().present(okAlert(QStringLiteral("Recording Moved or Deleted"),
        QStringLiteral("The recording “%1” was taken out of its folder while it was being made: moved to another "
                       "disk, or deleted. No session was saved for it. If it was moved, the copy holds what was "
                       "recorded until the move.")
            .arg(relativePath(Paths::sessions(), currentFilePath_))));
}

void RecordService::reportMovedTake()
{
    const QString& to = *takeMovedTo_;
    if (!takeMovedAway_) {
        const QString name = relativePath(Paths::sessions(), currentFilePath_);
        AlertPresenter::current().present(okAlert(QStringLiteral("Recording Renamed"),
            storedSeconds_ ? QStringLiteral("The recording was renamed “%1” while it was being made. It is saved "
                                            "under that name, with its session.")
                                 .arg(name)
                           : QStringLiteral("The recording was renamed “%1” while it was being made. It is kept "
                                            "under that name.")
                                 .arg(name)));
        return;
    }
    const QString message = to.isEmpty()
        ? QStringLiteral("The recording was moved or renamed while it was being made, and Veltoro cannot tell where "
                         "it is now. It was written whole (%1), but no session was saved for it.")
              .arg(formatDuration(keptSeconds_))
        : QStringLiteral("The recording was moved to “%1” while it was being made. It is kept there whole (%2), "
                         "but no session was saved for it: sessions are the recordings in Veltoro's recordings "
                         "folder. Move it back there to list it among your sessions.")
              .arg(to, formatDuration(keptSeconds_));
    AlertPresenter::current().present(okAlert(QStringLiteral("Recording Moved"), message));
}

void RecordService::endTakeEarly(EarlyEnd reason, const QString& detail)
{
    if (state_ == RecordState::off)
        return;
    qCWarning(lcAudio).noquote() << "recorder: the take ends early:"
                                 << (reason == EarlyEnd::deviceStopped ? QStringLiteral("the audio device stopped")
                                                                       : QStringLiteral("writing failed: ") + detail);
    earlyEnd_ = reason;
    earlyEndDetail_ = detail;
    ending_ = Ending::early;
    // Told with the session once its file is whole; whoever tells of the device meanwhile
    // need not.
    if (reason == EarlyEnd::deviceStopped)
        announcedDeviceLoss_ = true;
    stopRecording();
}

void RecordService::keepOnlyReadingsUntil(const QDateTime& end)
{
    if (!currentSessionHistory_)
        return;
    auto& notes = currentSessionHistory_->allNoteHistory;
    for (auto note = notes.begin(); note != notes.end();) {
        auto& events = note->second;
        for (auto event = events.begin(); event != events.end();) {
            event->erase(std::remove_if(event->begin(), event->end(),
                             [&end](const TuningHistory& reading) { return reading.date > end; }),
                event->end());
            // An event cut below the shortest length is dropped, as it would have been.
            if (event->empty() || event->front().date.msecsTo(event->back().date) < shortestEventMs)
                event = events.erase(event);
            else
                ++event;
        }
        if (events.empty())
            note = notes.erase(note);
        else
            ++note;
    }
}

void RecordService::startListening()
{
    currentSessionHistory_.emplace(QFileInfo(currentFilePath_).fileName(), clock_());
    PdDispatcher::shared().addListener(this, patch::tuner::tuningData);
}

void RecordService::receiveList(const std::vector<float>& list, const std::string& source)
{
    if (source != patch::tuner::tuningData || list.size() != 5)
        return;
    const float cents = list[0], volume = list[1], note = list[2];
    if (!std::isfinite(cents) || !std::isfinite(volume) || !std::isfinite(note) || !(note > 0))
        return;
    // A note beyond any integer cannot be a MIDI note; converting it would be undefined.
    if (note >= static_cast<float>(std::numeric_limits<qint64>::max()))
        return;
    addTuningSample(static_cast<qint64>(std::trunc(note)), cents, volume);
}

void RecordService::addTuningSample(qint64 note, float cents, float volume)
{
    TuningHistory reading;
    reading.centsOffset = cents;
    reading.volume = volume;
    reading.date = clock_();
    reading.note = note;

    if (note == previousMidiNote_) {
        if (currentSessionHistory_ && !currentSessionHistory_->currentNoteHistory.empty()
            && currentSessionHistory_->currentNoteHistory.back().date.msecsTo(reading.date) > eventGapMs) {
            closeNoteEvent();
            currentSessionHistory_->currentNoteHistory.clear();
        }
    } else {
        closeNoteEvent();
        if (currentSessionHistory_)
            currentSessionHistory_->currentNoteHistory.clear();
    }
    if (currentSessionHistory_)
        currentSessionHistory_->currentNoteHistory.push_back(reading);
    previousMidiNote_ = note;
}

void RecordService::closeNoteEvent()
{
    if (!currentSessionHistory_ || currentSessionHistory_->currentNoteHistory.empty())
        return;
    const auto& event = currentSessionHistory_->currentNoteHistory;
    if (event.front().date.msecsTo(event.back().date) < shortestEventMs)
        return;
    currentSessionHistory_->allNoteHistory[previousMidiNote_].push_back(event);
}

void RecordService::applicationWillTerminate()
{
    // A take running or still finishing is stored whole before the process ends, without
    // a word: no one would read it now.
    if (state_ != RecordState::on && !finishing_)
        return;
    ending_ = Ending::quit;
    if (state_ == RecordState::on)
        stopRecording();
    finishNow();
}

void RecordService::releaseFile()
{
    if (const QString claimed = std::exchange(claimedFile_, QString()); !claimed.isEmpty())
        FilesInProgress::remove(claimed);
}

bool RecordService::storeInDatabase(const Session& session)
{
    DatabaseService::shared().create(session);
    return DatabaseService::shared().realm().exists<Session>(session.id);
}

void RecordService::createSession()
{
    // The take is whole now: its session is made here, and a later scan may see the file.
    const auto released = qScopeGuard([this] { releaseFile(); });
    // Stopped before listening began: no reading was taken, and the take lasted from its start.
    if (stoppedBeforeListening_ && !currentSessionHistory_)
        currentSessionHistory_.emplace(QFileInfo(currentFilePath_).fileName(), takeStart_);
    closeNoteEvent();
    // A take that ended early holds only what was kept: the readings after the last
    // kept sound are not scored, and its length is the sound's.
    const QDateTime keptEnd = takeStart_.addMSecs(std::llround(keptSeconds_ * 1000));
    const bool cutShort = earlyEnd_ || endLost_;
    if (cutShort)
        keepOnlyReadingsUntil(keptEnd);
    if (takeMovedAway_) {
        // No session stands for a file outside the recordings: it is where it was put.
        currentSessionHistory_.reset();
        return;
    }
    if (emptyTake_) {
        // No row stands for sound that was not kept: it would only be a session that
        // cannot play (its notes scored included). A file without audio goes; one removed,
        // replaced or moved from outside meanwhile is left as it is.
        if (takeFileGone_ || takeMovedTo_) {
            qCInfo(lcAudio) << "recorder:" << currentFilePath_ << "was removed before it was saved";
        } else {
            qCInfo(lcAudio) << "recorder: nothing reached" << currentFilePath_ << "; it is removed";
            QFile::remove(currentFilePath_);
        }
        currentSessionHistory_.reset();
        return;
    }
    if (!currentSessionHistory_)
        return;
    // The take's end is when it was stopped, not when its writer caught up.
    QDateTime now = stoppedAt_.isValid() ? stoppedAt_ : clock_();
    if (cutShort)
        now = std::max(std::min(now, keptEnd), currentSessionHistory_->startDate);
    // The history belongs to this recording alone.
    const SessionsHistory history = std::move(*currentSessionHistory_);
    currentSessionHistory_.reset();

    const QFileInfo file(currentFilePath_);
    Session session;
    session.name = sessionName;
    session.id = newUniqueId<Session>();
    session.date = now;
    session.path = relativePath(Paths::sessions(), file.absolutePath());
    session.setFilename(file.fileName());
    // As long as the sound the file keeps, which is what plays; without audio (notes
    // scored while nothing could be written), as long as the readings were taken.
    session.duration = keptAudio_ ? keptSeconds_ : history.startDate.msecsTo(now) / 1000.0;
    // Sound lost on its way (a busy machine). A few milliseconds, or a device clock a
    // little off the host's, are no loss worth a word.
    const double worthAWord = std::max(smallestLossToTell, 0.005 * session.duration);
    const bool lostSound = !cutShort && !lateFailure_ && (lostSeconds_ >= worthAWord || gapSeconds_ >= worthAWord);
    if (file.exists())
        session.fileSize = file.size();

    const Settings& settings = Settings::shared();
    if (settings.bCreatePracticeScore && !history.allNoteHistory.empty()) {
        const float tolerance
            = SessionStatistics::inTuneTolerance(settings.tuningWidth.value(), settings.vibratoWidth.value());
        session.data = SessionStatistics::sessionData(history.allNoteHistory, tolerance, newUniqueId<SessionData>());
    }

    if (!store_(session)) {
        reportSaveFailure(session);
        return;
    }
    storedSeconds_ = session.duration;
    storedScored_ = session.data.has_value();
    if (lostSound)
        lostSoundToTell_ = LostSound { lostSeconds_ >= worthAWord ? lostSeconds_ : 0.0, session.duration,
            gapSeconds_ >= worthAWord ? gapSeconds_ : 0.0 };

    if (onRecordComplete_)
        onRecordComplete_(session.id);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::sessionCreated(session.name, static_cast<float>(session.duration),
        static_cast<int>(session.fileSize.value_or(0)),
        session.data ? static_cast<int>(session.data->noteHistory.size()) : 0,
        session.data ? static_cast<int>(session.data->percentInTune) : 0));
    const qint64 recordings
        = DatabaseService::shared().realm().count<Session>(DatabaseQuery().where(QStringLiteral("isDirectory"), false));
    AnalyticsClient::shared().setUserProperty(QString::number(recordings), QStringLiteral("session_count"));
    NotificationCenter::defaultCenter().post(NotificationName::didCompleteSession, session);
}

void RecordService::reportEarlyEnd(EarlyEnd reason, const QString& detail, bool kept, double seconds)
{
    QString cause;
    if (reason == EarlyEnd::deviceStopped)
        cause = QStringLiteral("The audio device stopped");
    else if (diskIsFull(detail))
        cause = QStringLiteral("The disk is full");
    else
        cause = QStringLiteral("The recording could not be written (%1)").arg(detail);
    const QString outcome = kept
        ? QStringLiteral("%1, so the recording ended after %2. What was recorded until then is %3.")
              .arg(cause, formatDuration(seconds), keptAs())
        : QStringLiteral("%1, so the recording ended, and there was nothing to keep as a session.").arg(cause);
    QString advice;
    if (reason == EarlyEnd::deviceStopped)
        advice = deviceWillReturn_ ? QStringLiteral(" Sound comes back when the device does.")
                                   : QStringLiteral(" Quit and start Veltoro again once the device is back.");
    else if (diskIsFull(detail))
        advice = freeSomeSpace;
    // The device stopped, and then saving what it had brought failed as well.
    if (lateFailure_ && endLost_)
        advice += QStringLiteral(" Saving it failed as well (%1), so the recording keeps only that much.")
                      .arg(*lateFailure_);
    else if (lateFailure_)
        advice += QStringLiteral(" Its file could not be finished (%1); it is finished the next time Veltoro starts.")
                      .arg(*lateFailure_);
    AlertPresenter::current().present(okAlert(QStringLiteral("Recording Stopped"), outcome + advice));
}

QString RecordService::keptAs() const
{
    // Scored only when a note was heard in what was kept (and practice scores are on).
    return storedScored_ ? QStringLiteral("saved and scored") : QStringLiteral("saved");
}

void RecordService::reportLateFailure()
{
    const bool full = diskIsFull(*lateFailure_);
    const QString cause = full ? QStringLiteral("The disk filled up while the recording was being saved")
                               : QStringLiteral("Saving the recording failed (%1)").arg(*lateFailure_);
    // What is told matches the session shown: its length is the sound the file keeps.
    const double kept = storedSeconds_.value_or(keptAudio_ ? keptSeconds_ : 0.0);
    const QString inSession = storedSeconds_ ? QStringLiteral(" What was kept is %1.").arg(keptAs()) : QString();
    QString outcome;
    if (!keptAudio_) {
        outcome = QStringLiteral("%1, so none of its sound could be kept.").arg(cause);
    } else if (endLost_) {
        const double ran = std::max<qint64>(0, takeStart_.msecsTo(stoppedAt_)) / 1000.0;
        outcome = QStringLiteral("%1, so only the first %2 of the recording were kept (it ran %3).%4")
                      .arg(cause, formatDuration(kept), formatDuration(ran), inSession);
    } else {
        // Every piece is in the file; only making it an ordinary file failed.
        outcome = QStringLiteral("%1, so its file could not be finished. All %2 of it are kept, and the file is "
                                 "finished the next time Veltoro starts.%3")
                      .arg(cause, formatDuration(kept), inSession);
    }
    AlertPresenter::current().present(
        okAlert(QStringLiteral("Recording Stopped"), outcome + (full ? freeSomeSpace : QString())));
}

void RecordService::reportEmptyTake()
{
    // A take stopped at once ends before the device has brought its first sound: nothing
    // is wrong with the microphone then.
    const QString message = stoppedBeforeListening_
        ? QStringLiteral("The recording was stopped before any sound reached it, so no session was saved.")
        : QStringLiteral("No sound reached the recorder, so no session was saved. Check that a microphone is "
                         "connected and chosen in the audio input settings, then record again.");
    AlertPresenter::current().present(okAlert(QStringLiteral("Nothing Was Recorded"), message));
}

void RecordService::reportLostSound(const LostSound& lost)
{
    QStringList told;
    // The server's stall is the server's: its time is kept as silence, and the machine is
    // not to blame.
    if (lost.serverGapSeconds > 0)
        told << QStringLiteral("The sound server stopped handing over the microphone's sound for about %1 seconds "
                               "while it recorded (it was busy or restarting). Silence stands for that time in the "
                               "take, so what you played after it stays where you played it.")
                    .arg(QString::number(lost.serverGapSeconds, 'f', 1));
    if (lost.seconds > 0)
        told << QStringLiteral("The computer could not keep up with the sound while it recorded: about %1 seconds of "
                               "this take were lost, so the recording holds %2 seconds. Close other busy programs "
                               "before you record again.")
                    .arg(QString::number(lost.seconds, 'f', 1), QString::number(lost.sessionSeconds, 'f', 1));
    AlertPresenter::current().present(okAlert(QStringLiteral("Some Sound Was Lost"), told.join(QLatin1Char(' '))));
}

void RecordService::reportSaveFailure(const Session& session)
{
    // The file stays; the next recordings scan registers it as a session.
    qCWarning(lcAudio) << "recorder: the session for" << currentFilePath_ << "could not be stored";
    ErrorReporter::recordError(
        QStringLiteral("recorder save"), QStringLiteral("storing the session %1 failed").arg(session.id));
    // The scan lists the file as a session, without the score, once it can store a row.
    const QString cause = DatabaseService::shared().isReadOnly()
        ? QStringLiteral(" because your sessions database is read-only")
        : QString();
    AlertPresenter::current().present(okAlert(QStringLiteral("The session could not be saved"),
        QStringLiteral("The recording “%1” was kept, but its session could not be saved%2. It is listed in your "
                       "sessions, without its score, at the next start of Veltoro that can write your sessions "
                       "database.")
            .arg(QFileInfo(currentFilePath_).fileName(), cause)));
}
