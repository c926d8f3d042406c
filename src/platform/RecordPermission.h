#pragma once

#include <functional>

// The microphone's record permission. A Linux desktop has no such permission, so the
// installed stand-in answers "granted"; tests install fakes for the other answers.
class RecordPermission {
public:
    enum class State { undetermined, denied, granted };

    virtual ~RecordPermission() = default;
    virtual State recordPermission() const { return State::granted; }
    // Asks the user; the answer may arrive on any thread.
    virtual void requestRecordPermission(std::function<void(bool granted)> answer) { answer(true); }

    static RecordPermission& current();
    // nullptr restores the stand-in.
    static void setCurrent(RecordPermission* permission);
};
