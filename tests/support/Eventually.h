#pragma once

#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>

// Checks of a state that arrives through the event loop: the loop runs (timers, queued
// calls, deferred deletions) until the condition holds or the time is up, then the check
// is made once more as a GoogleTest assertion, so a failure is this test's failure
// whichever test ran before it in the process.
namespace eventually {

template <typename Condition> bool waitFor(Condition condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace eventually

#define ASSERT_EVENTUALLY(condition, timeoutMs)                                                                        \
    ASSERT_TRUE(::eventually::waitFor([&] { return bool(condition); }, timeoutMs))                                     \
        << "still false after " << (timeoutMs) << " ms: " #condition

#define ASSERT_EVENTUALLY_EQ(actual, expected, timeoutMs)                                                              \
    do {                                                                                                               \
        ::eventually::waitFor([&] { return (actual) == (expected); }, timeoutMs);                                      \
        ASSERT_EQ(actual, expected) << "after waiting " << (timeoutMs) << " ms";                                       \
    } while (false)
