#pragma once

#include "model/SessionStore.h"

// What a session row tells its host. Held weakly by the row.
class SessionsViewControllerCellDelegate {
public:
    virtual ~SessionsViewControllerCellDelegate() = default;

    // The "more" button was tapped.
    virtual void didTapMore(const SessionRef& session) = 0;
    // The preview button was tapped while the session was not playing; the row has
    // already set its isPlaying.
    virtual void didTapPlay(const SessionRef& session) = 0;
    // The preview button was tapped while the session was playing; the row has already
    // cleared its isPlaying.
    virtual void didTapPause(const SessionRef& session) = 0;
};
