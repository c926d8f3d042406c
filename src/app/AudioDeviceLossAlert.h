#pragma once

#include "platform/AlertPresenter.h"

#include <QMetaObject>
#include <functional>

class AudioService;

// Tells the musician when the audio device stops on its own (unplugged, its sound
// server gone): the tuner, tones and metronome are silent until it is back, and a notice
// says when it is. A take that was recording has its own word from the recorder, so no
// second alert follows it.
//
// On the window only what is still true stays told: a loss while the same loss alert is
// still up or waiting adds none, a return takes the loss alert back (off the screen, or out
// of the queue) before its notice, and a new loss takes back the notice of the last return.
// A presenter that cannot take alerts back just shows each in turn.
class AudioDeviceLossAlert {
public:
    // `toldByRecorder` answers, once per loss, whether the recorder already told of it.
    AudioDeviceLossAlert(AudioService& audio, std::function<bool()> toldByRecorder);
    ~AudioDeviceLossAlert();
    AudioDeviceLossAlert(const AudioDeviceLossAlert&) = delete;
    AudioDeviceLossAlert& operator=(const AudioDeviceLossAlert&) = delete;

    // The alert for a lost device; `willRetry` when it is tried again until it is back, with
    // why it stopped when the device said (`reason`, in the musician's words).
    static Alert alert(bool willRetry, const QString& reason = {});
    // The notice of a lost device that runs again.
    static Alert returnNotice();

private:
    void lost(bool willRetry);
    void returned();

    AudioService& audio_;
    std::function<bool()> toldByRecorder_;
    QMetaObject::Connection connection_;
    QMetaObject::Connection returnConnection_;
    bool lossTold_ = false;
};
