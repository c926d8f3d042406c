// Takes that cannot be written down as in progress are told on screen, once: a crash
// during one would leave its file unfinished.
#include "app/TakeJournalAlert.h"

#include "audio/TakeJournal.h"
#include "model/Paths.h"
#include "support/RecordingAlertPresenter.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(TakeJournalAlert, TakesThatCannotBeWrittenDownAreToldOnce)
{
    QTemporaryDir root;
    Paths::setRootsForTesting(root.filePath("documents"), root.filePath("library"));
    const auto restore = qScopeGuard([] { Paths::setRootsForTesting({}, {}); });
    {
        // A file where the data folder belongs: nothing can be made in it.
        QFile blocker(Paths::applicationSupport());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const TakeJournalAlert watching;
    RecordingAlertPresenter presenter;

    for (const char* take : { "Session.m4a", "Session (1).m4a" })
        EXPECT_FALSE(TakeJournal::add(Paths::sessions() + "/" + take));
    ASSERT_EQ(presenter.alerts.size(), 1u);
    const Alert& alert = presenter.alerts[0];
    EXPECT_EQ(alert.title, "Recordings Are Not Crash-Safe");
    EXPECT_TRUE(
        alert.message.startsWith("Veltoro cannot note the takes in progress in “" + TakeJournal::path() + "”: "))
        << alert.message.toStdString();
    EXPECT_TRUE(alert.message.endsWith(
        ". Should Veltoro end unexpectedly while it records, the take is left unfinished and may not play."))
        << alert.message.toStdString();
    ASSERT_EQ(alert.actions.size(), 1u);
    EXPECT_EQ(alert.actions[0].title, "Ok");
    EXPECT_EQ(alert.actions[0].style, Alert::ActionStyle::Cancel);
}

} // namespace
