#pragma once

#include "platform/ReviewPromptScheduler.h"
#include "platform/UpdatePrompt.h"

// The review-prompt scheduler and the update prompt of the running application.
class StorePrompts {
public:
    StorePrompts() = delete;

    static ReviewPromptScheduler& reviewPrompt();
    static UpdatePrompt& updatePrompt();

    // Launch: the scheduler's rules, then one more use counted.
    static void configureReviewPrompt();
    // Launch: the update prompt's presentation and rules, then its first check.
    static void startUpdatePrompt();
    // At each return to the foreground.
    static void foregroundCheck();
};
