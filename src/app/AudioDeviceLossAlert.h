#pragma once

#include "platform/AlertPresenter.h"

#include <QMetaObject>
#include <functional>

class AudioService;

// Tells the musician when the audio device stops on its own (unplugged, its sound
// server gone): the tuner, tones and metronome are silent until it is back, and a notice
// says when it is. A take that was recording has its own word from the recorder, so no
// second alert follows it.
class AudioDeviceLossAlert {
public:
    // `toldByRecorder` answers, once per loss, whether the recorder already told of it.
    AudioDeviceLossAlert(AudioService& audio, std::function<bool()> toldByRecorder);
    ~AudioDeviceLossAlert();
    AudioDeviceLossAlert(const AudioDeviceLossAlert&) = delete;
    AudioDeviceLossAlert& operator=(const AudioDeviceLossAlert&) = delete;

    // The alert for a lost device; `willRetry` when it is tried again until it is back.
    static Alert alert(bool willRetry);
    // The notice of a lost device that runs again.
    static Alert returnNotice();

private:
    std::function<bool()> toldByRecorder_;
    QMetaObject::Connection connection_;
    QMetaObject::Connection returnConnection_;
    bool lossTold_ = false;
};
