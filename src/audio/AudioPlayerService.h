#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class PdFunctionListener;

// The popup player's way to the patch's file player. The player touches shared() before
// each group of messages; the messages themselves are the patch's file-player receivers,
// sent through the audio service's FilePlayer (so that they keep their order behind a file
// still decoding), and the progress the patch reports reaches the player through a
// listener registered with the engine's dispatcher.
//
// Main thread only.
class AudioPlayerService : public QObject {
    Q_OBJECT
public:
    static AudioPlayerService& shared();

    // Speed in percent (0 holds the position, up to 300).
    void sendSpeed(float percent);
    void sendPause();
    void sendUnpause();
    void sendStop();
    // Play-head position in percent of the file, 0 to 100.
    void sendPlayhead(float percent);
    // Whether the tuner hears the file instead of the microphone while a file plays (at 0x
    // too); a paused or stopped file sounds nothing and leaves the tuner the microphone
    // either way, and the file reaches it again when it plays. While the tuner is held for
    // a take it hears the microphone whatever is asked; what was asked last applies once
    // it is let go.
    void sendThroughTuner(bool on);
    // A take records: its score is the microphone's, so the tuner hears nothing of a file
    // until the take ends (the file plays on, to the speakers). The recorder holds it.
    void setThroughTunerHeld(bool held);
    bool isThroughTunerHeld() const { return held_; }
    // Hands the file to the patch's player (AudioService::playAudioFile) and returns at
    // once, with the number that playFailed() names it by.
    uint64_t playFile(const QString& path);

    // One owner's hold on "playbackPercentFromPd": while registered, every float the
    // patch sends there goes to the handler as the dispatcher delivers it. Destroying the
    // listener unregisters it.
    class ProgressListener {
    public:
        explicit ProgressListener(std::function<void(float)> handler);
        ~ProgressListener();
        ProgressListener(const ProgressListener&) = delete;
        ProgressListener& operator=(const ProgressListener&) = delete;

        // Registers with the dispatcher AudioService::setupPd installed; without one
        // nothing is registered and false comes back.
        bool add();
        void remove();

    private:
        std::unique_ptr<PdFunctionListener> listener_;
    };

signals:
    // A file given to playFile did not start: it could not be decoded, or the patch did
    // not take all of it.
    void playFailed(uint64_t file, const QString& error);
    // The tuner was held for a take (true) or let go (false).
    void throughTunerHeldChanged(bool held);

private:
    AudioPlayerService();
    void sendThroughTunerNow(bool on);

    // What the player asked for last, if it asked.
    std::optional<bool> throughTuner_;
    bool held_ = false;
};
