#pragma once

#include <QObject>

// The service the popup player creates before it talks to the patch's file player.
// It holds nothing: playback is driven by messages to the patch.
class AudioPlayerService : public QObject {
    Q_OBJECT
public:
    static AudioPlayerService& shared();

private:
    AudioPlayerService() = default;
};
