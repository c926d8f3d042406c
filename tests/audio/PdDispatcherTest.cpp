/*
 * Tests PdDispatcher against dispatch_echo.pd, which, as used here, answers each …In name on the
 * matching …Out name. Messages from the patch wait in a queue until poll(), or the timer started
 * by startPolling(), hands them to the PdListeners added for that source. Delivery follows sending
 * order and, within one source, registration order. PdDispatcher and PdBase are shared singletons,
 * so each test first drains the queue. JournalListener writes every delivery into one shared
 * Journal so that order across listeners can be compared. Further groups check that print output
 * reaches the Qt log and that sends made before the engine starts return false.
 */
#include "audio/PdDispatcher.h"

#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "support/Eventually.h"
#include "support/PdTestPatch.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Remembers every delivery as "<name>:<source>:<values>" so order across listeners shows.
struct Journal {
    // Listeners sharing one journal append here in delivery order, so the vector shows order
    // across listeners.
    std::vector<std::string> entries;
};

class JournalListener : public PdListener {
public:
    JournalListener(std::string name, Journal& journal)
        : name_(std::move(name))
        , journal_(journal)
    {
    }
    void receiveFloat(float value, const std::string& source) override
    {
        journal_.entries.push_back(name_ + ":" + source + ":" + std::to_string(value));
    }
    // Every value is followed by a comma, the last one included: {1, 2} becomes
    // "1.000000,2.000000,".
    void receiveList(const std::vector<float>& list, const std::string& source) override
    {
        std::string text = name_ + ":" + source + ":";
        for (float v : list)
            text += std::to_string(v) + ",";
        journal_.entries.push_back(text);
    }
    void receiveSymbol(const std::string& symbol, const std::string& source) override
    {
        journal_.entries.push_back(name_ + ":" + source + ":" + symbol);
    }

private:
    std::string name_;
    // The journal is held by reference and must outlive the listener; in these tests it is the
    // fixture's member.
    Journal& journal_;
};

class PdDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(patch.isOpen());
        // The singletons outlive each test, so anything still queued would otherwise reach this
        // test's journal.
        dispatcher.poll(); // drop whatever an earlier test left queued
    }
    PdDispatcher& dispatcher = PdDispatcher::shared();
    PdBase& pd = PdBase::shared();
    // The patch opens when the fixture is built; SetUp stops the test if it did not open.
    PdTestPatch patch { "audio/patches/dispatch_echo.pd" };
    Journal journal;
};

TEST_F(PdDispatcherTest, FloatListAndSymbolComeBackIntact)
{
    JournalListener listener("a", journal);
    dispatcher.addListener(&listener, "echoFloatOut");
    dispatcher.addListener(&listener, "echoListOut");
    dispatcher.addListener(&listener, "echoSymbolOut");

    EXPECT_TRUE(pd.sendFloat(-7.25f, "echoFloatIn"));
    EXPECT_TRUE(pd.sendList({ 1.5f, -2.0f, 69.0f, 69.0f, 440.25f }, "echoListIn"));
    EXPECT_TRUE(pd.sendSymbol("sine", "echoSymbolIn"));
    // The sends succeed because the receivers exist, but delivery waits for poll().
    EXPECT_TRUE(journal.entries.empty()) << "nothing arrives before the poll";
    dispatcher.poll();

    ASSERT_EQ(journal.entries.size(), 3u);
    EXPECT_EQ(journal.entries[0], "a:echoFloatOut:" + std::to_string(-7.25f));
    EXPECT_EQ(journal.entries[1],
        "a:echoListOut:" + std::to_string(1.5f) + "," + std::to_string(-2.0f) + "," + std::to_string(69.0f) + ","
            + std::to_string(69.0f) + "," + std::to_string(440.25f) + ",");
    EXPECT_EQ(journal.entries[2], "a:echoSymbolOut:sine");
}

TEST_F(PdDispatcherTest, ListenersOfOneSourceAreCalledInRegistrationOrder)
{
    JournalListener first("first", journal), second("second", journal);
    dispatcher.addListener(&second, "echoFloatOut");
    dispatcher.addListener(&first, "echoFloatOut");
    // Duplicate registrations are kept, not merged, so second is called twice, in registration
    // order.
    dispatcher.addListener(&second, "echoFloatOut"); // registered twice: called twice

    pd.sendFloat(1, "echoFloatIn");
    dispatcher.poll();

    const std::string v = std::to_string(1.0f);
    EXPECT_EQ(journal.entries,
        (std::vector<std::string> {
            "second:echoFloatOut:" + v, "first:echoFloatOut:" + v, "second:echoFloatOut:" + v }));
}

TEST_F(PdDispatcherTest, RemovingOneListenerKeepsTheSubscriptionForTheOther)
{
    JournalListener tuning("tuning", journal), recorder("recorder", journal);
    dispatcher.addListener(&tuning, "echoListOut");
    dispatcher.addListener(&recorder, "echoListOut");
    dispatcher.removeListener(&recorder, "echoListOut");
    // listenerCount counts the registrations still held for the name.
    EXPECT_EQ(dispatcher.listenerCount("echoListOut"), 1);

    pd.sendList({ 1, 2 }, "echoListIn");
    dispatcher.poll();
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].rfind("tuning:", 0), 0u);

    dispatcher.removeListener(&tuning, "echoListOut");
    EXPECT_EQ(dispatcher.listenerCount("echoListOut"), 0);
    // While any listener remains, the name stays subscribed; removing the last one unsubscribes
    // it.
    EXPECT_FALSE(pd.receiverExists("echoListOut")) << "the last removal unsubscribes the name";
}

TEST_F(PdDispatcherTest, SendToUnknownReceiverIsDroppedWithoutHarm)
{
    JournalListener listener("a", journal);
    dispatcher.addListener(&listener, "echoFloatOut");
    // Sends to a name with no receiver return false, and the real send that follows still arrives
    // alone.
    EXPECT_FALSE(pd.sendFloat(3, "noSuchReceiverFromApp"));
    EXPECT_FALSE(pd.sendList({ 1, 2, 3 }, "noSuchReceiverFromApp"));
    EXPECT_FALSE(pd.sendBang("noSuchReceiverFromApp"));
    pd.sendFloat(4, "echoFloatIn");
    dispatcher.poll();
    EXPECT_EQ(journal.entries, (std::vector<std::string> { "a:echoFloatOut:" + std::to_string(4.0f) }));
}

TEST_F(PdDispatcherTest, MessagesQueuedWhileBusyAreAllDeliveredInOrderAtTheNextPoll)
{
    JournalListener listener("a", journal);
    dispatcher.addListener(&listener, "echoFloatOut");
    dispatcher.addListener(&listener, "echoListOut");
    // Odd i are floats and even i are lists, so the expected sequence alternates; a single poll
    // must deliver all 200 in sending order.
    for (int i = 0; i < 200; ++i) {
        if (i % 2)
            pd.sendFloat(static_cast<float>(i), "echoFloatIn");
        else
            pd.sendList({ static_cast<float>(i), 0 }, "echoListIn");
    }
    dispatcher.poll();
    ASSERT_EQ(journal.entries.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        const std::string expected = (i % 2)
            ? "a:echoFloatOut:" + std::to_string(static_cast<float>(i))
            : "a:echoListOut:" + std::to_string(static_cast<float>(i)) + "," + std::to_string(0.0f) + ",";
        EXPECT_EQ(journal.entries[static_cast<size_t>(i)], expected);
    }
}

TEST_F(PdDispatcherTest, TheTimerDeliversOnTheMainThread)
{
    JournalListener listener("a", journal);
    dispatcher.addListener(&listener, "echoFloatOut");
    dispatcher.startPolling();
    pd.sendFloat(9, "echoFloatIn");
    // qWaitFor spins the event loop until the journal fills or 60 seconds pass; only the timer can
    // deliver here, since nothing calls poll().
    EXPECT_TRUE(QTest::qWaitFor([&] { return !journal.entries.empty(); }, 60000));
    dispatcher.stopPolling();
}

// With nothing coming from the patch the timer rests, so the main thread sleeps; a
// message the patch sends, on the main thread or on another one (where the render thread
// runs the patch), wakes it and is delivered.
TEST_F(PdDispatcherTest, TheTimerRestsWhileThePatchIsSilentAndAMessageWakesIt)
{
    JournalListener listener("a", journal);
    dispatcher.addListener(&listener, "echoFloatOut");
    dispatcher.startPolling();
    // After a quiet spell the timer rests (isAwake false) yet polling stays on.
    ASSERT_EVENTUALLY(!dispatcher.isAwake(), 60000);
    EXPECT_TRUE(dispatcher.isPolling());

    pd.sendFloat(1, "echoFloatIn");
    ASSERT_EVENTUALLY(journal.entries.size() == 1u, 60000);
    EXPECT_TRUE(dispatcher.isAwake());
    ASSERT_EVENTUALLY(!dispatcher.isAwake(), 60000);

    // The send comes from a second thread, and join() ensures it has finished before the wait
    // begins.
    std::thread renderPlace([this] { pd.sendFloat(2, "echoFloatIn"); });
    renderPlace.join();
    ASSERT_EVENTUALLY(journal.entries.size() == 2u, 60000);
    EXPECT_EQ(journal.entries.back(), "a:echoFloatOut:" + std::to_string(2.0f));

    // Stopped: no timer, resting or not.
    dispatcher.stopPolling();
    EXPECT_FALSE(dispatcher.isAwake());
    EXPECT_FALSE(dispatcher.isPolling());
}

TEST_F(PdDispatcherTest, DestroyedListenerIsNeverCalled)
{
    auto doomed = std::make_unique<JournalListener>("doomed", journal);
    JournalListener survivor("survivor", journal);
    dispatcher.addListener(doomed.get(), "echoFloatOut");
    dispatcher.addListener(&survivor, "echoFloatOut");
    pd.sendFloat(1, "echoFloatIn");
    // The message is already queued when doomed is destroyed; only survivor receives it.
    doomed.reset();
    dispatcher.poll();
    EXPECT_EQ(journal.entries, (std::vector<std::string> { "survivor:echoFloatOut:" + std::to_string(1.0f) }));
}

TEST_F(PdDispatcherTest, ListenerRemovingAnotherDuringDeliverySkipsIt)
{
    JournalListener second("second", journal);
    PdFunctionListener first;
    first.onFloat = [&](float, const std::string& source) {
        journal.entries.push_back("first");
        // first removes second during the same delivery, so second is not called for the message
        // in progress.
        dispatcher.removeListener(&second, source);
    };
    dispatcher.addListener(&first, "echoFloatOut");
    dispatcher.addListener(&second, "echoFloatOut");
    pd.sendFloat(1, "echoFloatIn");
    dispatcher.poll();
    EXPECT_EQ(journal.entries, (std::vector<std::string> { "first" }));
}

TEST_F(PdDispatcherTest, OwnSendsToAListenedNameAreDeliveredLikePatchMessages)
{
    JournalListener marking("marking", journal);
    dispatcher.addListener(&marking, patch::metronome::tempo);
    // A send to a name the application itself listens to goes through the same queue; the journal
    // shows it under "tempoFromApp".
    pd.sendFloat(96, patch::metronome::tempo);
    EXPECT_TRUE(journal.entries.empty());
    dispatcher.poll();
    EXPECT_EQ(journal.entries, (std::vector<std::string> { "marking:tempoFromApp:" + std::to_string(96.0f) }));
}

} // namespace

namespace {

// qInstallMessageHandler takes a plain function pointer, so the captured text goes into a
// file-scope list rather than through a lambda capture.
QStringList capturedLog;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text) { capturedLog << text; }

TEST(PdConsoleTest, PrintOutputReachesTheApplicationLog)
{
    PdTestPatch patch("audio/patches/dispatch_echo.pd");
    ASSERT_TRUE(patch.isOpen());
    // Draining first keeps earlier output out of the cleared log.
    PdDispatcher::shared().poll();
    capturedLog.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    PdBase::shared().sendFloat(42, "echoPrintIn");
    PdDispatcher::shared().poll();
    // The old handler is restored before asserting, so failures are logged normally.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(capturedLog.contains("echo: 42")) << capturedLog.join(" | ").toStdString();
}

} // namespace

namespace {

TEST(PdBaseDeathTest, SendsBeforeStartUpAreDroppedNotCrashed)
{
    // A fresh process, where nothing has started the engine yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the child by re-running the test binary, so nothing has started
    // the engine. The child exits 0 only if all four sends return false; || stops at the first
    // true one and the child exits 1.
    EXPECT_EXIT(
        {
            PdBase& pd = PdBase::shared();
            const bool delivered = pd.sendFloat(1, patch::tones::toneVolume) || pd.sendBang(patch::tuner::resetHistory)
                || pd.sendList({ 69, 1 }, patch::tones::playList) || pd.sendSymbol("sine", patch::tones::waveformType);
            std::exit(delivered ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
