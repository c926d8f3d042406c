#include "app/TakeJournalAlert.h"

#include "audio/TakeJournal.h"

#include <utility>

TakeJournalAlert::TakeJournalAlert()
{
    TakeJournal::setUnprotectedTakeHandler([this](const QString& file, const QString& reason) {
        if (std::exchange(told_, true))
            return;
        AlertPresenter::current().present(alert(file, reason));
    });
}

TakeJournalAlert::~TakeJournalAlert() { TakeJournal::setUnprotectedTakeHandler({}); }

Alert TakeJournalAlert::alert(const QString& file, const QString& reason)
{
    return Alert::notice(QStringLiteral("Recordings Are Not Crash-Safe"),
        QStringLiteral("Veltoro cannot note the takes in progress in “%1”: %2. Should Veltoro end "
                       "unexpectedly while it records, the take is left unfinished and may not play.")
            .arg(file, reason));
}
