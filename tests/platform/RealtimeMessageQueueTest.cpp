/*
 * Tests that records posted on another thread reach their callback only through the main thread's
 * event loop, in posting order, and that the queue refuses a record larger than maxRecordSize or
 * one without a callback. It also checks that the queue keeps at most capacity records until
 * deliverPending runs, and takes new ones once those are delivered.
 */
#include "platform/RealtimeMessageQueue.h"

#include <QTest>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::vector<int> received;
// Each test record is one int, so any other size fails the test.
void remember(const void* record, std::size_t size)
{
    ASSERT_EQ(size, sizeof(int));
    received.push_back(*static_cast<const int*>(record));
}

TEST(RealtimeMessageQueue, RecordsPostedOnAnotherThreadArriveOnTheMainThreadInOrder)
{
    received.clear();
    RealtimeMessageQueue queue;
    std::thread render([&] {
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(queue.post(remember, &i, sizeof i));
    });
    // Joining first means every post has finished before the check that none was delivered on the
    // posting thread.
    render.join();
    EXPECT_TRUE(received.empty()) << "nothing runs on the posting thread";
    EXPECT_TRUE(QTest::qWaitFor([] { return received.size() == 5; }, 60000)) << "the event loop delivers";
    EXPECT_EQ(received, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST(RealtimeMessageQueue, RefusesWhatDoesNotFitAndKeepsWhatItHas)
{
    received.clear();
    RealtimeMessageQueue queue;
    char large[RealtimeMessageQueue::maxRecordSize + 1] = {};
    EXPECT_FALSE(queue.post(remember, large, sizeof large));
    EXPECT_FALSE(queue.post(nullptr, large, 1));
    int posted = 0;
    for (int i = 0; i < 100; ++i)
        posted += queue.post(remember, &i, sizeof i) ? 1 : 0;
    EXPECT_EQ(posted, static_cast<int>(RealtimeMessageQueue::capacity));
    queue.deliverPending();
    ASSERT_EQ(received.size(), RealtimeMessageQueue::capacity);
    // The records kept are the first ones posted, so the last is capacity - 1; with a capacity of
    // 4, the values 0 to 3 arrive.
    EXPECT_EQ(received.back(), static_cast<int>(RealtimeMessageQueue::capacity) - 1);
    int again = 7;
    EXPECT_TRUE(queue.post(remember, &again, sizeof again)) << "room again once delivered";
}

} // namespace
