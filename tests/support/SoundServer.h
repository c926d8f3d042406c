#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

// A desktop sound server of the test's own that speaks the PulseAudio protocol (PulseAudio
// itself, or PipeWire's front end), without a sound card, as a desktop runs it: in a
// runtime folder of its own (no other process finds it, and it finds no other server),
// paced in real time. Clients play into its default sink "spk" (a second sink "spk2" waits
// to become the default), whose monitor is recorded; its default source "mic" hears what is
// played into the sink "micsink". It can be killed as in a crash and started again on the
// same socket, or stopped and let go on (starved of the processor). Every process it starts
// ends with the fixture, and with the test process should that die first.
//
// The daemons are the subclass's; the clients (pactl, pacat, parec from Debian's
// pulseaudio-utils) are shared.
class SoundServer {
public:
    virtual ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // "PulseAudio" or "PipeWire".
    virtual QString name() const = 0;
    bool isUp() const { return up_; }
    // What the daemons wrote so far.
    QString output();
    // Points this process's clients (libpulse, and ALSA's pulse plugin through it) at the
    // server; a client started before keeps the server it found.
    void useInThisProcess() const;
    // The socket clients connect to.
    QString socketPath() const;

    // Ends the daemons with SIGKILL, as in a crash; the microphone's feed and the recording
    // end with them. True once they have ended.
    bool kill();
    // Starts them again on the same socket, and the microphone's feed with them; true once
    // the server takes clients.
    bool start();
    // SIGSTOP and SIGCONT: a server starved of the processor.
    void suspend();
    void resume();
    // Suspends the speaker's sink (as a desktop does with an idle or switched device) or
    // lets it run again; true when the server did it.
    bool suspendSpeaker(bool suspended);
    // Makes that sink ("spk", "spk2") the server's default; true when the server did it.
    bool setDefaultSpeaker(const QString& sink);

    // Plays a raw file (32-bit float mono at 44.1 kHz) into the microphone, again from its
    // start after each start() of the server. A feed already playing stops first.
    bool feedMicrophone(const QString& rawFile);
    // Waits until the feed's stream plays on the server (its process is connected and
    // writing); false when it did not within timeoutMs.
    bool waitUntilTheFeedPlays(int timeoutMs);
    // Records what reaches that sink's monitor, from empty; a kill ends the recording.
    bool startRecording(const QString& sink = QStringLiteral("spk"));
    // What was recorded so far (32-bit float mono at 44.1 kHz).
    std::vector<float> recorded();

    // The devices of the streams an application has on the server: `playback` its sinks'
    // names, else its sources' (one entry per stream).
    QStringList streamDevicesOf(const QString& application, bool playback);
    // Runs pactl; true when it succeeded, with what it printed.
    bool pactl(const QStringList& arguments, QByteArray* output = nullptr);

    // Writes a raw tone file for feedMicrophone (a sine of that frequency at 0.3).
    static bool writeTone(const QString& path, double frequency, double seconds);
    // The same with the tones taking turns, each for `secondsEach` from the file's start.
    static bool writeTones(
        const QString& path, const std::vector<double>& frequencies, double secondsEach, double seconds);

    static constexpr int sampleRate = 44100;

protected:
    explicit SoundServer(const QString& folderPrefix);

    // Starts the daemons (each through startProcess) and waits until they take clients.
    virtual bool launch() = 0;
    // The daemons that make the server, in the order they are stopped.
    virtual QList<QProcess*> daemons() = 0;
    // Starts a process of the server's with its environment; daemons write into the log.
    void startProcess(QProcess& process, const QStringList& arguments, bool daemon);
    // Waits until `pactl info` answers (while `process` runs).
    bool waitUntilAnswering(const QProcess& process);

    QTemporaryDir folder_;
    QProcessEnvironment environment_;

private:
    bool startFeed();

    QProcess feed_;
    QProcess recorder_;
    QString feedFile_;
    QByteArray recordedBytes_;
    bool up_ = false;
};
