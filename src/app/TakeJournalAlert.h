#pragma once

#include "platform/AlertPresenter.h"

// Tells the musician, once while it lives, that the takes in progress cannot be written
// down (the application's data folder is read-only, the disk is full): a crash during a
// take would then leave its file unfinished, and they should know before they rely on it.
// Tells them too of each take a start could not finish (the journal keeps the mark that
// says so, so a later start does not tell it again).
class TakeJournalAlert {
public:
    TakeJournalAlert();
    ~TakeJournalAlert();
    TakeJournalAlert(const TakeJournalAlert&) = delete;
    TakeJournalAlert& operator=(const TakeJournalAlert&) = delete;

    // The alert for the journal at `file`, which could not be written for `reason`.
    static Alert alert(const QString& file, const QString& reason);
    // The alert for a take a start could not finish, for `reason`.
    static Alert unfinishedAlert(const QString& take, const QString& reason);

private:
    bool told_ = false;
};
