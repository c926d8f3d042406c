// The tempo session over Link, between peers in this process. Runs inside a
// private network namespace: nothing leaves the machine.
#include "audio/LinkTempoSession.h"
#include "platform/HostClock.h"
#include "platform/UserDefaults.h"
#include "support/AudioServiceFixture.h"
#include "support/PrivateNetwork.h"
#include "support/SettledAudio.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// qWaitFor returns as soon as its condition holds, so this long bound costs time only when
// discovery or the tempo exchange never happens.
constexpr int discoveryTimeoutMs = 60000;

class LinkNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test body; GTEST_SKIP here skips that test instead of failing it.
        if (!PrivateNetwork::isLoopbackOnly())
            GTEST_SKIP() << "Link tests run only inside a private network namespace (unshare -n)";
    }
};

TEST_F(LinkNetwork, TheEnableChoiceIsOffByDefaultAndKept)
{
    // With the stored key removed, the first session must read the default of off. Its
    // setEnabled(true) is stored and read back by a new session once the first is destroyed.
    UserDefaults::standard().remove("linkEnabled");
    {
        LinkTempoSession session(120.0);
        EXPECT_FALSE(session.isEnabled());
        session.setEnabled(true);
    }
    LinkTempoSession again(120.0);
    EXPECT_TRUE(again.isEnabled());
    // Turning it off is stored too, and the static storedEnabled reads that choice back without a
    // session.
    again.setEnabled(false);
    EXPECT_FALSE(LinkTempoSession::storedEnabled());
}

TEST_F(LinkNetwork, EnabledActiveSessionsFindEachOtherAndShareTheTempo)
{
    LinkTempoSession ours(120.0), theirs(120.0);
    ours.setEnabled(true);
    theirs.setEnabled(true);
    theirs.setActive(true);
    // The 300 ms gives discovery a chance. `ours` is enabled but not yet active, so it must still
    // count no peers.
    QTest::qWait(300);
    EXPECT_EQ(ours.numPeers(), 0u) << "inactive (audio stopped): not on the network";

    ours.setActive(true);
    // Both sides must count the other before any tempo is exchanged; the ASSERT ends the test if
    // they never do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ours.numPeers() > 0 && theirs.numPeers() > 0; }, discoveryTimeoutMs));
    EXPECT_TRUE(ours.isConnected());

    // A tempo committed by one peer's audio side reaches the other.
    TempoSessionState& state = theirs.captureAudioSessionState();
    // The audio side's sequence is capture, change, then commit; the change is stamped with the
    // current host clock time.
    state.setTempo(140.0, HostClock::now());
    theirs.commitAudioSessionState();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(ours.captureAudioSessionState().tempo() - 140.0) < 0.01; }, discoveryTimeoutMs));

    // Deactivating alone, with enabled still true, disconnects the session.
    ours.setActive(false);
    EXPECT_FALSE(ours.isConnected());
}

using LinkAudioService = AudioServiceFixture;

TEST_F(LinkAudioService, ConnectedOnlyWhileEnabledRunningAndWithAPeer)
{
    // This fixture lacks LinkNetwork's SetUp, so the namespace check is repeated here.
    if (!PrivateNetwork::isLoopbackOnly())
        GTEST_SKIP() << "Link tests run only inside a private network namespace (unshare -n)";
    LinkTempoSession peer(120.0);
    peer.setEnabled(true);
    peer.setActive(true);
    // The key is cleared after the peer is on the network but before the service's session is
    // made, so that session starts disabled.
    UserDefaults::standard().remove("linkEnabled");
    service.setTempoSession(std::make_unique<LinkTempoSession>(120.0));
    EXPECT_FALSE(service.isLinkEnabled()) << "off until the user enables it";
    QTest::qWait(300);
    EXPECT_FALSE(service.isLinkConnected());

    service.getLinkRef()->setEnabled(true);
    EXPECT_TRUE(service.isLinkEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.isLinkConnected(); }, discoveryTimeoutMs));

    // Render callbacks capture and commit the session; a tempo from the peer arrives.
    TempoSessionState& peerState = peer.captureAudioSessionState();
    peerState.setTempo(90.0, HostClock::now());
    peer.commitAudioSessionState();
    std::vector<float> in(512, 0.0f), out(512);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll renders one 512-frame cycle with one input and one output channel, so the
            // service's session state is refreshed only as often as this lambda is polled.
            device->cycle(HostClock::now(), 512, in.data(), 1, out.data(), 1);
            return std::abs(service.getLinkRef()->captureAudioSessionState().tempo() - 90.0) < 0.01;
        },
        discoveryTimeoutMs));

    service.stopAudio();
    settleAudio();
    EXPECT_FALSE(service.isLinkConnected()) << "stopping audio leaves the session";
    // Switching it off stores false, so the next session made in this process reads the choice as
    // off.
    service.getLinkRef()->setEnabled(false);
}

} // namespace
