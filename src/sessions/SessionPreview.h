#pragma once

#include "model/SessionStore.h"
#include "platform/AudioFilePlayer.h"

#include <QObject>
#include <QPointer>
#include <functional>

// The quick preview of a recording in the session list and in the search results: one
// session at a time plays through its own AudioFilePlayer. The host's row shows the
// play or pause look from the session's isPlaying; the preview clears the flag when it
// stops and asks the host to redraw that session's row.
//
// States: idle (no session) and playing (a session and a player). A preview that cannot
// play (its file, or no output to play on) is idle at once, its row shows ▶ again and the
// reason is shown; stopPreview() returns to idle.
class SessionPreview : public QObject {
    Q_OBJECT
public:
    explicit SessionPreview(QObject* parent = nullptr);
    ~SessionPreview() override;

    // Configures the session's row again when it is on screen.
    void setRowRefresher(std::function<void(const SessionRef&)> refresher) { refreshRow_ = std::move(refresher); }

    // Stops the running preview, then plays the session's file. A file that cannot be
    // played, now or once the output it waited for fails, is reported (non-fatal) and shown
    // in an "Oops" banner with the player's description.
    void playPreview(const SessionRef& session);
    void stopPreview();

    const SessionRef& currentSessionPlaying() const { return currentSessionPlaying_; }
    AudioFilePlayer* audioPlayer() const { return audioPlayer_; }

private:
    void fail(const QString& description);

    SessionRef currentSessionPlaying_;
    QPointer<AudioFilePlayer> audioPlayer_;
    std::function<void(const SessionRef&)> refreshRow_;
};
