#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <vector>

// A PulseAudio daemon of the test's own, without a sound card, as a desktop's sound server
// runs: in a runtime folder of its own (no other process finds it, and it finds no other
// server), paced in real time. Clients play into its default sink "spk", whose monitor is
// recorded; its default source "mic" hears what is played into the sink "micsink". It can
// be killed as in a crash and started again on the same socket, or stopped and let go on
// (starved of the processor). Every process it starts ends with the fixture, and with the
// test process should that die first.
class PulseServer {
public:
    // pulseaudio, pacat and parec (Debian's pulseaudio and pulseaudio-utils) are installed.
    static bool available();

    // Starts the daemon and waits until it takes clients.
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool isUp() const { return up_; }
    // What the daemon wrote so far.
    QString output();
    // Points this process's clients (libpulse, and ALSA's pulse plugin through it) at the
    // daemon; a client started before keeps the server it found.
    void useInThisProcess() const;
    // An ALSA configuration whose `default` device is this server (for ALSA_CONFIG_PATH
    // after the system's alsa.conf).
    static const char* alsaConfiguration();

    // Ends the daemon with SIGKILL, as in a crash; the microphone's feed and the recording
    // end with it. True once it has ended.
    bool kill();
    // Starts it again on the same socket, and the microphone's feed with it; true once it
    // takes clients.
    bool start();
    // SIGSTOP and SIGCONT: a server starved of the processor.
    void suspend();
    void resume();
    // Suspends the speaker's sink (as a desktop does with an idle or switched device) or
    // lets it run again; true when the server did it.
    bool suspendSpeaker(bool suspended);

    // Plays a raw file (32-bit float mono at 44.1 kHz) into the microphone, again from its
    // start after each start() of the server.
    bool feedMicrophone(const QString& rawFile);
    // Records what reaches the speaker, from empty; a kill ends the recording.
    bool startRecording();
    // What was recorded so far (32-bit float mono at 44.1 kHz).
    std::vector<float> recorded();

    static constexpr int sampleRate = 44100;

private:
    bool waitUntilUp();
    bool startFeed();
    void startClient(QProcess& process, const QStringList& arguments);

    QTemporaryDir folder_;
    QProcessEnvironment environment_;
    QProcess daemon_;
    QProcess feed_;
    QProcess recorder_;
    QString feedFile_;
    QByteArray recordedBytes_;
    bool up_ = false;
};
