/*
 * Hooks two take-journal handlers for as long as the object lives and clears both in the
 * destructor. The unprotected-take handler presents its alert only once per object, however often
 * the journal calls it. The unfinished-take handler presents one alert per call. When an
 * application object exists, that alert is queued onto the event loop; otherwise it is presented
 * at once. Both alert texts come from the static builders.
 */
#include "app/TakeJournalAlert.h"

#include "audio/TakeJournal.h"

#include <QCoreApplication>
#include <utility>

TakeJournalAlert::TakeJournalAlert()
{
    TakeJournal::setUnprotectedTakeHandler([this](const QString& file, const QString& reason) {
        // std::exchange returns the old flag and sets it to true: the first call sees false and
        // presents, and every later call returns.
        if (std::exchange(told_, true))
            return;
        AlertPresenter::current().present(alert(file, reason));
    });
    TakeJournal::setUnfinishedTakeHandler([](const QString& take, const QString& reason) {
        // A start finishes takes before its window is there: the alert waits for the event
        // loop, by which time the window shows it.
        const Alert told = unfinishedAlert(take, reason);
        // The Alert is captured by value, so the queued call keeps its own copy after this handler
        // returns.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [told] { AlertPresenter::current().present(told); }, Qt::QueuedConnection);
        else
            AlertPresenter::current().present(told);
    });
}

TakeJournalAlert::~TakeJournalAlert()
{
    // Empty handlers stop the journal from calling lambdas that capture this after the object is
    // gone.
    TakeJournal::setUnprotectedTakeHandler({});
    TakeJournal::setUnfinishedTakeHandler({});
}

Alert TakeJournalAlert::alert(const QString& file, const QString& reason)
{
    return Alert::notice(QStringLiteral("Recordings Are Not Crash-Safe"),
        QStringLiteral("Veltoro cannot note the takes in progress in “%1”: %2. Should Veltoro end "
                       "unexpectedly while it records, the take is left unfinished and may not play.")
            .arg(file, reason));
}

Alert TakeJournalAlert::unfinishedAlert(const QString& take, const QString& reason)
{
    return Alert::notice(QStringLiteral("Take Not Finished"),
        QStringLiteral("The take “%1” was left unfinished, and Veltoro cannot finish it now: %2. It plays as it "
                       "is; Veltoro finishes it at a later start, once it can.")
            .arg(take, reason));
}
