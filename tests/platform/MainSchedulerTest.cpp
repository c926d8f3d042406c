// The main scheduler's disposal: an owner that disposes its scheduled action in its
// destructor is never called back, however it is destroyed, also when the action was
// already due (its timer expired or its call queued) at that moment. An action that
// never ran lets go of what it holds when its scheduler or the application ends.
#include "platform/MainScheduler.h"

#include "support/ChildTestRun.h"
#include "support/Eventually.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

// What the owner's actions did; it outlives the owner, so an action that runs after the
// owner is gone is seen without touching the owner.
struct Calls {
    int made = 0;
    int afterTheOwnerWent = 0;
    bool ownerAlive = true;
};

// Schedules on the main scheduler and disposes in its destructor, as the screens and
// timers of the application do. What its actions do beyond counting is told by the test.
class SchedulingOwner : public QObject {
public:
    explicit SchedulingOwner(std::shared_ptr<Calls> calls)
        : calls_(std::move(calls))
    {
    }
    ~SchedulingOwner() override
    {
        next_.dispose();
        calls_->ownerAlive = false;
    }

    void scheduleIn(Scheduler::Duration delay, std::function<void(SchedulingOwner*)> then = {})
    {
        next_ = Scheduler::main().schedule(delay, [this, calls = calls_, then = std::move(then)] {
            ++calls->made;
            if (!calls->ownerAlive) {
                ++calls->afterTheOwnerWent;
                return;
            }
            if (then)
                then(this);
        });
    }

private:
    std::shared_ptr<Calls> calls_;
    Disposable next_;
};

// Lets a timer of the given delay expire without running the event loop.
void letExpire(Scheduler::Duration delay)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.nsecsElapsed() < (delay + 5ms).count())
        QThread::usleep(500);
}

struct DisposalCase {
    const char* name;
    // Destroys the owner while its action is due (its timer expired or its call queued).
    std::function<void(SchedulingOwner*& owner)> destroy;
    // How often the action runs while the owner lives.
    int expectedCalls;
};

void PrintTo(const DisposalCase& c, std::ostream* os) { *os << c.name; }

class MainSchedulerDisposalTest : public ::testing::TestWithParam<DisposalCase> { };

TEST_P(MainSchedulerDisposalTest, AnOwnerGoneIsNeverCalledBack)
{
    auto calls = std::make_shared<Calls>();
    auto* owner = new SchedulingOwner(calls);
    GetParam().destroy(owner);
    ASSERT_FALSE(calls->ownerAlive);
    // Whatever was queued or due, and any deferred deletion, runs now.
    QTest::qWait(60);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
    EXPECT_EQ(calls->afterTheOwnerWent, 0) << "an action ran on its freed owner";
    EXPECT_EQ(calls->made, GetParam().expectedCalls);
}

INSTANTIATE_TEST_SUITE_P(Ways, MainSchedulerDisposalTest,
    ::testing::Values(
        // A click whose handler closes the screen that owns a call already queued.
        DisposalCase { "FromAClick",
            [](SchedulingOwner*& owner) {
                owner->scheduleIn(0ms);
                QPushButton close;
                QObject::connect(&close, &QPushButton::clicked, [&owner] {
                    delete owner;
                    owner = nullptr;
                });
                QTest::mouseClick(&close, Qt::LeftButton);
                EXPECT_EQ(owner, nullptr) << "the click was not handled";
                QCoreApplication::processEvents();
            },
            0 },
        // A queued call destroys the owner while its timer has already expired.
        DisposalCase { "FromAQueuedCall",
            [](SchedulingOwner*& owner) {
                owner->scheduleIn(5ms);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [owner] { delete owner; }, Qt::QueuedConnection);
                letExpire(5ms);
                // The loop runs the queued call, then the expired timer.
                QCoreApplication::processEvents();
            },
            0 },
        // The owner goes by a deferred delete, which the application's loop runs just
        // before the owner's call, already queued.
        DisposalCase { "FromADeferredDelete",
            [](SchedulingOwner*& owner) {
                owner->deleteLater();
                owner->scheduleIn(0ms);
                QEventLoop loop;
                QTimer::singleShot(30, &loop, &QEventLoop::quit);
                loop.exec();
            },
            0 },
        // The action reschedules itself, as a refresh timer does, and the owner goes while
        // it runs: the next call, already queued, is not made.
        DisposalCase { "WhileTheActionRuns",
            [](SchedulingOwner*& owner) {
                owner->scheduleIn(0ms, [](SchedulingOwner* self) {
                    self->scheduleIn(0ms);
                    delete self;
                });
                QCoreApplication::processEvents();
            },
            1 }),
    [](const ::testing::TestParamInfo<DisposalCase>& info) { return std::string(info.param.name); });

// Disposal from another thread cancels too, and an undisposed action runs once; neither
// stays pending afterwards.
TEST(MainSchedulerTest, RunsOnceUnlessDisposedFromAnyThread)
{
    MainScheduler scheduler;
    int runs = 0, cancelledRuns = 0;
    Disposable kept = scheduler.schedule(0ms, [&runs] { ++runs; });
    Disposable cancelled = scheduler.schedule(5ms, [&cancelledRuns] { ++cancelledRuns; });
    // Never due: only the disposal itself can drop it.
    Disposable neverDue = scheduler.schedule(1h, [] {});
    std::unique_ptr<QThread> other(QThread::create([cancelled, neverDue] {
        cancelled.dispose();
        neverDue.dispose();
    }));
    other->start();
    other->wait();
    letExpire(5ms);
    ASSERT_TRUE(QTest::qWaitFor([&runs] { return runs > 0; }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(cancelledRuns, 0);
    kept.dispose(); // after it ran: nothing to do
    EXPECT_EQ(runs, 1);
    ASSERT_EVENTUALLY_EQ(scheduler.pendingCount(), 0u, 60000);
}

// Ways an action is left unrun when its scheduler or the application ends; the action
// holds `held`.
struct UnrunCase {
    const char* name;
    std::function<void(Scheduler& scheduler, std::shared_ptr<void> held)> leave;
};

void PrintTo(const UnrunCase& c, std::ostream* os) { *os << c.name; }

class MainSchedulerUnrunTest : public ::testing::TestWithParam<UnrunCase> { };

TEST_P(MainSchedulerUnrunTest, LetsGoOfItsCapturesWithTheScheduler)
{
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = held;
    {
        MainScheduler scheduler;
        GetParam().leave(scheduler, std::move(held));
    }
    EXPECT_TRUE(watched.expired()) << "the unrun action outlived its scheduler";
}

// Printed as the captures of an action go, so that the order of a child's output shows
// when that was.
constexpr const char* letGoMarker = "the unrun action let go of its captures";

struct TellsWhenLetGo {
    ~TellsWhenLetGo()
    {
        std::printf("%s\n", letGoMarker);
        std::fflush(stdout);
    }
};

// In a process of its own, whose application object ends after the test; no loop runs
// from the test's end on, so a pending action is only let go by the application's end.
TEST_P(MainSchedulerUnrunTest, LetsGoOfItsCapturesWithTheApplication)
{
    if (childtest::isTestChild()) {
        childtest::announceStart();
        GetParam().leave(Scheduler::main(), std::make_shared<TellsWhenLetGo>());
        return;
    }
    const childtest::Outcome child = childtest::runCurrentTest({}, 120000);
    const std::string output = child.output.toStdString();
    ASSERT_TRUE(child.ran) << output;
    EXPECT_EQ(child.exitCode, 0) << output;
    const qsizetype testsEnded = child.output.indexOf(QLatin1String("[  PASSED  ] 1 test"));
    const qsizetype letGo = child.output.indexOf(QLatin1String(letGoMarker));
    ASSERT_GE(testsEnded, 0) << output;
    EXPECT_GT(letGo, testsEnded) << "the captures were not let go as the application ended:\n" << output;
}

INSTANTIATE_TEST_SUITE_P(Ways, MainSchedulerUnrunTest,
    ::testing::Values(UnrunCase { "NotYetDue",
                          [](Scheduler& scheduler, std::shared_ptr<void> held) { scheduler.schedule(1h, [held] {}); } },
        // Due at once, but no loop turns before the end.
        UnrunCase { "DueButNotRun",
            [](Scheduler& scheduler, std::shared_ptr<void> held) { scheduler.schedule(0ms, [held] {}); } },
        // Its guard's deferred deletion never runs.
        UnrunCase { "DisposedWithoutATurn",
            [](Scheduler& scheduler, std::shared_ptr<void> held) { scheduler.schedule(1h, [held] {}).dispose(); } },
        UnrunCase { "ScheduledOnAnotherThread",
            [](Scheduler& scheduler, std::shared_ptr<void> held) {
                std::unique_ptr<QThread> other(QThread::create([&scheduler, held = std::move(held)]() mutable {
                    scheduler.schedule(1h, [held = std::move(held)] {});
                }));
                other->start();
                other->wait();
            } }),
    [](const ::testing::TestParamInfo<UnrunCase>& info) { return std::string(info.param.name); });

} // namespace
