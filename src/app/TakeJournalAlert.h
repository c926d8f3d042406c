#pragma once

#include "platform/AlertPresenter.h"

// Tells the musician, once while it lives, that the takes in progress cannot be written
// down (the application's data folder is read-only, the disk is full): a crash during a
// take would then leave its file unfinished, and they should know before they rely on it.
class TakeJournalAlert {
public:
    TakeJournalAlert();
    ~TakeJournalAlert();
    TakeJournalAlert(const TakeJournalAlert&) = delete;
    TakeJournalAlert& operator=(const TakeJournalAlert&) = delete;

    // The alert for the journal at `file`, which could not be written for `reason`.
    static Alert alert(const QString& file, const QString& reason);

private:
    bool told_ = false;
};
