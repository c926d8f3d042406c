/*
 * Shows a session's mini player in the popup bar when a session is chosen for analysis. observe()
 * registers an observer holding the host weakly, so a notification after the host is gone does
 * nothing. showPlayer stops any current player, builds a new one whose closures hold the bar
 * weakly, asks the factory for the content and presents both. The registration is disposed before
 * each new one and in the destructor.
 */
#include "app/PopupPlayerHost.h"

#include "model/Notification.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PopupBar.h"
#include "sessions/AudioPlayerViewController.h"

PopupPlayerHost::PopupPlayerHost(PopupBar& bar, ContentFactory makeContent, QObject* parent)
    : QObject(parent)
    , bar_(&bar)
    , makeContent_(std::move(makeContent))
{
}

PopupPlayerHost::~PopupPlayerHost() { observer_.dispose(); }

void PopupPlayerHost::observe()
{
    // Disposing first means calling observe twice still leaves a single registration, so one
    // notification never shows two players.
    observer_.dispose();
    observer_ = NotificationCenter::defaultCenter().addObserver(NotificationName::didSelectAnalyzeSession,
        [host = QPointer<PopupPlayerHost>(this)](const Notification& notification) {
            if (host)
                host->showPlayer(notification);
        });
}

AudioPlayerViewController* PopupPlayerHost::player() const
{
    return bar_ ? qobject_cast<AudioPlayerViewController*>(bar_->customBarViewController()) : nullptr;
}

void PopupPlayerHost::showPlayer(const Notification& notification)
{
    // any_cast on a pointer returns null instead of throwing when the notification's object holds
    // something other than a SessionRef.
    const SessionRef* session = std::any_cast<SessionRef>(&notification.object);
    if (!session || !*session || !bar_)
        return;

    // The old player would otherwise go on playing its file with no control left.
    if (AudioPlayerViewController* old = player())
        old->setState(AudioPlayerViewController::PlaybackState::stop);

    auto* player = new AudioPlayerViewController(*session);
    const QPointer<PopupBar> bar = bar_;
    player->showFullPopup = [bar] {
        if (bar)
            bar->openPopup(true);
    };
    player->dismissPopup = [bar] {
        auto stopped = [] { NotificationCenter::defaultCenter().post(NotificationName::didStopAnalyzeSession); };
        if (bar)
            bar->dismissPopupBar(true, stopped);
        else
            stopped();
    };

    // Without a factory the content is null and is handed to the navigation controller as it is.
    ViewController* content = makeContent_ ? makeContent_(*session,
                                  [bar] {
                                      if (bar)
                                          bar->closePopup(true);
                                  })
                                           : nullptr;
    auto* navigation = new NavigationController(content);
    bar_->presentPopupBar(player, navigation, true);
}
