// Takes that cannot be written down as in progress are told on screen, once: a crash
// during one would leave its file unfinished.
#include "app/TakeJournalAlert.h"

#include "audio/TakeJournal.h"
#include "model/Paths.h"
#include "support/RecordingAlertPresenter.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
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

// A take a start could not finish is told over the window once the event loop runs (a start
// finishes takes before its window is there), naming the take and why; each once, as the
// journal's marks say.
TEST(TakeJournalAlert, ATakeAStartCouldNotFinishIsToldWithWhy)
{
    QTemporaryDir root;
    Paths::setRootsForTesting(root.filePath("documents"), root.filePath("library"));
    const auto restore = qScopeGuard([] { Paths::setRootsForTesting({}, {}); });
    const QString take = Paths::sessions() + "/Etudes/Session.m4a";
    ASSERT_TRUE(TakeJournal::add(take));
    const TakeJournalAlert watching;
    RecordingAlertPresenter presenter;

    for (int start = 0; start < 2; ++start)
        TakeJournal::tellUnfinished(take, "cannot write it: No space left on device");
    EXPECT_TRUE(presenter.alerts.empty()) << "told before the window is there";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.alerts.empty(); }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter.alerts.size(), 1u);
    const Alert& alert = presenter.alerts[0];
    EXPECT_EQ(alert.title, "Take Not Finished");
    EXPECT_EQ(alert.message,
        "The take “" + take
            + "” was left unfinished, and Veltoro cannot finish it now: cannot write it: No space left on device. It "
              "plays as it is; Veltoro finishes it at a later start, once it can.");

    // A new take at that name is news again, should it stay unfinished too.
    ASSERT_TRUE(TakeJournal::add(take));
    TakeJournal::tellUnfinished(take, "cannot write it: No space left on device");
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.alerts.size() == 2; }, 10000));
}

} // namespace
