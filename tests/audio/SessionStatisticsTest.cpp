#include "audio/SessionStatistics.h"

#include <QByteArray>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace {

using NoteEvent = SessionStatistics::NoteEvent;

const QDateTime readingsOrigin = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

// An event from (seconds after the event's start, cents) pairs.
NoteEvent event(std::initializer_list<std::pair<double, float>> readings, double startsAt = 0)
{
    NoteEvent result;
    for (const auto& [seconds, cents] : readings) {
        TuningHistory reading;
        reading.centsOffset = cents;
        reading.date = readingsOrigin.addMSecs(std::llround((startsAt + seconds) * 1000));
        result.push_back(reading);
    }
    return result;
}

TEST(SessionStatistics, ToleranceWidensOnlyAtTuningWidthTwo)
{
    EXPECT_FLOAT_EQ(SessionStatistics::inTuneTolerance(2, 3.0f), 5.0f);
    EXPECT_FLOAT_EQ(SessionStatistics::inTuneTolerance(6, 3.0f), 6.0f);
    EXPECT_FLOAT_EQ(SessionStatistics::inTuneTolerance(2, 0.0f), 2.0f);
}

struct NoteCase {
    const char* name;
    std::vector<NoteEvent> events;
    float tolerance;
    NoteHistory expected;
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class NoteStatisticsTest : public ::testing::TestWithParam<NoteCase> { };

TEST_P(NoteStatisticsTest, Computes)
{
    const NoteCase& c = GetParam();
    const NoteHistory got = SessionStatistics::noteStatistics(69, c.events, c.tolerance);
    EXPECT_EQ(got.note, 69);
    EXPECT_NEAR(got.averageDeviation, c.expected.averageDeviation, 1e-5);
    EXPECT_NEAR(got.averageTimeUntilInTune, c.expected.averageTimeUntilInTune, 1e-9);
    EXPECT_NEAR(got.percentInTune, c.expected.percentInTune, 1e-9);
    EXPECT_NEAR(got.averageAttackDeviation, c.expected.averageAttackDeviation, 1e-5);
    EXPECT_NEAR(got.averageSustainDeviation, c.expected.averageSustainDeviation, 1e-5);
    EXPECT_NEAR(got.averageReleaseDeviation, c.expected.averageReleaseDeviation, 1e-5);
    EXPECT_EQ(got.playCount, c.expected.playCount);
}

NoteHistory expect(
    float deviation, double timeUntil, double percent, double attack, double sustain, double release, qint64 playCount)
{
    NoteHistory h;
    h.averageDeviation = deviation;
    h.averageTimeUntilInTune = timeUntil;
    h.percentInTune = percent;
    h.averageAttackDeviation = attack;
    h.averageSustainDeviation = sustain;
    h.averageReleaseDeviation = release;
    h.playCount = playCount;
    return h;
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteStatisticsTest,
    ::testing::Values(
        // Window 0.0125 s: first reading is attack, last is release, no sustain (stored as 0).
        NoteCase { "TwoReadingsNoSustain", { event({ { 0.0, 3 }, { 0.1, 3 } }) }, 6, expect(3, 0, 100, 3, 0, 3, 1) },
        // 2 s event: the window is capped at 0.125 s.
        NoteCase { "LongEventCapsWindow",
            { event({ { 0.0, 1 }, { 0.12, 2 }, { 0.13, 10 }, { 1.87, 20 }, { 1.9, 30 }, { 2.0, 40 } }) }, 50,
            expect(103.0f / 6, 0, 100, 1.5, 15, 35, 1) },
        // 0.4 s event: window 0.05 s.
        NoteCase { "ShortEventWindowIsAnEighth",
            { event({ { 0.0, 1 }, { 0.04, 2 }, { 0.06, 10 }, { 0.34, 20 }, { 0.36, 30 }, { 0.4, 40 } }) }, 50,
            expect(103.0f / 6, 0, 100, 1.5, 15, 35, 1) },
        // Exactly tol off reaches tune (time 0.05) but is not in tune for the percentage.
        NoteCase { "ToleranceBoundary", { event({ { 0.0, 10 }, { 0.05, -6 }, { 0.1, 6 } }) }, 6,
            expect(10.0f / 3, 0.05, 0, 10, -6, 6, 1) },
        NoteCase { "NeverInTune", { event({ { 0.0, 20 }, { 0.2, -30 } }) }, 6, expect(-5, -1, 0, 20, 0, -30, 1) },
        NoteCase { "SharpAndFlatCancel", { event({ { 0.0, 10 }, { 0.1, -10 } }) }, 6, expect(0, -1, 0, 10, 0, -10, 1) },
        // One event without a sustain reading does not wipe out the other's sustain of 4.
        NoteCase { "ShortEventKeepsTheOthersSustain",
            { event({ { 0.0, 0 }, { 0.5, 4 }, { 1.0, 0 } }), event({ { 0.0, 2 }, { 0.1, 2 } }, 2.0) }, 6,
            expect(8.0f / 5, 0, 100, 1, 4, 1, 2) },
        // Times until in tune average over the events that came in tune: (0.1 + 0.3) / 2.
        NoteCase { "TimeUntilInTuneAveragesOverEvents",
            { event({ { 0.0, 30 }, { 0.1, 1 }, { 0.2, 1 } }),
                event({ { 0.0, 30 }, { 0.1, 30 }, { 0.3, 1 }, { 0.4, 1 } }, 1.0),
                event({ { 0.0, 30 }, { 0.2, 30 } }, 2.0) },
            6, expect(154.0f / 9, 0.2, 4.0 / 9 * 100, 30, 8.25, 32.0 / 3, 3) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionStatistics, ScoreIsTheShareOfAllReadingsInTune)
{
    SessionStatistics::NoteEvents notes;
    // Note 60: 3 of 4 in tune; note 62: none of 6.
    notes[60] = { event({ { 0.0, 1 }, { 0.1, 2 }, { 0.2, -3 }, { 0.3, 9 } }) };
    notes[62] = { event({ { 0.0, 10 }, { 0.1, 11 }, { 0.2, 12 }, { 0.3, 13 }, { 0.4, 14 }, { 0.5, 15 } }, 1.0) };
    const SessionData data = SessionStatistics::sessionData(notes, 6, "ID");
    EXPECT_EQ(data.id, "ID");
    ASSERT_EQ(data.noteHistory.size(), 2u);
    EXPECT_EQ(data.noteHistory[0].note, 60);
    EXPECT_DOUBLE_EQ(data.noteHistory[0].percentInTune, 75);
    EXPECT_DOUBLE_EQ(data.noteHistory[1].percentInTune, 0);
    EXPECT_NEAR(data.percentInTune, 30, 1e-4); // not 37.5, the mean of the notes
    EXPECT_NEAR(data.averageDeviation, (9.0 + 75.0) / 10, 1e-5);
    // Only note 60 came in tune (at once): note 62's -1 does not pull the mean down.
    EXPECT_DOUBLE_EQ(data.averageTimeUntilInTune, 0);
    EXPECT_DOUBLE_EQ(data.noteHistory[1].averageTimeUntilInTune, -1);
    EXPECT_FALSE(data.hasAnimated);
}

TEST(SessionStatistics, SessionNeverInTuneHasMinusOne)
{
    SessionStatistics::NoteEvents notes;
    notes[60] = { event({ { 0.0, 20 }, { 0.1, 20 } }) };
    notes[61] = { event({ { 0.0, -20 }, { 0.1, -20 } }, 1.0) };
    const SessionData data = SessionStatistics::sessionData(notes, 6, "ID");
    EXPECT_DOUBLE_EQ(data.averageTimeUntilInTune, -1);
    EXPECT_DOUBLE_EQ(data.percentInTune, 0);
    EXPECT_FLOAT_EQ(data.averageDeviation, 0);
}

TEST(SessionStatistics, SessionTimeUntilInTuneAveragesTheNotesThatCameInTune)
{
    SessionStatistics::NoteEvents notes;
    notes[60] = { event({ { 0.0, 20 }, { 0.2, 1 } }) };
    notes[61] = { event({ { 0.0, 20 }, { 0.4, 1 } }, 1.0) };
    notes[62] = { event({ { 0.0, 20 }, { 0.4, 20 } }, 2.0) };
    const SessionData data = SessionStatistics::sessionData(notes, 6, "ID");
    EXPECT_NEAR(data.averageTimeUntilInTune, 0.3, 1e-9);
}

// ---------------------------------------------------------------------------
// Dates in local time across a change of the clocks

// A zone with summer time, given by its rules so no zone file is needed: Central European
// Time, which springs forward at 01:00 UTC on the last Sunday of March and falls back at
// 01:00 UTC on the last Sunday of October.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const char* rules)
        : saved_(qgetenv("TZ"))
        , wasSet_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", rules);
        tzset();
    }
    ~LocalTimeZone()
    {
        if (wasSet_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalTimeZone(const LocalTimeZone&) = delete;
    LocalTimeZone& operator=(const LocalTimeZone&) = delete;

private:
    QByteArray saved_;
    bool wasSet_;
};

const char* const centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
const qint64 springForward = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 fallBack = QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();

// One note's readings, each `seconds` after `startMs`, dated in the given time spec.
NoteEvent eventAt(qint64 startMs, Qt::TimeSpec spec, std::initializer_list<std::pair<double, float>> readings)
{
    NoteEvent result;
    for (const auto& [seconds, cents] : readings) {
        TuningHistory reading;
        reading.centsOffset = cents;
        reading.date = QDateTime::fromMSecsSinceEpoch(startMs + std::llround(seconds * 1000), spec);
        result.push_back(reading);
    }
    return result;
}

// A 2 s note (phase window 0.125 s) whose figures all hang on the time between readings:
// in tune from 0.12 s, attack {30, 2}, sustain {10, 20}, release {30, 40}.
const std::initializer_list<std::pair<double, float>> timedNote
    = { { 0.0, 30 }, { 0.12, 2 }, { 0.13, 10 }, { 1.87, 20 }, { 1.9, 30 }, { 2.0, 40 } };

struct ClockChangeCase {
    const char* name;
    qint64 startMs;
    Qt::TimeSpec firstSpec; // the first reading's; the others are local
};

void PrintTo(const ClockChangeCase& c, std::ostream* os) { *os << c.name; }

class SessionStatisticsLocalTimeTest : public ::testing::TestWithParam<ClockChangeCase> { };

// Local dates are scored by the time that passed between them, whatever the wall clock did
// meanwhile: the same figures as the same readings dated in UTC.
TEST_P(SessionStatisticsLocalTimeTest, ScoresElapsedTimeNotTheWallClock)
{
    const ClockChangeCase& c = GetParam();
    const LocalTimeZone zone(centralEurope);
    NoteEvent local = eventAt(c.startMs, Qt::LocalTime, timedNote);
    local.front().date = QDateTime::fromMSecsSinceEpoch(c.startMs, c.firstSpec);
    // A second event of the note an hour and a half later: the two are scored apart.
    const NoteEvent later = eventAt(c.startMs + 5'400'000, Qt::LocalTime, timedNote);

    const NoteHistory got = SessionStatistics::noteStatistics(69, { local, later }, 11);
    EXPECT_NEAR(got.averageTimeUntilInTune, 0.12, 1e-9);
    EXPECT_NEAR(got.percentInTune, 100.0 * 4 / 12, 1e-9);
    EXPECT_NEAR(got.averageAttackDeviation, 16, 1e-5);
    EXPECT_NEAR(got.averageSustainDeviation, 15, 1e-5);
    EXPECT_NEAR(got.averageReleaseDeviation, 35, 1e-5);
    EXPECT_NEAR(got.averageDeviation, 22, 1e-5);
    EXPECT_EQ(got.playCount, 2);

    SessionStatistics::NoteEvents notes;
    notes[69] = { local, later };
    const SessionData data = SessionStatistics::sessionData(notes, 11, "ID");
    EXPECT_NEAR(data.averageTimeUntilInTune, 0.12, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(ClockChanges, SessionStatisticsLocalTimeTest,
    ::testing::Values(ClockChangeCase { "AnOrdinaryDay", springForward - 86'400'000, Qt::LocalTime },
        // 01:59:59.9 CET to 03:00:01.9 CEST: the wall clock jumps an hour within the note.
        ClockChangeCase { "AcrossSpringingForward", springForward - 100, Qt::LocalTime },
        // 02:59:59 CEST to 02:00:01 CET: the wall clock goes back an hour within the note.
        ClockChangeCase { "AcrossFallingBack", fallBack - 1000, Qt::LocalTime },
        // Within the hour that comes twice, the first time and the second.
        ClockChangeCase { "InTheRepeatedHourFirstTime", fallBack - 1'800'000, Qt::LocalTime },
        ClockChangeCase { "InTheRepeatedHourSecondTime", fallBack + 1'800'000, Qt::LocalTime },
        // A note whose first reading was dated in UTC and the rest locally.
        ClockChangeCase { "FirstReadingInUtc", springForward - 100, Qt::UTC }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
