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
#include <functional>
#include <memory>
#include <optional>

class AudioRecorder;
class ReverbFilter;

enum class RecordState { on, off, pause };

// Records the microphone into "Session.m4a" (made unique) in the folder the session
// library shows, collects the tuner's readings into note events while it records,
// and at the stop stores the recording's Session, with its statistics when practice
// scores are on, then tells the app shell, the analytics and the achievement counters.
//
// Main thread only; the recorder's writing and the reverb run on the audio threads.
class RecordService : public QObject, public PdListener {
    Q_OBJECT
public:
    static constexpr const char* baseFileName = "Session.m4a";
    static constexpr const char* sessionName = "Session";
    static constexpr int listeningDelayMs = 200;
    // A reading of the same note more than this after the last one starts a new event.
    static constexpr qint64 eventGapMs = 200;
    // Shorter events are dropped.
    static constexpr qint64 shortestEventMs = 100;

    static RecordService& shared();

    // Finishes the recordings a crash left unfinished in the recordings folder, so
    // that they play and keep all but their last second. Start-up calls it before the
    // recordings scan.
    static QStringList recoverInterruptedRecordings();

    // The application uses shared(); tests make their own.
    RecordService();
    ~RecordService() override;

    // Starts or stops a recording. False only when a start failed (the user has
    // been told why). A recording that holds no audio and scored no note (no input
    // reached it) is deleted at the stop and stored as no session; the user is told.
    bool toggleRecording();
    void stopRecording();
    void startListening();
    void receiveList(const std::vector<float>& list, const std::string& source) override;
    void addTuningSample(qint64 note, float cents, float volume);
    void closeNoteEvent();
    void applicationWillTerminate();
    void createSession();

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

    // Seams for tests: the clock readings are dated by, and how a finished session
    // is stored (true when it is in the database afterwards).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    void setSessionStore(std::function<bool(const Session&)> store) { store_ = std::move(store); }

    // Sets the filter's mix and decay from a reverb amount of 0 to 1.
    static void applyReverbAmount(ReverbFilter& reverb, float amount);

private:
    class RecordingTap;

    static Session topFolder();
    static bool storeInDatabase(const Session& session);
    void reportSaveFailure(const Session& session);
    void reportEmptyTake();

    RecordState state_ = RecordState::off;
    // The last stopped recording held no audio (and, once createSession ran, is gone).
    bool emptyTake_ = false;
    qint64 previousMidiNote_ = 0;
    std::optional<SessionsHistory> currentSessionHistory_;
    QString currentFilePath_ = QStringLiteral("/");
    std::unique_ptr<AudioRecorder> recorder_;
    std::unique_ptr<ReverbFilter> reverb_;
    std::unique_ptr<RecordingTap> tap_;
    Session currentSession_;
    std::function<void(const QString&)> onRecordComplete_;
    QTimer listeningTimer_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    std::function<bool(const Session&)> store_ = storeInDatabase;
};
