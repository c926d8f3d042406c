#pragma once

#include "model/SessionStore.h"

// The host of the search results (the session list): opens the chosen row. Held weakly.
class SessionsSearchResultsControllerDelegate {
public:
    virtual ~SessionsSearchResultsControllerDelegate() = default;
    virtual void openSearchResult(const SessionRef& session) = 0;
};
