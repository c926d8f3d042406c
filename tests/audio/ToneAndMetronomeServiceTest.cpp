// ToneGeneratorService and MetronomeManager: what they send to the patch.

#include "audio/MetronomeManager.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "audio/ToneGeneratorService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"
#include "support/RecordingPdSender.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// Every test gets a new fixture with its own temporary directory behind the defaults and keychain
// files, so settings written in one test are not seen by the next. The sender is installed in the
// constructor, before any test body creates a service, so the clear a service sends on creation is
// recorded.
class ServiceFixture : public ::testing::Test {
protected:
    ServiceFixture() { sender.install(); }

    // Builds an instrument with only a name and a transposition; with -2, a note on 60 is expected
    // in the patch as 58.
    Instrument transposedBy(int semitones)
    {
        Instrument instrument;
        instrument.name = QStringLiteral("Test");
        instrument.transposition = semitones;
        return instrument;
    }

    // Collects the payload of each message sent to the play-list receiver, in sending order; with
    // transposition -2, noteOn(60) then noteOff(60) gives {{58, 1}, {58, 0}}.
    std::vector<std::vector<float>> playLists() const
    {
        std::vector<std::vector<float>> lists;
        for (const auto& message : sender.to(patch::tones::playList))
            lists.push_back(message.values);
        return lists;
    }

    size_t clears() const { return sender.to(patch::tones::clearAllNotes).size(); }

    // Members are initialized in declaration order: dir must come first because defaults and
    // keychain build their file paths from it, and settings is built from both of those.
    QTemporaryDir dir;
    RecordingPdSender sender;
    UserDefaults defaults { dir.path() + "/defaults.json" };
    Keychain keychain { Keychain::defaultService, dir.path() + "/keychain.json" };
    Settings settings { defaults, keychain };
};

using ToneGeneratorServiceTest = ServiceFixture;
using MetronomeManagerTest = ServiceFixture;

} // namespace

// Creation sends exactly one clear and leaves the service off. Each note then goes as one list of
// two numbers: the note plus the transposition, and 1 for on or 0 for off.
TEST_F(ToneGeneratorServiceTest, NotesCarryTheTranspositionAndCreationClearsOnce)
{
    settings.transposition.setValue(transposedBy(-2));
    ToneGeneratorService service(settings);
    EXPECT_EQ(clears(), 1u);
    EXPECT_EQ(service.state, ToneGeneratorState::off);

    service.noteOn(60);
    service.noteOff(60);
    EXPECT_EQ(playLists(), (std::vector<std::vector<float>> { { 58, 1 }, { 58, 0 } }));
    EXPECT_EQ(sender.to(patch::tones::playList)[0].kind, RecordingPdSender::Kind::List);
}

TEST_F(ToneGeneratorServiceTest, OnlyAChangedTranspositionClears)
{
    settings.transposition.setValue(transposedBy(-2));
    ToneGeneratorService service(settings);
    service.noteOn(60);
    // Drops the creation clear and the first note, so the counts below see only what the settings
    // changes cause.
    sender.clear();

    // Setting a transposition equal to the current one sends no clear; only the change from -2 to
    // 0 does, and later notes go out untransposed, 60 as 60.
    settings.transposition.setValue(transposedBy(-2));
    EXPECT_EQ(clears(), 0u);
    settings.transposition.setValue(transposedBy(0));
    EXPECT_EQ(clears(), 1u);
    service.noteOn(60);
    EXPECT_EQ(playLists().back(), (std::vector<float> { 60, 1 }));
}

TEST_F(ToneGeneratorServiceTest, BackgroundClearsOnlyWhenNothingIsSustained)
{
    ToneGeneratorService service(settings);
    sender.clear();

    // With the state on the background notification sends nothing; only the off state leads to a
    // clear.
    service.state = ToneGeneratorState::on;
    NotificationCenter::defaultCenter().post(NotificationName::applicationDidEnterBackground);
    EXPECT_EQ(clears(), 0u);

    service.state = ToneGeneratorState::off;
    NotificationCenter::defaultCenter().post(NotificationName::applicationDidEnterBackground);
    EXPECT_EQ(clears(), 1u);
}

TEST_F(ToneGeneratorServiceTest, ADestroyedServiceNoLongerObserves)
{
    {
        ToneGeneratorService service(settings);
    }
    // The service was destroyed at the end of the block above, so neither the notification nor the
    // transposition change may reach the sender afterwards.
    sender.clear();
    NotificationCenter::defaultCenter().post(NotificationName::applicationDidEnterBackground);
    settings.transposition.setValue(transposedBy(3));
    EXPECT_TRUE(sender.messages.empty());
}

TEST_F(MetronomeManagerTest, StartSendsTheTempoFirstAndOnlyOnChange)
{
    MetronomeManager manager(settings);
    settings.tempo = 132;
    // The second call with the same state sends nothing. Starting sends the tempo (132) before
    // start 1, while stopping below sends only start 0, with no tempo.
    manager.setState(MetronomeState::on);
    manager.setState(MetronomeState::on);
    ASSERT_EQ(sender.receivers(), (std::vector<std::string> { patch::metronome::tempo, patch::metronome::start }));
    EXPECT_EQ(sender.messages[0].values, std::vector<float> { 132 });
    EXPECT_EQ(sender.messages[1].values, std::vector<float> { 1 });

    sender.clear();
    manager.setState(MetronomeState::off);
    manager.setState(MetronomeState::off);
    ASSERT_EQ(sender.receivers(), std::vector<std::string> { patch::metronome::start });
    EXPECT_EQ(sender.messages[0].values, std::vector<float> { 0 });
}

TEST_F(MetronomeManagerTest, PatchStateIsMirroredAndSentBackOnlyWhenItDiffers)
{
    MetronomeManager manager(settings);
    manager.setState(MetronomeState::on);
    sender.clear();

    // A report of 1 while already on sends nothing back; a report of 0 changes the mirrored state
    // and sends start 0 to the patch.
    manager.receiveStateFromPatch(1);
    EXPECT_TRUE(sender.messages.empty());
    manager.receiveStateFromPatch(0);
    EXPECT_EQ(manager.state(), MetronomeState::off);
    ASSERT_EQ(sender.receivers(), std::vector<std::string> { patch::metronome::start });
    EXPECT_EQ(sender.messages[0].values, std::vector<float> { 0 });

    // The whole part decides: 1.5 is on, 0.99 and 2 are off, what is no number is off.
    struct Case {
        float value;
        MetronomeState state;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // Values whose whole part is 2 or more, such as 4.3e9, are off just like 2.
    const Case cases[] = { { 1.0f, MetronomeState::on }, { 1.5f, MetronomeState::on }, { 1.99f, MetronomeState::on },
        { 0.99f, MetronomeState::off }, { 2.0f, MetronomeState::off }, { -1.0f, MetronomeState::off },
        { 0.0f, MetronomeState::off }, { std::numeric_limits<float>::quiet_NaN(), MetronomeState::off },
        { infinity, MetronomeState::off }, { -infinity, MetronomeState::off }, { 4.3e9f, MetronomeState::off } };
    for (const Case& c : cases)
        EXPECT_EQ(MetronomeManager::stateFromPatch(c.value), c.state) << c.value;
}

// The manager hears the patch's metronome itself and tells the screens on a later turn of
// the main loop: reports are mirrored into its state, beats pass as whole numbers.
TEST_F(MetronomeManagerTest, PatchReportsAndBeatsReachTheScreensThroughTheManager)
{
    MetronomeManager manager(settings);
    std::vector<std::string> heard;
    // The three connections record what the manager emits, in order, as text, so the order of
    // signals can be compared as one list.
    QObject::connect(&manager, &MetronomeManager::stateReported,
        [&](MetronomeState state) { heard.push_back(state == MetronomeState::on ? "on" : "off"); });
    QObject::connect(&manager, &MetronomeManager::downbeat, [&](int beat) { heard.push_back(std::to_string(beat)); });
    QObject::connect(&manager, &MetronomeManager::subdivisionReported,
        [&](int subdivision) { heard.push_back("sub " + std::to_string(subdivision)); });

    PdDispatcher& dispatcher = PdDispatcher::shared();
    // These deliveries are not yet passed on: heard stays empty and the state stays off until the
    // event loop runs.
    dispatcher.deliverFloat(patch::metronome::metronomeState, 1);
    dispatcher.deliverFloat(patch::metronome::downbeat, 3);
    // A subdivision of 2.9 is passed on as 2, by truncation.
    dispatcher.deliverFloat(patch::metronome::subdivisionFromPatch, 2.9f);
    // A NaN downbeat, a downbeat of 4e9 and an infinite subdivision produce no signal at all; the
    // expected list holds none of them.
    dispatcher.deliverFloat(patch::metronome::downbeat, std::numeric_limits<float>::quiet_NaN());
    dispatcher.deliverFloat(patch::metronome::downbeat, 4e9f);
    dispatcher.deliverFloat(patch::metronome::subdivisionFromPatch, std::numeric_limits<float>::infinity());
    // 1.5 counts as on and is reported again even though the state is already on.
    dispatcher.deliverFloat(patch::metronome::metronomeState, 1.5f);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(manager.state(), MetronomeState::off);

    // Runs the queued deliveries, which emit the signals in arrival order.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (std::vector<std::string> { "on", "3", "sub 2", "on" }));
    EXPECT_EQ(manager.state(), MetronomeState::on);
    // Only the change from off to on starts the patch; the second report changes nothing.
    EXPECT_EQ(sender.to(patch::metronome::start).size(), 1u);

    dispatcher.deliverFloat(patch::metronome::metronomeState, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.back(), "off");
    EXPECT_EQ(manager.state(), MetronomeState::off);
}

// The cases show truncation toward zero, then a range of 1 to 400: 119.6 becomes 119, 0.2 becomes
// 0 and then 1, and 3.0e9 becomes 400; non-finite values give no tempo.
TEST_F(MetronomeManagerTest, AdoptableTempoIsFiniteTruncatedAndInRange)
{
    struct Case {
        float value;
        std::optional<int> tempo;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 120.0f, 120 },
        { 119.6f, 119 },
        { 93.7f, 93 },
        { 400.9f, 400 },
        { 0.2f, 1 },
        { -5.0f, 1 },
        { 999.0f, 400 },
        { 3.0e9f, 400 },
        { infinity, std::nullopt },
        { -infinity, std::nullopt },
        { std::numeric_limits<float>::quiet_NaN(), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetronomeManager::adoptableTempo(c.value), c.tempo) << c.value;
}
