#pragma once

#include "model/SessionStore.h"
#include "platform/Disposable.h"

#include <QObject>
#include <QPointer>
#include <functional>

class AudioPlayerViewController;
class PopupBar;
class ViewController;
struct Notification;

// What the main tab bar does on "didSelectAnalyzeSession" (its showPlayer(for:)): a mini
// player for the session as the popup bar's custom bar, a session screen in popup mode
// as the bar's content, the bar presented closed. A notification without a Session is
// ignored.
//
// The player's showFullPopup opens the content; its dismissPopup dismisses the bar and
// then posts "didStopAnalyzeSession", also when the bar is gone. Both hold the bar weakly.
// A player replaced by the next session's is stopped first, so its file does not go on
// playing without a control on screen.
class PopupPlayerHost : public QObject {
    Q_OBJECT
public:
    // Makes the popup content for a session: the session screen in popup mode, whose
    // close and analyze call closeContent. The host wraps it in a navigation screen.
    using ContentFactory
        = std::function<ViewController*(const SessionRef& session, std::function<void()> closeContent)>;

    PopupPlayerHost(PopupBar& bar, ContentFactory makeContent, QObject* parent = nullptr);
    ~PopupPlayerHost() override;

    // Observes "didSelectAnalyzeSession" from now on.
    void observe();
    void showPlayer(const Notification& notification);
    // The current player, or null.
    AudioPlayerViewController* player() const;

private:
    QPointer<PopupBar> bar_;
    ContentFactory makeContent_;
    Disposable observer_;
};
