#pragma once

// What the recorder tab asks of whoever starts recordings (the main tab bar).
class SessionsRecordDelegate {
public:
    virtual ~SessionsRecordDelegate() = default;
    virtual void startRecording() = 0;
};
