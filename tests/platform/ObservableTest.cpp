/*
 * Tests ObservableValue and its operators. Subscribing replays the current value and then every
 * setValue, including equal ones. A DisposeBag ends its subscriptions when it goes out of scope. A
 * value set on another thread is delivered on the main thread once its events are processed.
 * throttle, run on a VirtualScheduler whose clock the test moves by hand, passes the first value
 * of a window at once and, with latest set, the window's last value when the window ends.
 */
#include "platform/DisposeBag.h"
#include "platform/ObservableValue.h"
#include "platform/VirtualScheduler.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(ObservableValueTest, ReplaysTheCurrentValueThenEveryLaterOne)
{
    ObservableValue<int> value(3);
    std::vector<int> first;
    std::vector<int> second;
    DisposeBag bag;
    value.subscribe([&](int v) { first.push_back(v); }).disposed(bag);
    value.setValue(4);
    value.subscribe([&](int v) { second.push_back(v); }).disposed(bag);
    value.setValue(4);
    value.setValue(5);

    // first got 3 on subscribing, then 4, 4 again (an equal value is still delivered) and 5;
    // second starts from the 4 that was current when it subscribed.
    EXPECT_EQ(first, (std::vector<int> { 3, 4, 4, 5 }));
    EXPECT_EQ(second, (std::vector<int> { 4, 4, 5 }));
    EXPECT_EQ(value.value(), 5);
}

TEST(ObservableValueTest, OperatorsChainAndTheBagEndsSubscriptions)
{
    ObservableValue<int> value(1);
    std::vector<QString> seen;
    {
        DisposeBag bag;
        value.asObservable()
            .distinctUntilChanged()
            .skip(1)
            .filter([](int v) { return v != 7; })
            .map([](int v) { return QString::number(v * 10); })
            .subscribe([&](const QString& text) { seen.push_back(text); })
            .disposed(bag);
        for (int v : { 1, 2, 2, 7, 3, 3, 2 })
            value.setValue(v);
        // The chain holds exactly one subscription on the source until the bag is destroyed.
        EXPECT_EQ(value.subscriberCount(), 1);
    }
    value.setValue(9);
    // The replayed 1 and the settings give 1,2,7,3,2 after distinctUntilChanged; skip drops 1 and
    // filter drops 7, leaving 20,30,20; the 9 set after the bag ended reaches no one.
    EXPECT_EQ(seen, (std::vector<QString> { "20", "30", "20" }));
    EXPECT_EQ(value.subscriberCount(), 0);
}

TEST(ObservableValueTest, ASubscriberMayDisposeItselfOrSetTheValueWhileCalled)
{
    ObservableValue<int> value(0);
    std::vector<int> seen;
    // Declared before the subscription so that the lambda can capture it by reference and dispose
    // itself from inside its own call.
    Disposable self;
    self = value.subscribe([&](int v) {
        seen.push_back(v);
        if (v == 2)
            self.dispose();
    });
    DisposeBag bag;
    value
        .subscribe([&](int v) {
            if (v == 1)
                value.setValue(2);
        })
        .disposed(bag);
    value.setValue(1);
    value.setValue(3);
    // The second subscriber's nested setValue(2) reaches the first, which disposes itself then, so
    // 3 is never seen.
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, 2 }));
}

TEST(ObservableValueTest, AValueSetOnAnotherThreadIsDeliveredOnTheMainThread)
{
    ObservableValue<int> value(0);
    std::vector<std::pair<int, bool>> seen;
    DisposeBag bag;
    value.subscribe([&](int v) { seen.emplace_back(v, QThread::currentThread() == qApp->thread()); }).disposed(bag);
    std::thread worker([&] { value.setValue(8); });
    worker.join();
    // The worker's setValue is not applied at once: value() stays 0 until processEvents runs it on
    // the main thread, and seen[0] is the replayed 0.
    EXPECT_EQ(value.value(), 0) << "not set until the main thread takes it";
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(8, true));
}

// Values arrive at the given times (ms); the throttled stream's deliveries are
// recorded as value@time.
struct ThrottleCase {
    const char* name;
    // Whether the last value held back in a window is delivered when the window ends.
    bool latest;
    std::vector<std::pair<int, int>> arrivals; // (time ms, value)
    std::vector<std::string> expected;
};

void PrintTo(const ThrottleCase& c, std::ostream* os) { *os << c.name; }

class ThrottleTest : public ::testing::TestWithParam<ThrottleCase> { };

TEST_P(ThrottleTest, DeliversLeadingAndLatestOnTheVirtualClock)
{
    const ThrottleCase& c = GetParam();
    VirtualScheduler clock;
    ObservableValue<int> value(0);
    std::vector<std::string> delivered;
    DisposeBag bag;
    // skip(1) drops the replayed 0 so only the case's arrivals are throttled.
    value.asObservable()
        .skip(1)
        .throttle(100ms, clock, c.latest)
        .subscribe([&](int v) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
            delivered.push_back(std::to_string(v) + "@" + std::to_string(ms));
        })
        .disposed(bag);
    for (const auto& [time, v] : c.arrivals) {
        clock.advanceTo(std::chrono::milliseconds(time));
        value.setValue(v);
    }
    // Runs any trailing delivery still waiting.
    clock.advance(1s);
    EXPECT_EQ(delivered, c.expected);
}

// trailingValueStartsANewWindow: 1 leads at 0; 2 at 50 waits until 100; that delivery opens a
// window to 200, in which 4 at 150 replaces 3 at 120.
INSTANTIATE_TEST_SUITE_P(Cases, ThrottleTest,
    ::testing::Values(ThrottleCase { "single", true, { { 5, 1 } }, { "1@5" } },
        ThrottleCase {
            "burstKeepsFirstAndLast", true, { { 0, 1 }, { 10, 2 }, { 20, 3 }, { 90, 4 } }, { "1@0", "4@100" } },
        ThrottleCase {
            "spacedValuesAllPassAtOnce", true, { { 0, 1 }, { 100, 2 }, { 250, 3 } }, { "1@0", "2@100", "3@250" } },
        ThrottleCase { "trailingValueStartsANewWindow", true, { { 0, 1 }, { 50, 2 }, { 120, 3 }, { 150, 4 } },
            { "1@0", "2@100", "4@200" } },
        ThrottleCase { "withoutLatestOnlyLeading", false, { { 0, 1 }, { 10, 2 }, { 99, 3 }, { 100, 4 }, { 150, 5 } },
            { "1@0", "4@100" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThrottleTest, DisposingCancelsThePendingValue)
{
    VirtualScheduler clock;
    ObservableValue<int> value(0);
    std::vector<int> seen;
    Disposable subscription = value.asObservable().throttle(100ms, clock).subscribe([&](int v) { seen.push_back(v); });
    value.setValue(1);
    // The replayed 0 passed at once; 1, inside that window, waits as one scheduled action.
    EXPECT_EQ(clock.pendingCount(), 1);
    subscription.dispose();
    EXPECT_EQ(clock.pendingCount(), 0);
    clock.advance(1s);
    EXPECT_EQ(seen, (std::vector<int> { 0 }));
}

TEST(ThrottleTest, RunsOnTheMainSchedulerToo)
{
    ObservableValue<int> value(0);
    std::vector<int> seen;
    DisposeBag bag;
    value.asObservable().throttle(30ms).subscribe([&](int v) { seen.push_back(v); }).disposed(bag);
    value.setValue(1);
    value.setValue(2);
    EXPECT_EQ(seen, (std::vector<int> { 0 }));
    // On the main scheduler the held 2 arrives only after real time passes, so qWaitFor keeps the
    // event loop running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 60000));
    EXPECT_EQ(seen.back(), 2);
}

}
