#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class PdFunctionListener;

// The popup player's way to the patch's file player. The player touches shared() before
// each group of messages; the messages themselves are the patch's file-player receivers,
// sent through the current PdSender, and the progress the patch reports reaches the
// player through a listener registered with the engine's dispatcher.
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
    // Whether the tuner hears the playing file instead of the microphone.
    void sendThroughTuner(bool on);
    // Hands the file to the patch's player (AudioService::playAudioFile); false with the
    // reason when nothing was handed over.
    bool playFile(const QString& path, QString* error = nullptr);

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

private:
    AudioPlayerService() = default;
};
