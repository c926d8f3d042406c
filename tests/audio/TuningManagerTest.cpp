/*
 * Tests TuningManager, built over a private settings store with a clock the test controls. On
 * creation the manager sends the reference pitch, temperament key and offsets to the patch, and
 * again when the matching settings change. It filters five-number lists from the tuning receiver
 * into readings, adds up time in tune from the clock, rounds the offset and keeps a history of
 * fixed length. Settings are set before create() because the creation sends and the history length
 * are read from them then. The static note and octave helpers read the shared settings instead.
 */
#include "audio/TuningManager.h"

#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "model/Settings.h"
#include "model/SettingsFixture.h"
#include "model/Temperaments.h"

#include <cmath>
#include <limits>

namespace {

// Kept as a std::string so it can be passed as the source of receiveList and compared against
// listener counts.
const std::string tuningData = patch::tuner::tuningData;

} // namespace

// A manager over a private settings store, with the patch recorded and a clock the test moves.
class TuningManagerTest : public SettingsFixture {
protected:
    // Replaces any earlier manager. The clock lambda reads now on every call, so changing now in
    // readAt moves the manager's time.
    TuningManager& create()
    {
        manager = std::make_unique<TuningManager>(*settings, [this] { return now; });
        return *manager;
    }

    // One reading at the given clock time: [cents, level, note, note, frequency].
    void readAt(int64_t time, float cents, int note = 69, float frequency = 440.0f)
    {
        // The clock is set before the list arrives, so the reading is timed at the given moment.
        // The note is put in both note slots because the manager takes it from element 3, while
        // element 2 is not read.
        now = time;
        manager->receiveList(
            { cents, 80.0f, static_cast<float>(note), static_cast<float>(note), frequency }, tuningData);
    }

    // The receivers of the temperament sends, in order, with their float payload or list size.
    std::vector<std::string> temperamentSends() const
    {
        std::vector<std::string> sends;
        // List messages are written by their size and all others by their first value;
        // QString::number turns 442.0 into "442", so a key of D reads "temperamentKeyFromApp 2".
        for (const auto& message : sender.messages) {
            if (message.kind == RecordingPdSender::Kind::List)
                sends.push_back(message.receiver + " list" + std::to_string(message.values.size()));
            else
                sends.push_back(message.receiver + " " + QString::number(message.values.front()).toStdString());
        }
        return sends;
    }

    // Starts at 1000 so that the creation time differs from the times 0 and up used by most readAt
    // calls.
    int64_t now = 1000;
    std::unique_ptr<TuningManager> manager;
};

TEST_F(TuningManagerTest, CreationSendsTheTemperamentFiveTimesAndPrefillsTheHistory)
{
    settings->referenceA.setValue(442.0f);
    settings->temperamentKey.setValue(MusicalKey::D);
    settings->temperament.setValue(Temperaments(Temperaments::WERCKMEISTER_III).temperament());
    settings->tuningHistoryLength = 50;
    create();

    // The group of reference, key and offsets goes out five times: once for the creation and once
    // per observer, as the next test spells out.
    const std::vector<std::string> once
        = { "referenceAFromApp 442", "temperamentKeyFromApp 2", "temperamentOffsetsFromApp list12" };
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(temperamentSends(), expected);

    // The history is filled in advance with 50 empty readings (note 0, offset 0), and the offset
    // and target note start at 0.
    ASSERT_EQ(manager->tuningHistory.size(), 50u);
    EXPECT_EQ(manager->tuningHistory.front().note, 0);
    EXPECT_EQ(manager->tuningHistory.back().centsOffset, 0.0f);
    EXPECT_EQ(manager->lastOffset.value(), 0.0f);
    EXPECT_EQ(manager->targetMidiNote.value(), 0);
    EXPECT_EQ(PdDispatcher::shared().listenerCount(tuningData), 1);
}

TEST_F(TuningManagerTest, EqualTemperamentSwitchDecidesWhatIsSent)
{
    settings->temperament.setValue(Temperaments(Temperaments::KIRNBERGER_III).temperament());
    settings->temperamentKey.setValue(MusicalKey::F);
    settings->bUseEqualTemperament.setValue(true);
    create();
    // First the equal temperament in A, then one send per observer: temperament and key send
    // the selected one, the switch and the reference pitch follow the switch.
    const auto& messages = sender.to(patch::tuner::temperamentKey);
    ASSERT_EQ(messages.size(), 5u);
    const std::vector<float> keys = { messages[0].values[0], messages[1].values[0], messages[2].values[0],
        messages[3].values[0], messages[4].values[0] };
    // 9 is A, used by the first equal send; 5 is F, the selected key, used by every later send.
    EXPECT_EQ(keys, (std::vector<float> { 9, 5, 5, 5, 5 }));
    const auto offsets = sender.to(patch::tuner::temperamentOffsets);
    ASSERT_EQ(offsets.size(), 5u);
    const std::vector<float> kirnberger = { 0, -10, -7, -6, -14, -2, -10, -3.45f, -8, -10.5f, -4, -12 };
    const std::vector<float> equal(12, 0.0f);
    EXPECT_EQ(offsets[0].values, equal);
    EXPECT_EQ(offsets[1].values, kirnberger);
    EXPECT_EQ(offsets[2].values, equal);
    EXPECT_EQ(offsets[3].values, kirnberger);
    EXPECT_EQ(offsets[4].values, equal);

    // A new key sends the selected temperament even while the switch is on.
    sender.clear();
    // G gives key 7, with the Kirnberger offsets even though the equal-temperament switch is on.
    settings->temperamentKey.setValue(MusicalKey::G);
    EXPECT_EQ(temperamentSends(),
        (std::vector<std::string> {
            "referenceAFromApp 440", "temperamentKeyFromApp 7", "temperamentOffsetsFromApp list12" }));
    EXPECT_EQ(sender.to(patch::tuner::temperamentOffsets).back().values, kirnberger);
    // A new reference pitch follows the switch; the same value again sends nothing.
    sender.clear();
    // The value is set twice, but only one group is sent, and it carries the equal offsets because
    // the switch is on.
    settings->referenceA.setValue(438.0f);
    settings->referenceA.setValue(438.0f);
    ASSERT_EQ(sender.to(patch::tuner::temperamentOffsets).size(), 1u);
    EXPECT_EQ(sender.to(patch::tuner::temperamentOffsets).back().values, equal);
}

TEST_F(TuningManagerTest, SendTemperamentKeysAndOffsets)
{
    create();
    struct Case {
        const char* name;
        Temperament temperament;
        MusicalKey key;
        std::vector<std::string> sends;
    };
    const Temperament perfect = Temperaments(Temperaments::PERFECT).temperament();
    // The built-in perfect fifths go out in C (0) whatever key is asked; a custom copy keeps E
    // (4); an empty offset list goes out as twelve zeros; a custom list of three goes out as
    // three.
    const Case cases[] = {
        { "built-in perfect fifths always in C", perfect, MusicalKey::E,
            { "referenceAFromApp 440", "temperamentKeyFromApp 0", "temperamentOffsetsFromApp list12" } },
        { "a custom copy of it keeps its key", Temperament(perfect.name(), perfect.filename(), true, perfect.offsets()),
            MusicalKey::E, { "referenceAFromApp 440", "temperamentKeyFromApp 4", "temperamentOffsetsFromApp list12" } },
        { "no offsets, twelve zeros", Temperament("Empty", "Empty", true, {}), MusicalKey::B,
            { "referenceAFromApp 440", "temperamentKeyFromApp 11", "temperamentOffsetsFromApp list12" } },
        { "a short custom list goes as it is", Temperament("Short", "Short", true, { 1, 2, 3 }), MusicalKey::C,
            { "referenceAFromApp 440", "temperamentKeyFromApp 0", "temperamentOffsetsFromApp list3" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sender.clear();
        manager->sendTemperament(c.temperament, c.key, 440.0f);
        EXPECT_EQ(temperamentSends(), c.sends);
    }
}

TEST_F(TuningManagerTest, IncomingListsAreFiltered)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> list;
        std::string source;
        bool audioIn;
        double frequency; // currentFreq afterwards (starts at 0)
        bool reading; // a reading was taken
    };
    // The frequency is kept before the cents, level and note are checked: infinite cents, an
    // unknown level or a bad note leave 440 but take no reading. A NaN frequency is not kept (it
    // stays 0), yet the reading is still taken.
    const Case cases[] = {
        { "a good reading", { 1.5f, 80, 60, 69, 440 }, tuningData, true, 440.0, true },
        { "input switched off", { 1.5f, 80, 60, 69, 440 }, tuningData, false, 0.0, false },
        { "another source", { 1.5f, 80, 60, 69, 440 }, "otherFromPd", true, 0.0, false },
        { "four numbers", { 1.5f, 80, 69, 440 }, tuningData, true, 0.0, false },
        { "six numbers", { 1.5f, 80, 60, 69, 440, 1 }, tuningData, true, 0.0, false },
        { "infinite cents keep the frequency", { inf, 80, 60, 69, 440 }, tuningData, true, 440.0, false },
        { "unknown level keeps the frequency", { 1.5f, nan, 60, 69, 440 }, tuningData, true, 440.0, false },
        { "note 0 keeps the frequency", { 1.5f, 80, 60, 0, 440 }, tuningData, true, 440.0, false },
        { "negative note", { 1.5f, 80, 60, -3, 440 }, tuningData, true, 440.0, false },
        { "a note no integer holds", { 1.5f, 80, 60, 1e20f, 440 }, tuningData, true, 440.0, false },
        { "no frequency, still a reading", { 1.5f, 80, 60, 69, nan }, tuningData, true, 0.0, true },
        { "element 2 is not read", { 1.5f, 80, nan, 69, 440 }, tuningData, true, 440.0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, made after bAudioIn is set, so every case starts with a
        // frequency of 0 and an empty history.
        manager.reset();
        settings->bAudioIn.setValue(c.audioIn);
        create();
        manager->receiveList(c.list, c.source);
        EXPECT_EQ(manager->currentFreq.value(), c.frequency);
        EXPECT_EQ(manager->targetMidiNote.value(), c.reading ? 69 : 0);
        EXPECT_EQ(manager->tuningHistory.back().note, c.reading ? 69 : 0);
        EXPECT_EQ(manager->lastOffset.value(), c.reading ? 1.5f : 0.0f);
    }
}

TEST_F(TuningManagerTest, ReadingsArriveThroughTheDispatcher)
{
    create();
    PdDispatcher::shared().deliverList(tuningData.c_str(),
        { PdAtom { false, 2.0f, {} }, PdAtom { false, 70.0f, {} }, PdAtom { false, 64.0f, {} },
            PdAtom { false, 64.0f, {} }, PdAtom { false, 329.6f, {} } });
    EXPECT_EQ(manager->targetMidiNote.value(), 64);
    EXPECT_FLOAT_EQ(static_cast<float>(manager->currentFreq.value()), 329.6f);
    // Destroying the manager must remove its listener, or the dispatcher would keep calling into
    // freed memory.
    manager.reset();
    EXPECT_EQ(PdDispatcher::shared().listenerCount(tuningData), 0);
}

TEST_F(TuningManagerTest, TimeInTuneCountsGapsUpTo150Ms)
{
    create();
    // 51 readings 20 ms apart give 50 gaps of 20 ms, so 1000 ms in tune.
    for (int64_t t = 0; t <= 1000; t += 20)
        readAt(t, 1.0f);
    EXPECT_EQ(manager->timeInTune, 1000);

    readAt(1150, 1.0f); // a gap of 150 ms counts
    EXPECT_EQ(manager->timeInTune, 1150);
    readAt(1301, 1.0f); // 151 ms does not, but keeps the total
    EXPECT_EQ(manager->timeInTune, 1150);
    readAt(1321, 1.0f);
    EXPECT_EQ(manager->timeInTune, 1170);

    // A reading out of tune sets the total back to 0; a new note does too, even when it is in
    // tune, and keeps the old note as the previous one.
    readAt(1341, 9.0f); // out of tune
    EXPECT_EQ(manager->timeInTune, 0);
    readAt(1361, 1.0f);
    EXPECT_EQ(manager->timeInTune, 20);
    readAt(1381, 0.0f, 70); // a new note, in tune
    EXPECT_EQ(manager->timeInTune, 0);
    EXPECT_EQ(manager->previousMidiNote, 69);
    EXPECT_EQ(manager->targetMidiNote.value(), 70);
}

TEST_F(TuningManagerTest, ToleranceWidensByVibratoOnlyAtWidthTwo)
{
    struct Case {
        int tuningWidth;
        float vibratoWidth;
        float cents;
        bool inTune;
    };
    // With a tolerance of 6, readings within ±6 cents count, ends included. Only at width 2 is the
    // vibrato width added: 2 + 5 gives ±7, so 7.0 counts and -7.01 does not; at width 3 a reading
    // of 3.5 is outside.
    const Case cases[] = {
        { 6, 0, 6.0f, true },
        { 6, 0, 6.01f, false },
        { 6, 0, -6.0f, true },
        { 2, 5, 7.0f, true },
        { 2, 5, -7.01f, false },
        { 2, 5, 2.5f, true },
        { 3, 5, 3.5f, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tuningWidth << " " << c.vibratoWidth << " " << c.cents);
        manager.reset();
        settings->tuningWidth.setValue(c.tuningWidth);
        settings->vibratoWidth.setValue(c.vibratoWidth);
        create();
        // Two readings at 0 cents before the tested one, so a reading in tune yields 200 ms and
        // one out of tune yields 0.
        readAt(0, 0.0f);
        readAt(100, 0.0f);
        readAt(200, c.cents);
        EXPECT_EQ(manager->timeInTune, c.inTune ? 200 : 0);
    }
}

TEST_F(TuningManagerTest, OffsetIsRoundedToATenthAndEmittedEveryReading)
{
    create();
    std::vector<float> emitted;
    Disposable subscription = manager->lastOffset.subscribe([&](float value) { emitted.push_back(value); });
    for (const float cents : { 3.25f, -3.25f, 0.04f, 0.04f, -0.06f })
        readAt(0, cents);
    // The first 0.0 is the value on subscribing; each reading then emits, even when the value
    // repeats. Halves round away from zero: 3.25 becomes 3.3 and -3.25 becomes -3.3, while -0.06
    // becomes -0.1.
    EXPECT_EQ(emitted, (std::vector<float> { 0.0f, 3.3f, -3.3f, 0.0f, 0.0f, -0.1f }));
    EXPECT_EQ(manager->tuningHistory.back().centsOffset, -0.1f);
    subscription.dispose();
}

TEST_F(TuningManagerTest, HistoryKeepsItsLengthAndResetStartsAgain)
{
    settings->tuningHistoryLength = 40;
    create();
    for (int i = 0; i < 45; ++i)
        readAt(20 * i, static_cast<float>(i) / 10.0f, 60 + i % 3);
    // Of 45 readings the oldest 5 were dropped: the front is i = 5 (0.5 cents) and the back is i =
    // 44 (4.4 cents, note 60 + 44 % 3 = 62).
    ASSERT_EQ(manager->tuningHistory.size(), 40u);
    EXPECT_FLOAT_EQ(manager->tuningHistory.back().centsOffset, 4.4f);
    EXPECT_EQ(manager->tuningHistory.back().note, 62);
    EXPECT_FLOAT_EQ(manager->tuningHistory.front().centsOffset, 0.5f);

    settings->tuningHistoryLength = 60;
    sender.clear();
    // Reset reads the current length setting (now 60), sends resetHistory, and sets the time in
    // tune and the offset back to zero.
    manager->resetHistory();
    EXPECT_EQ(sender.receivers(), std::vector<std::string> { patch::tuner::resetHistory });
    ASSERT_EQ(manager->tuningHistory.size(), 60u);
    EXPECT_EQ(manager->tuningHistory.back().note, 0);
    EXPECT_EQ(manager->timeInTune, 0);
    EXPECT_EQ(manager->lastOffset.value(), 0.0f);
}

// A hand-edited settings file asks for a billion readings: the tuner is made with the
// longest history the setting allows, and so is every reset after.
TEST_F(TuningManagerTest, AStoredHistoryOfABillionAllocatesTheLongestAllowed)
{
    // The raw value is written before relaunch so that loading reads it; the setting is limited to
    // the maximum, and the capacity check shows the history does not reserve beyond it.
    defaults->setReal(SettingsKey::tuningHistoryLength, 1e9);
    relaunch().load();
    EXPECT_EQ(settings->tuningHistoryLength, Settings::maximumTuningHistoryLength);
    create();
    EXPECT_EQ(manager->tuningHistory.size(), size_t(Settings::maximumTuningHistoryLength));
    EXPECT_LE(manager->tuningHistory.capacity(), size_t(Settings::maximumTuningHistoryLength));
    manager->resetHistory();
    EXPECT_EQ(manager->tuningHistory.size(), size_t(Settings::maximumTuningHistoryLength));
}

TEST(TuningManagerNames, OctaveAndNoteOfAMidiNote)
{
    // Every case fits midi / 12 − 1, with results below 0 held at 0: 60 gives 5 − 1 = 4, and 0 to
    // 23 give 0.
    const std::pair<int, int> octaves[]
        = { { 0, 0 }, { 11, 0 }, { 12, 0 }, { 23, 0 }, { 24, 1 }, { 60, 4 }, { 119, 8 }, { 120, 9 }, { 131, 9 } };
    for (const auto& [midi, octave] : octaves)
        EXPECT_EQ(TuningManager::octave(midi), octave) << midi;

    Settings& shared = Settings::shared();
    // The note names follow the shared notation setting, so it is saved and put back at the end;
    // EXPECT failures do not return early, so the restore still runs.
    const Notation saved = shared.tuningNotation.value();
    shared.tuningNotation.setValue(Notation::English);
    EXPECT_EQ(TuningManager::note(69), (Note { "A", "A" }));
    EXPECT_EQ(TuningManager::note(61).name, "C♯");
    shared.tuningNotation.setValue(Notation::French_Sharp);
    EXPECT_EQ(TuningManager::note(72).name, "Ut");
    EXPECT_EQ(TuningManager::note(0).name, "Ut");
    shared.tuningNotation.setValue(saved);
}
