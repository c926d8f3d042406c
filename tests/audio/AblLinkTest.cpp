// abl_link~ against a controllable session state: the test publishes the state and
// each block's host time itself, runs blocks through the engine and reads what the
// object sends out.
#include "audio/LinkTickContext.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "audio/pd/abl_link_tilde.h"
#include "support/FakeTempoSession.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <z_libpd.h>

namespace {

// One value the object sent, with the receive name it arrived through; the listener appends these
// in arrival order, so `order()` shows the order the outlets fired in.
struct Output {
    std::string outlet;
    float value;
};

// What Qt logs while a probe is alive, since the probe installs `captureConsole` and restores the
// previous handler; the creation and reset tests look for the object's warnings here.
QStringList consoleLines;
void captureConsole(QtMsgType, const QMessageLogContext&, const QString& text) { consoleLines << text; }

// One abl_link~ with the given creation arguments in a patch of its own, its five
// outlets sent to "linkStep" … "linkPlaying".
class LinkProbe {
public:
    // Writes a patch where `r linkIn` feeds the abl_link~ and its outlets 0 to 4 are connected to
    // the sends for step, phase, beat, tempo and playing, in that order. Then it opens the patch,
    // listens to the five names and starts the audio.
    explicit LinkProbe(const std::string& arguments)
    {
        PdBase& pd = PdBase::shared();
        pd.initialize();
        abl_link_tilde_setup();
        const std::string file = dir_.path().toStdString() + "/probe.pd";
        std::ofstream(file) << "#N canvas 0 50 450 300 12;\n"
                               "#X obj 10 10 r linkIn;\n"
                               "#X obj 10 40 abl_link~ "
                            << arguments
                            << ";\n"
                               "#X obj 10 100 s linkStep;\n"
                               "#X obj 60 130 s linkPhase;\n"
                               "#X obj 110 160 s linkBeat;\n"
                               "#X obj 160 190 s linkTempo;\n"
                               "#X obj 210 220 s linkPlaying;\n"
                               "#X connect 0 0 1 0;\n#X connect 1 0 2 0;\n#X connect 1 1 3 0;\n"
                               "#X connect 1 2 4 0;\n#X connect 1 3 5 0;\n#X connect 1 4 6 0;\n";
        // Delivers what earlier work left queued before this probe starts capturing the console
        // and listening, so none of it lands in this probe's record.
        PdDispatcher::shared().poll();
        consoleLines.clear();
        // Installed before the patch opens, so the object's complaints about its creation
        // arguments are captured.
        previousHandler_ = qInstallMessageHandler(captureConsole);
        handle_ = pd.openPatch("probe.pd", dir_.path().toStdString());
        listener_.onFloat = [this](float value, const std::string& source) { outputs.push_back({ source, value }); };
        for (const char* name : { "linkStep", "linkPhase", "linkBeat", "linkTempo", "linkPlaying" })
            PdDispatcher::shared().addListener(&listener_, name);
        // One input and one output channel, so a tick in `runBlock` is 64 frames of one channel,
        // the size of its `in` and `out` arrays.
        pd.openAudio(1, 1, 44100);
        pd.computeAudio(true);
        // The first block puts the object into the signal chain; ticks begin with the next.
        runBlock(0);
        // Clears what the first block produced, so each test starts from an empty record.
        PdDispatcher::shared().poll();
        outputs.clear();
    }
    // Stops the engine before the patch closes. It also unpublishes the state, because the tests'
    // sessions live on their stacks and a pointer left published would outlive them.
    ~LinkProbe()
    {
        PdBase::shared().computeAudio(false);
        PdBase::shared().closePatch(handle_);
        PdDispatcher::shared().removeAllListeners(&listener_);
        LinkTickContext::publishSessionState(nullptr);
        qInstallMessageHandler(previousHandler_);
    }
    bool isOpen() const { return handle_ != nullptr; }

    // The state and host time are published before the tick runs, so the object reads this block's
    // values; `state` left null stands for no captured session state. Host times are in the units
    // of `second`.
    void runBlock(uint64_t hostTime, TempoSessionState* state = nullptr)
    {
        LinkTickContext::publishSessionState(state);
        LinkTickContext::publishTickHostTime(hostTime);
        float in[64] = {}, out[64] = {};
        PdBase::shared().processFloat(1, in, out);
    }
    // Sends a message with `selector` and float arguments to `linkIn`, the object's left inlet.
    // The tests then run a tick, where the object acts on what it was sent.
    void send(const std::string& selector, std::vector<float> arguments = {})
    {
        libpd_start_message(static_cast<int>(arguments.size()));
        for (float value : arguments)
            libpd_add_float(value);
        libpd_finish_message("linkIn", selector.c_str());
    }
    // The object's outputs are only delivered to the listener here, so every check follows a
    // `collect()`.
    void collect() { PdDispatcher::shared().poll(); }

    std::vector<float> valuesOf(const std::string& outlet) const
    {
        std::vector<float> values;
        for (const Output& o : outputs)
            if (o.outlet == outlet)
                values.push_back(o.value);
        return values;
    }
    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        for (const Output& o : outputs)
            names.push_back(o.outlet);
        return names;
    }

    std::vector<Output> outputs;

private:
    QTemporaryDir dir_;
    void* handle_ = nullptr;
    PdFunctionListener listener_;
    QtMessageHandler previousHandler_ = nullptr;
};

// Host-time units per second. `start` is an arbitrary origin a thousand seconds in.
constexpr uint64_t second = 1000000000ULL;
constexpr uint64_t start = 1000 * second;

// At 120 bpm the beat moves 2 beats a second, so 10 ms later it reads 0.02.
TEST(AblLink, FirstTickOutputsPlayingTempoBeatPhaseAndTheAlignedStep)
{
    FakeTempoSession session;
    LinkProbe probe("");
    ASSERT_TRUE(probe.isOpen());
    probe.runBlock(start, &session);
    probe.collect();
    EXPECT_EQ(
        probe.order(), (std::vector<std::string> { "linkPlaying", "linkTempo", "linkBeat", "linkPhase", "linkStep" }));
    EXPECT_EQ(probe.valuesOf("linkPlaying"), std::vector<float> { 0 });
    EXPECT_EQ(probe.valuesOf("linkTempo"), std::vector<float> { 120 });
    ASSERT_EQ(probe.valuesOf("linkBeat").size(), 1u);
    EXPECT_NEAR(probe.valuesOf("linkBeat")[0], 0.0, 1e-6) << "the first tick aligns beat 0 with its time";
    EXPECT_EQ(probe.valuesOf("linkStep"), std::vector<float> { 0 });

    // Afterwards playing and tempo are quiet while nothing changes.
    probe.outputs.clear();
    probe.runBlock(start + second / 100, &session);
    probe.collect();
    EXPECT_EQ(probe.order(), (std::vector<std::string> { "linkBeat", "linkPhase" }));
    EXPECT_NEAR(probe.valuesOf("linkBeat")[0], 0.02, 1e-6) << "120 bpm: 10 ms is 0.02 beat";
}

// Two tempo messages before one tick reach the session as one request, carrying the later tempo.
TEST(AblLink, OnlyTheLatestTempoRequestBeforeATickIsApplied)
{
    FakeTempoSession session;
    LinkProbe probe("");
    probe.runBlock(start, &session);
    probe.collect();
    probe.outputs.clear();

    probe.send("tempo", { 130 });
    probe.send("tempo", { 140 });
    probe.runBlock(start + second / 10, &session);
    probe.collect();
    EXPECT_EQ(session.tempoRequests, 1);
    EXPECT_EQ(session.bpm, 140);
    EXPECT_EQ(probe.valuesOf("linkTempo"), std::vector<float> { 140 });

    // A tempo the session keeps within its range comes back as the session has it.
    probe.outputs.clear();
    probe.send("tempo", { 5000 });
    probe.runBlock(start + 2 * second / 10, &session);
    probe.collect();
    // 5000 comes back as 999, the tempo the fake session keeps.
    EXPECT_EQ(probe.valuesOf("linkTempo"), std::vector<float> { 999 });
}

// A play request the session already matches is still passed on, but only a change of the playing
// state is sent out.
TEST(AblLink, PlayRequestsReportOnlyRealChanges)
{
    FakeTempoSession session;
    session.playing = true;
    LinkProbe probe("");
    probe.runBlock(start, &session);
    probe.collect();
    EXPECT_EQ(probe.valuesOf("linkPlaying"), std::vector<float> { 1 });

    probe.outputs.clear();
    probe.send("play", { 1 });
    probe.runBlock(start + second / 100, &session);
    probe.collect();
    EXPECT_EQ(session.playRequests, 1) << "the request still reaches the session";
    EXPECT_TRUE(probe.valuesOf("linkPlaying").empty()) << "already playing: nothing to report";

    probe.send("play", { 0 });
    probe.runBlock(start + 2 * second / 100, &session);
    probe.collect();
    EXPECT_FALSE(session.playing);
    EXPECT_EQ(probe.valuesOf("linkPlaying"), std::vector<float> { 0 });
}

// The creation arguments are resolution 4, beat 0 and quantum 4. Over ticks 0 to 44 the beat runs
// 0 to 4.4, so steps 0 to 15 fill one quantum, the wrap at beat 4 gives 0 and beat 4.25 gives 1. A
// step is sent only when it changes, while the phase is sent every tick.
TEST(AblLink, ResolutionFourStepsEveryQuarterBeatAndWrapsWithThePhase)
{
    FakeTempoSession session;
    LinkProbe probe("4 0 4");
    // 120 bpm: 50 ms is 0.1 beat, finer than a step of 0.25 beat.
    for (int tick = 0; tick <= 44; ++tick)
        probe.runBlock(start + static_cast<uint64_t>(tick) * second / 20, &session);
    probe.collect();
    std::vector<float> expected;
    for (int step = 0; step < 16; ++step)
        expected.push_back(static_cast<float>(step));
    expected.push_back(0);
    expected.push_back(1);
    EXPECT_EQ(probe.valuesOf("linkStep"), expected);

    const std::vector<float> phases = probe.valuesOf("linkPhase");
    ASSERT_EQ(phases.size(), 45u);
    // Tick 41 is beat 4.1, and 4.1 mod the quantum of 4 is 0.1.
    EXPECT_NEAR(phases[41], 0.1, 1e-4) << "the phase wraps at the quantum";

    // Changing the resolution by message takes effect at the next tick.
    probe.outputs.clear();
    probe.send("resolution", { 1 });
    for (int tick = 45; tick <= 85; ++tick)
        probe.runBlock(start + static_cast<uint64_t>(tick) * second / 20, &session);
    probe.collect();
    // Ticks 45 to 85 cover beats 4.5 to 8.5, and at resolution 1 the step changes at the whole
    // beats 5, 6 and 7, then wraps to 0 at beat 8.
    EXPECT_EQ(probe.valuesOf("linkStep"), (std::vector<float> { 1, 2, 3, 0 }));
}

// One set of creation arguments with the session's peer count, the first beat, quantum and tempo
// it should give, and the console line it should log.
struct CreationCase {
    const char* name;
    const char* arguments;
    std::size_t peers;
    double firstBeat;
    double quantum;
    float tempo;
    const char* message; // expected on the console, or ""
};

// Lets gtest show a failing case by its argument string.
void PrintTo(const CreationCase& c, std::ostream* os) { *os << '"' << c.arguments << '"'; }

class AblLinkCreation : public ::testing::TestWithParam<CreationCase> { };

TEST_P(AblLinkCreation, ArgumentsSetResolutionBeatQuantumAndTempo)
{
    const CreationCase& c = GetParam();
    FakeTempoSession session;
    session.peers = c.peers;
    // The session is set before the probe is created, so the object sees the peers while it reads
    // its arguments; in the TempoWithPeers case its tempo argument is then ignored.
    LinkTickContext::setSession(&session);
    LinkProbe probe(c.arguments);
    LinkTickContext::setSession(nullptr);
    ASSERT_TRUE(probe.isOpen());

    // Run one quantum at 0.1 beat per tick and look at the phase just before it wraps.
    for (int tick = 0; tick < 60; ++tick)
        probe.runBlock(start + static_cast<uint64_t>(tick) * second / 20, &session);
    probe.collect();
    const std::vector<float> beats = probe.valuesOf("linkBeat");
    ASSERT_FALSE(beats.empty());
    EXPECT_NEAR(beats[0], c.firstBeat, 1e-5);
    EXPECT_EQ(probe.valuesOf("linkTempo")[0], c.tempo);
    const std::vector<float> phases = probe.valuesOf("linkPhase");
    const float largest = *std::max_element(phases.begin(), phases.end());
    EXPECT_LT(largest, c.quantum);
    EXPECT_GT(largest, c.quantum - 0.15);
    // An empty expected message means the console is not checked.
    if (*c.message) {
        EXPECT_TRUE(consoleLines.contains(c.message)) << consoleLines.join(" | ").toStdString();
    }
}

// Each case's `name` becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Cases, AblLinkCreation,
    ::testing::Values(CreationCase { "None", "", 0, 0.0, 4, 120, "" },
        CreationCase { "Resolution", "2", 0, 0.0, 4, 120, "" }, CreationCase { "Beat", "1 3", 0, 3.0, 4, 120, "" },
        CreationCase { "Quantum", "1 0 3", 0, 0.0, 3, 120, "" },
        CreationCase { "Tempo", "1 0 4 90", 0, 0.0, 4, 90, "" },
        CreationCase { "TempoWithPeers", "1 0 4 90", 2, 0.0, 4, 120,
            "abl_link~: Ignoring tempo parameter because Link is connected." },
        CreationCase { "TooMany", "1 0 4 90 7", 0, 0.0, 4, 90, "abl_link~: Unexpected number of creation args: 5" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AblLink, ResetRealignsTheBeatAndTakesAQuantum)
{
    FakeTempoSession session;
    LinkProbe probe("");
    probe.runBlock(start, &session);
    probe.runBlock(start + second, &session);
    probe.collect();
    probe.outputs.clear();

    // Reset with 2 and 3 aligns the beat to 2 with a quantum of 3, so the phase is also 2.
    probe.send("reset", { 2, 3 });
    probe.runBlock(start + 2 * second, &session);
    probe.collect();
    ASSERT_EQ(probe.valuesOf("linkBeat").size(), 1u);
    EXPECT_NEAR(probe.valuesOf("linkBeat")[0], 2.0, 1e-6);
    EXPECT_NEAR(probe.valuesOf("linkPhase")[0], 2.0, 1e-6);
    EXPECT_EQ(probe.valuesOf("linkStep"), std::vector<float> { 2 }) << "the aligned beat's step";

    probe.outputs.clear();
    // Three parameters produce a warning, yet the first two still apply: beat 5 with a quantum of
    // 2 gives a phase of 1.
    probe.send("reset", { 5, 2, 9 });
    probe.runBlock(start + 3 * second, &session);
    probe.collect();
    EXPECT_TRUE(consoleLines.contains("abl_link~ reset: Unexpected number of parameters: 3"));
    EXPECT_NEAR(probe.valuesOf("linkBeat")[0], 5.0, 1e-6);
    EXPECT_NEAR(probe.valuesOf("linkPhase")[0], 1.0, 1e-6) << "quantum 2 from the second parameter";

    // Only the console is checked after `connect`, and no tick is run for it.
    probe.send("connect");
    probe.collect();
    EXPECT_TRUE(consoleLines.contains("Warning: The iOS version of abl_link~ does not have a connect method. "
                                      "Please connect using the Link GUI component."));
}

// With no state published, five ticks produce no output at all.
TEST(AblLink, WithoutACapturedStateTheObjectStaysQuiet)
{
    LinkProbe probe("");
    for (int tick = 0; tick < 5; ++tick)
        probe.runBlock(start + static_cast<uint64_t>(tick) * second / 100, nullptr);
    probe.collect();
    EXPECT_TRUE(probe.outputs.empty());
}

} // namespace
