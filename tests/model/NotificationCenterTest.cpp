/*
 * Checks that NotificationCenter delivers posts only to observers of the posted name, in the order
 * they were added, with the attached std::any object. A post with no object arrives with an empty
 * object, and a name nobody observes is dropped. A post from another thread waits for the Qt event
 * loop and is then handled on the main thread. Observers stay registered while their Disposable
 * lives, either in a DisposeBag or held as a token, and disposing it removes them.
 */
#include "model/NotificationCenter.h"

#include "model/NotificationName.h"
#include "platform/DisposeBag.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(NotificationCenterTest, DeliversByNameInOrderWithTheObject)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    DisposeBag bag;
    center
        .addObserver(NotificationName::didCompleteSession,
            [&](const Notification& n) { seen.push_back("first:" + std::any_cast<std::string>(n.object)); })
        .disposed(bag);
    center
        .addObserver(NotificationName::didDeleteSession,
            [&](const Notification& n) {
                seen.push_back(std::string("delete:") + (n.object.has_value() ? "object" : "none"));
            })
        .disposed(bag);
    center
        .addObserver(NotificationName::didCompleteSession,
            [&](const Notification& n) { seen.push_back("second:" + n.name.toStdString()); })
        .disposed(bag);

    // Posting on the main thread runs the handlers before post returns, so seen is complete
    // without running the event loop.
    center.post(NotificationName::didCompleteSession, std::string("session-1"));
    center.post(NotificationName::didDeleteSession);
    center.post("someOtherName");
    // n.name converts to the full notification name behind the constant, not its short identifier,
    // so the second entry carries that full text.
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "first:session-1", "second:com.kestrelgrove.veltoro.didCompleteSession", "delete:none" }));
}

TEST(NotificationCenterTest, DisposedObserversStopAndOtherThreadsArriveOnTheMainThread)
{
    NotificationCenter center;
    int calls = 0;
    bool onMain = false;
    Disposable token = center.addObserver(NotificationName::didStopAnalyzeSession, [&](const Notification&) {
        ++calls;
        onMain = QThread::currentThread() == qApp->thread();
    });
    std::thread poster([&] { center.post(NotificationName::didStopAnalyzeSession); });
    poster.join();
    // The poster thread has finished, yet the handler has not run: delivery waits in the main
    // thread's event queue until processEvents.
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);

    token.dispose();
    EXPECT_EQ(center.observerCount(NotificationName::didStopAnalyzeSession), 0);
    center.post(NotificationName::didStopAnalyzeSession);
    EXPECT_EQ(calls, 1);
}

}
