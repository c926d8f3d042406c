#pragma once

#include "audio/AudioService.h"
#include "audio/PdListener.h"
#include "model/Session.h"
#include "model/SessionsHistory.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

class AudioRecorder;
class ReverbFilter;

enum class RecordState { on, off, pause };
Q_DECLARE_METATYPE(RecordState)

// Records the microphone into "Session.m4a" (made unique) in the folder the session
// library shows, collects the tuner's readings into note events while it records,
// and at the stop stores the recording's Session, with its statistics when practice
// scores are on, then tells the app shell, the analytics and the achievement counters.
//
// A take can also end on its own: when the audio device stops (its stream ended, the
// sound server went away) or when writing the file fails (a full disk). Then the take is
// finished with what was kept, scored on that alone, stored, and the musician is told.
//
// A stop returns at once: the writer catches up and the file is made whole on a thread
// of their own, and the session is stored and announced once the file is whole. Until
// then the take is finishing (isFinishing()), and no new take starts. A quit waits for
// the file. A write or the finishing that fails after the stop (the disk filled while the
// writer caught up) is told like a take that ended early, with the length the file keeps
// and the cause; the session is as long as that, and a file left unfinished stays written
// down for the next start to finish.
//
// Main thread only; the recorder's writing and the reverb run on the audio threads.
class RecordService : public QObject, public PdListener {
    Q_OBJECT
public:
    // Why a take ended before the musician stopped it.
    enum class EarlyEnd { deviceStopped, writeFailed };

    static constexpr const char* baseFileName = "Session.m4a";
    static constexpr const char* sessionName = "Session";
    static constexpr int listeningDelayMs = 200;
    // A reading of the same note more than this after the last one starts a new event.
    static constexpr qint64 eventGapMs = 200;
    // Shorter events are dropped.
    static constexpr qint64 shortestEventMs = 100;
    // Sound lost on its way to the file is told from this much (or half a per cent of
    // the take, if more): the musician then knows why the recording is shorter.
    static constexpr double smallestLossToTell = 0.25;

    static RecordService& shared();

    // Finishes the recordings a crash left unfinished in the recordings folder, so
    // that they play and keep all but their last second. Start-up calls it before the
    // recordings scan. Only the takes written down as in progress are looked at (see
    // TakeJournal); without that list, as at the first start of this version, every
    // recording is. One that cannot be finished now (a full disk, a folder that cannot be
    // written) stays written down for the next start, and the musician is told of it once
    // (TakeJournal::tellUnfinished). Returns the paths it finished.
    static QStringList recoverInterruptedRecordings();

    // The application uses shared(); tests make their own.
    RecordService();
    ~RecordService() override;

    // Starts or stops a recording. False only when a start failed (the user has
    // been told why; a start while the last take is still finishing is refused so).
    // Whatever reached the recorder before the stop is in the file, and the session is as
    // long as the sound the file keeps; when sound was lost before it got there (a machine
    // too busy for the audio device), the musician is told. A recording that holds no audio
    // and scored no note (no input reached it) is deleted and stored as no session; the
    // user is told. One stopped before listening began is stored like any other, without
    // readings. The stop itself returns at once; the session follows when the file is whole.
    bool toggleRecording();
    // Ends the take: the microphone and the readings are let go at once, and the file is
    // finished off the main thread; then createSession runs on the main thread.
    void stopRecording();
    // A stopped take's file is still being finished; its session is not stored yet.
    bool isFinishing() const { return finishing_; }
    // Waits for a finishing take's file and stores its session now (a quit).
    void finishNow();
    void startListening();
    void receiveList(const std::vector<float>& list, const std::string& source) override;
    void addTuningSample(qint64 note, float cents, float volume);
    void closeNoteEvent();
    void applicationWillTerminate();
    void createSession();
    // Ends a running take that could not go on: what was recorded is kept as a file, the
    // session is scored on it alone and stored, and the musician is told why (the detail
    // is the writer's own reason, for a failed write). Nothing happens when no take runs.
    void endTakeEarly(EarlyEnd reason, const QString& detail = {});
    // True once after a take was ended because the audio device stopped (and the
    // musician told so): whoever tells of a stopped device need not tell again.
    bool takeDeviceLossAnnouncement() { return std::exchange(announcedDeviceLoss_, false); }

    RecordState state() const { return state_; }
    // The folder new recordings go into (a folder row, or the top-folder object).
    const Session& currentSession() const { return currentSession_; }
    void setCurrentSession(const Session& folder) { currentSession_ = folder; }
    void setOnRecordComplete(std::function<void(const QString& sessionId)> callback)
    {
        onRecordComplete_ = std::move(callback);
    }
    // The running recording's reverb filter, or null.
    ReverbFilter* reverb() const { return reverb_.get(); }

    QString currentFilePath() const { return currentFilePath_; }
    const std::optional<SessionsHistory>& currentSessionHistory() const { return currentSessionHistory_; }
    qint64 previousMidiNote() const { return previousMidiNote_; }

    // Seams for tests: the clock readings are dated by, how a finished session is stored
    // (true when it is in the database afterwards), and what each take's writer runs
    // before each piece it writes (to hold it back as a slow disk would).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    void setSessionStore(std::function<bool(const Session&)> store) { store_ = std::move(store); }
    void setBeforeEachWrite(std::function<void()> hook) { beforeEachWrite_ = std::move(hook); }
    // Where the running take hears the microphone (null when none runs): a test that plays
    // into the patch without a device plays into the take through it as well.
    AudioService::InputTap* inputTapForTesting() const;

    // Sets the filter's mix and decay from a reverb amount of 0 to 1.
    static void applyReverbAmount(ReverbFilter& reverb, float amount);

signals:
    // The state changed: a take started (on) or ended (off), however it ended.
    void stateChanged(RecordState state);
    // A stopped take began finishing (true), or its file is whole and its session
    // stored and announced (false).
    void finishingChanged(bool finishing);

private:
    class RecordingTap;

    static Session topFolder();
    static bool storeInDatabase(const Session& session);
    void reportSaveFailure(const Session& session);
    void reportEmptyTake();
    struct LostSound {
        double seconds; // lost on the way: the machine did not keep up
        double sessionSeconds;
        double serverGapSeconds = 0; // the sound server let pass without sound; silence stands for it
    };
    void reportLostSound(const LostSound& lost);
    void reportEarlyEnd(EarlyEnd reason, const QString& detail, bool kept, double seconds);
    // A stopped take whose file could not be written or finished whole: told with what the
    // file keeps and why.
    void reportLateFailure();
    // How the stored session keeps what was kept: "saved and scored", or "saved".
    QString keptAs() const;
    void reportMovedTake();
    // A stopped take whose file left its folder by a move to another disk or a delete.
    void reportGoneTake();
    void setState(RecordState state);
    // How the take being finished ended, for what the musician is told when it is whole.
    enum class Ending { stopped, early, quit };
    // Main thread, once the finishing take's file is whole: takes its figures, stores its
    // session and tells the musician what they need to know.
    void takeIsWhole();
    void collectFinishedRecorder();
    void reportFinishingTake();
    // Gives back the take's file name, claimed at the start, once the take is whole.
    void releaseFile();
    void keepOnlyReadingsUntil(const QDateTime& end);

    RecordState state_ = RecordState::off;
    // Counts the takes, so that a late report of a failed write finds only its own.
    int take_ = 0;
    QDateTime takeStart_;
    // Set while an early end is being handled: the kept seconds bound the session.
    std::optional<EarlyEnd> earlyEnd_;
    double keptSeconds_ = 0;
    // The length of the session the last createSession stored, if it stored one, and
    // whether it was scored (practice scores on, and a note heard in what was kept).
    std::optional<double> storedSeconds_;
    bool storedScored_ = false;
    bool announcedDeviceLoss_ = false;
    bool deviceWillReturn_ = true;
    // The last stopped recording held no audio (and, once createSession ran, is gone).
    bool emptyTake_ = false;
    // The take's name no longer led to its file when it was finished (removed or replaced
    // from outside).
    bool takeFileGone_ = false;
    // The take's file was moved or renamed from outside while it was made: where it is now
    // (empty when that cannot be told). Within the recordings folder it is saved there, with
    // its session; elsewhere it is left where it was put, and no session stands for it.
    std::optional<QString> takeMovedTo_;
    bool takeMovedAway_ = false;
    // Seconds of sound the last take lost on their way to its file; told after the stop
    // when they count.
    double lostSeconds_ = 0;
    double gapSeconds_ = 0;
    std::optional<LostSound> lostSoundToTell_;
    // The last take was stopped before listening began (within its first 0.2 s).
    bool stoppedBeforeListening_ = false;
    qint64 previousMidiNote_ = 0;
    std::optional<SessionsHistory> currentSessionHistory_;
    QString currentFilePath_ = QStringLiteral("/");
    // The name the take claimed at its start (FilesInProgress), given back once it is whole.
    QString claimedFile_;
    std::unique_ptr<AudioRecorder> recorder_;
    // The stopped take's recorder while its file is finished on finisher_.
    std::unique_ptr<AudioRecorder> finishingRecorder_;
    std::thread finisher_;
    std::atomic<bool> finishedOk_ { false };
    bool finishing_ = false;
    Ending ending_ = Ending::stopped;
    QString earlyEndDetail_;
    // Why the finishing take's file could not be written or finished after its stop, in the
    // writer's or the finishing's words; nothing when it was (or the failure already ended
    // the take early and is told so).
    std::optional<QString> lateFailure_;
    // With a late failure: the end of the take is not in the file (a write or the last
    // flush failed), so the session ends where the kept sound does.
    bool endLost_ = false;
    // When the musician (or the device) stopped the take: the session's date.
    QDateTime stoppedAt_;
    // The file holds audio: its own length is the session's.
    bool keptAudio_ = false;
    std::function<void()> beforeEachWrite_;
    std::unique_ptr<ReverbFilter> reverb_;
    std::unique_ptr<RecordingTap> tap_;
    Session currentSession_;
    std::function<void(const QString&)> onRecordComplete_;
    QTimer listeningTimer_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    std::function<bool(const Session&)> store_ = storeInDatabase;
};
