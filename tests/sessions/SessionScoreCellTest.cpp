// The score card: its praise, its sentence, the tendency words, and the entrance that
// plays once per session.
#include "sessions/SessionScoreCell.h"

#include "SessionsFixture.h"
#include "platform/ErrorReporter.h"
#include "sessions/PraiseMessage.h"
#include "ui/CircleGradientProgressView.h"
#include "ui/ViewAlpha.h"

#include <QLabel>
#include <QPushButton>
#include <SQLiteCpp/SQLiteCpp.h>
#include <chrono>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Score is the truncated percent: 89.9 counts as 89, and 100.5 as 100, which is "Perfect!". Bands:
// 90 to 99 "Impressive!", 80 to 89 "Well done.", 70 to 79 "Not bad!". Anything else, including 101
// and negatives, gets "Keep practicing.".
TEST(PraiseMessageTest, ChoosesTheTextByScore)
{
    struct Case {
        double percentInTune;
        const char* text;
    };
    const Case cases[] = {
        { 100, "Perfect!" },
        { 99.99, "Impressive!" },
        { 90, "Impressive!" },
        { 89.9, "Well done." },
        { 80, "Well done." },
        { 79, "Not bad!" },
        { 70, "Not bad!" },
        { 69.99, "Keep practicing." },
        { 100.5, "Perfect!" },
        { 101, "Keep practicing." },
        { 0, "Keep practicing." },
        { -5, "Keep practicing." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(praiseMessage(SessionScoreCell::score(c.percentInTune)), QLatin1String(c.text)) << c.percentInTune;
}

// score truncates toward zero. NaN, infinity and values too large to convert, such as plus or
// minus 1e19, all read as 0. 1e9 still fits and passes through.
TEST(SessionScoreCellScoreTest, TruncatesAndTakesUnreadableValuesAsZero)
{
    EXPECT_EQ(SessionScoreCell::score(87.9), 87);
    EXPECT_EQ(SessionScoreCell::score(-0.5), 0);
    EXPECT_EQ(SessionScoreCell::score(1e9), 1'000'000'000);
    EXPECT_EQ(SessionScoreCell::score(std::nan("")), 0);
    EXPECT_EQ(SessionScoreCell::score(INFINITY), 0);
    EXPECT_EQ(SessionScoreCell::score(1e19), 0);
    EXPECT_EQ(SessionScoreCell::score(-1e19), 0);
}

// Only the three envelope deviations vary. Note 69 is fixed.
NoteHistory envelope(double attack, double sustain, double release)
{
    NoteHistory note;
    note.note = 69;
    note.averageAttackDeviation = attack;
    note.averageSustainDeviation = sustain;
    note.averageReleaseDeviation = release;
    return note;
}

SessionData statistics(double percent, float deviation, double timeUntilInTune, std::vector<NoteHistory> notes)
{
    SessionData data;
    data.percentInTune = percent;
    data.averageDeviation = deviation;
    data.averageTimeUntilInTune = timeUntilInTune;
    data.noteHistory = std::move(notes);
    return data;
}

// card sets the scheduler and store before configure, so any entrance steps and the stored
// hasAnimated flag go through the test's clock and database. 375 by 380 is the size the
// contentOffset checks rely on.
class SessionScoreCellTest : public SessionsFixture {
protected:
    // A card over a stored session, sized as the session screen shows it.
    std::unique_ptr<SessionScoreCell> card(const SessionRef& session)
    {
        auto cell = std::make_unique<SessionScoreCell>();
        cell->setScheduler(scheduler_);
        cell->setSessionStore(*store_);
        cell->resize(375, 380);
        cell->session = session;
        cell->configure();
        return cell;
    }

    // Each call stores a fresh session with ids s1, s2 and so on, so earlier calls and their
    // hasAnimated flags cannot affect the next sentence.
    QString sentence(double duration, SessionData data)
    {
        const SessionRef session = addSession(QStringLiteral("s%1").arg(++count_), duration, std::move(data));
        return card(session)->summaryText();
    }

    // This reads the flag from the database, not through the cell's reference, so it shows what
    // was actually written.
    bool storedHasAnimated(const QString& id) const
    {
        return database_->object<Session>(id).value().data.value().hasAnimated;
    }

    int count_ = 0;
};

// 125 s reads "2 minutes, 5 seconds", and 87.3 prints as 87%. The tendency uses averages over the
// notes: attack (-10 + -8)/2 = -9 is flat, sustain -0.5 is in tune, and release 10.5 is sharp. The
// single percent sign shows no format placeholder leaks into the text.
TEST_F(SessionScoreCellTest, SummaryReadsAsTheExample)
{
    // Attack flat and release sharp over two notes; sustain within 6 cents.
    const QString text = sentence(125, statistics(87.3, 3.4f, 0.6, { envelope(-10, 1, 12), envelope(-8, -2, 9) }));
    EXPECT_EQ(text,
        "You played for 2 minutes, 5 seconds and were in tune 87% of the time. On average you played 3.4 "
        "cents sharp and took 0.6 seconds to center the pitch. You tended to attack notes flat and release notes "
        "sharp.");
    EXPECT_EQ(text.count('%'), 1);
}

// The centring clause appears only when the time rounds to at least 0.1. 0.04 rounds to 0.0 and
// drops it, while 0.05 gives 0.1. Negative and NaN times drop it too.
TEST_F(SessionScoreCellTest, CentringClauseOnlyForATimeThatRoundsAboveZero)
{
    struct Case {
        double time;
        const char* ending;
    };
    const Case cases[] = {
        { 0.04, "cents flat." },
        { 0.05, "cents flat and took 0.1 seconds to center the pitch." },
        { -1, "cents flat." },
        { std::nan(""), "cents flat." },
        { 12.34, "cents flat and took 12.3 seconds to center the pitch." },
    };
    for (const Case& c : cases) {
        const QString text = sentence(60, statistics(50, -1, c.time, { envelope(0, 0, 0) }));
        EXPECT_TRUE(text.endsWith(QLatin1String(c.ending))) << c.time << " " << text.toStdString();
    }
}

// The sentence prints the size to one decimal. Exactly zero counts as flat here, and 0.04 reads
// "0.0 cents sharp".
TEST_F(SessionScoreCellTest, DeviationPrintsItsSizeAndZeroIsFlat)
{
    EXPECT_TRUE(sentence(60, statistics(50, 0, 0, { envelope(0, 0, 0) })).contains("played 0.0 cents flat."));
    EXPECT_TRUE(sentence(60, statistics(50, -2.26f, 0, { envelope(0, 0, 0) })).contains("played 2.3 cents flat."));
    EXPECT_TRUE(sentence(60, statistics(50, 0.04f, 0, { envelope(0, 0, 0) })).contains("played 0.0 cents sharp."));
}

// Parts are joined with commas and a final "and". 5.99 stays in tune while 6 is sharp under the
// fixture's default tolerance. A NaN attack reads flat.
TEST_F(SessionScoreCellTest, TendencyTextJoinsItsParts)
{
    struct Case {
        NoteHistory note;
        const char* ending; // after "cents flat."
    };
    const Case cases[] = {
        { envelope(1, -2, 5.99), "" },
        { envelope(0, 0, 6), " You tended to release notes sharp." },
        { envelope(-7, 0, 9), " You tended to attack notes flat and release notes sharp." },
        { envelope(7, -6, -20), " You tended to attack notes sharp, sustain notes flat and release notes flat." },
        { envelope(std::nan(""), 0, 0), " You tended to attack notes flat." },
    };
    for (const Case& c : cases) {
        const QString text = sentence(60, statistics(50, -1, 0, { c.note }));
        EXPECT_TRUE(text.endsWith(QStringLiteral("cents flat.") + QLatin1String(c.ending))) << text.toStdString();
    }
    // No entries: nothing to tend to, rather than "flat" three times.
    EXPECT_TRUE(sentence(60, statistics(50, -1, 0, {})).endsWith("cents flat."));
}

// A value is in tune only when strictly inside the tolerance, so 6.0 at width 6 is sharp. Width 2
// with vibrato 4 widens the tolerance to 6, while width 3 does not widen (3.5 is sharp). With
// check false, only the sign counts, and 0 and NaN read flat.
TEST_F(SessionScoreCellTest, ToleranceIsStrictAndWidensWithVibratoAtWidthTwo)
{
    struct Case {
        int tuningWidth;
        float vibratoWidth;
        bool check;
        double value;
        const char* word;
    };
    const Case cases[] = {
        { 6, 4, true, -6.0, "flat" },
        { 6, 4, true, -5.99, "in tune" },
        { 6, 4, true, 6.0, "sharp" },
        { 6, 4, true, 0, "in tune" },
        { 2, 4, true, 5.99, "in tune" },
        { 2, 4, true, 6.0, "sharp" },
        { 2, 4, true, -6.0, "flat" },
        { 3, 4, true, 3.5, "sharp" },
        { 6, 0, true, std::nan(""), "flat" },
        { 6, 0, false, 0, "flat" },
        { 6, 0, false, 0.5, "sharp" },
        { 6, 0, false, -0.5, "flat" },
    };
    for (const Case& c : cases) {
        setTolerance(c.tuningWidth, c.vibratoWidth);
        EXPECT_EQ(SessionScoreCell::tendencyWord(c.check, c.value), QLatin1String(c.word))
            << c.tuningWidth << " " << c.vibratoWidth << " " << c.check << " " << c.value;
    }
}

// The ring takes the percent as a fraction, 87.3 becoming 0.873. The card keeps showing the first
// session when the next has no statistics, has been removed, or is cleared, and animateScore then
// schedules nothing.
TEST_F(SessionScoreCellTest, ConfigureFillsTheCardAndSkipsWhatItCannotShow)
{
    const SessionRef session = addSession("a", 125, statistics(87.3, 3.4f, 0.6, { envelope(0, 0, 0) }));
    auto cell = card(session);
    EXPECT_EQ(cell->messageLabel->text(), "Well done.");
    EXPECT_TRUE(cell->descriptionLabel->text().startsWith("You played for 2 minutes, 5 seconds"));
    EXPECT_DOUBLE_EQ(cell->percentCircleView->percent(), 0.873);

    // Without statistics, deleted, or empty: the card keeps what it shows.
    Session plain;
    plain.id = "plain";
    plain.setFilename(QStringLiteral("plain.m4a"));
    const SessionRef withoutData = store_->add(plain);
    ASSERT_TRUE(withoutData);
    cell->session = withoutData;
    cell->configure();
    cell->animateScore();
    EXPECT_EQ(cell->messageLabel->text(), "Well done.");
    EXPECT_EQ(scheduler_.pendingCount(), 0);

    const SessionRef doomed = addSession("doomed", 10, statistics(100, 0, 0, { envelope(0, 0, 0) }));
    ASSERT_TRUE(store_->remove({ doomed }));
    cell->session = doomed;
    cell->configure();
    EXPECT_EQ(cell->messageLabel->text(), "Well done.");
    cell->session.reset();
    cell->configure();
    EXPECT_EQ(cell->messageLabel->text(), "Well done.");
}

// Advances the clock in small steps, noting the label after each.
QStringList runCounting(VirtualScheduler& scheduler, QLabel* label, std::chrono::milliseconds total,
    std::chrono::microseconds* lastChange = nullptr)
{
    QStringList texts;
    // The clock moves in 0.5 ms steps, so lastChange is the end of the step in which the label
    // changed, accurate to half a millisecond.
    for (auto t = 0us; t < total; t += 500us) {
        scheduler.advance(500us);
        if (texts.isEmpty() || texts.back() != label->text()) {
            texts << label->text();
            if (lastChange)
                *lastChange = t + 500us;
        }
    }
    return texts;
}

// The card is lowered so the ring is centred in the 380-high cell: 190 minus half the ring's
// height. The share button starts at scale 0.01 and alpha 0.
TEST_F(SessionScoreCellTest, EntranceCountsUpThenStoresThatItRan)
{
    const SessionRef session = addSession("a", 125, statistics(87.3, 3.4f, 0.6, { envelope(0, 0, 0) }));
    auto cell = card(session);
    cell->scoreLabel->setText(QString());
    cell->animateScore();

    // Stored at once, and the live object the cell holds already says so.
    EXPECT_TRUE(storedHasAnimated("a"));
    EXPECT_TRUE(session->data->hasAnimated);
    // The card starts faded and lowered so the ring sits in the middle.
    EXPECT_EQ(ViewAlpha::get(cell->contentView()), 0.0);
    EXPECT_DOUBLE_EQ(cell->contentOffset(), 380 / 2.0 - cell->percentCircleView->height() / 2.0);
    EXPECT_EQ(cell->contentView()->y(), int(std::lround(cell->contentOffset())));
    EXPECT_EQ(cell->shareButtonScale(), 0.01);
    EXPECT_EQ(ViewAlpha::get(cell->shareButton), 0.0);

    std::chrono::microseconds lastChange {};
    // Each value from 0 to 87 must appear once and in order. 3 s covers the count and the rest of
    // the entrance, after which nothing is pending.
    const QStringList texts = runCounting(scheduler_, cell->scoreLabel, 3000ms, &lastChange);
    QStringList expected { "" };
    for (int i = 0; i <= 87; ++i)
        expected << QString::number(i);
    EXPECT_EQ(texts, expected);
    // 88 steps of 0.7/87 s (8045 microseconds each).
    EXPECT_GE(lastChange, 88 * 8045us);
    EXPECT_LT(lastChange, 88 * 8045us + 1ms);

    // Everything has settled.
    EXPECT_EQ(ViewAlpha::get(cell->contentView()), 1.0);
    EXPECT_EQ(cell->contentOffset(), 0.0);
    EXPECT_EQ(cell->messageOffset(), 0.0);
    EXPECT_EQ(cell->descriptionOffset(), 0.0);
    EXPECT_EQ(cell->shareButtonScale(), 1.0);
    EXPECT_EQ(ViewAlpha::get(cell->messageLabel), 1.0);
    EXPECT_EQ(ViewAlpha::get(cell->descriptionLabel), 1.0);
    EXPECT_EQ(ViewAlpha::get(cell->shareButton), 1.0);
    EXPECT_EQ(scheduler_.pendingCount(), 0);
}

// Each step lasts 0.7 s divided by the score, so a score of 1 (from 1.5) gives 0.7 s steps: "0" at
// 700 ms and "1" at 1400 ms.
TEST_F(SessionScoreCellTest, ScoreOfOneTakesTwiceTheCount)
{
    const SessionRef session = addSession("a", 5, statistics(1.5, 0, 0, { envelope(0, 0, 0) }));
    auto cell = card(session);
    cell->scoreLabel->setText(QString());
    cell->animateScore();
    std::chrono::microseconds lastChange {};
    EXPECT_EQ(runCounting(scheduler_, cell->scoreLabel, 2000ms, &lastChange), QStringList({ "", "0", "1" }));
    EXPECT_EQ(lastChange, 1400ms);
}

// The timeline, as checked: the content fades in by 300 ms. The message is held 25 below until 500
// ms and rises by 800 ms while its detail fades in. The content then rises, and the description,
// held 20 below, starts near 1200 ms. The share button springs from 0.01 from 1400 ms and settles
// at 1 by 1900 ms.
TEST_F(SessionScoreCellTest, TimelineStartsEachStepAtItsDelay)
{
    const SessionRef session = addSession("a", 5, statistics(50, 0, 0, { envelope(0, 0, 0) }));
    auto cell = card(session);
    cell->animateScore();
    const double lowered = cell->contentOffset();
    ASSERT_GT(lowered, 0);

    scheduler_.advanceTo(300ms);
    EXPECT_EQ(ViewAlpha::get(cell->contentView()), 1.0);
    scheduler_.advanceTo(499ms);
    EXPECT_EQ(cell->messageOffset(), 25.0);
    EXPECT_EQ(ViewAlpha::get(cell->messageDetailLabel), 0.0);
    scheduler_.advanceTo(650ms);
    EXPECT_GT(cell->messageOffset(), 0.0);
    EXPECT_LT(cell->messageOffset(), 25.0);
    scheduler_.advanceTo(800ms);
    EXPECT_EQ(cell->messageOffset(), 0.0);
    EXPECT_EQ(ViewAlpha::get(cell->messageDetailLabel), 1.0);

    EXPECT_EQ(cell->contentOffset(), lowered);
    scheduler_.advanceTo(1199ms);
    EXPECT_LT(cell->contentOffset(), lowered);
    EXPECT_GT(cell->contentOffset(), 0.0);
    EXPECT_EQ(cell->descriptionOffset(), 20.0);
    EXPECT_EQ(ViewAlpha::get(cell->descriptionLabel), 0.0);
    scheduler_.advanceTo(1399ms);
    EXPECT_GT(cell->descriptionOffset(), 0.0);
    EXPECT_LT(cell->descriptionOffset(), 20.0);
    EXPECT_EQ(cell->shareButtonScale(), 0.01);
    const QPoint centre = cell->shareButton->geometry().center();
    EXPECT_LE(cell->shareButton->width(), 2);

    // The spring overshoots the normal scale before it settles at the end.
    double largest = 0;
    for (auto t = 1400ms; t <= 1900ms; t += 5ms) {
        scheduler_.advanceTo(t);
        largest = std::max(largest, cell->shareButtonScale());
    }
    EXPECT_GT(largest, 1.05);
    EXPECT_EQ(cell->shareButtonScale(), 1.0);
    EXPECT_EQ(cell->contentOffset(), 0.0);
    EXPECT_EQ(cell->descriptionOffset(), 0.0);
    // Grown about its centre to its full size.
    EXPECT_EQ(cell->shareButton->size(), QSize(200, 40));
    EXPECT_LE((cell->shareButton->geometry().center() - centre).manhattanLength(), 1);
}

// A score of 0 (from 0.7) shows "0" at once, with the content neither lowered nor faded and the
// ring not swept. The message and the later steps still play on the clock.
TEST_F(SessionScoreCellTest, ZeroScoreShowsAtOnceButTheRestStillRuns)
{
    const SessionRef session = addSession("a", 5, statistics(0.7, 0, 0, { envelope(0, 0, 0) }));
    auto cell = card(session);
    cell->animateScore();
    EXPECT_EQ(cell->scoreLabel->text(), "0");
    EXPECT_EQ(cell->contentOffset(), 0.0);
    EXPECT_EQ(ViewAlpha::get(cell->contentView()), 1.0);
    EXPECT_EQ(cell->percentCircleView->percentResultsLayer.strokeEnd, 1.0); // no sweep
    EXPECT_EQ(cell->messageOffset(), 25.0);
    EXPECT_TRUE(storedHasAnimated("a"));

    scheduler_.advanceTo(3000ms);
    EXPECT_EQ(cell->scoreLabel->text(), "0");
    EXPECT_EQ(cell->messageOffset(), 0.0);
    EXPECT_EQ(cell->descriptionOffset(), 0.0);
    EXPECT_EQ(cell->shareButtonScale(), 1.0);
    EXPECT_EQ(ViewAlpha::get(cell->shareButton), 1.0);
}

// Because the flag is stored at the start, a repeat on the same cell and a new card from the store
// both show the final state without scheduling anything.
TEST_F(SessionScoreCellTest, SecondDisplayShowsTheFinalStateAtOnce)
{
    const SessionRef session = addSession("a", 5, statistics(64.2, 0, 0, { envelope(0, 0, 0) }));
    auto first = card(session);
    first->animateScore();
    scheduler_.advanceTo(3000ms);
    ASSERT_EQ(first->scoreLabel->text(), "64");

    // The card scrolled back in on the same cell, and a card on another screen.
    first->scoreLabel->setText(QString());
    first->animateScore();
    EXPECT_EQ(first->scoreLabel->text(), "64");
    EXPECT_EQ(scheduler_.pendingCount(), 0);

    auto second = card(store_->session("a"));
    second->animateScore();
    EXPECT_EQ(second->scoreLabel->text(), "64");
    EXPECT_EQ(second->contentOffset(), 0.0);
    EXPECT_EQ(second->messageOffset(), 0.0);
    EXPECT_EQ(ViewAlpha::get(second->messageLabel), 1.0);
    EXPECT_EQ(scheduler_.pendingCount(), 0);
}

// A score too large to count shows its value at once. Only a handful of entrance steps are
// pending, and the content still rises.
TEST_F(SessionScoreCellTest, AbsurdScoreShowsAtOnceWithoutCounting)
{
    const SessionRef session = addSession("a", 5, statistics(1e9, 0, 0, { envelope(0, 0, 0) }));
    auto cell = card(session);
    cell->animateScore();
    EXPECT_EQ(cell->scoreLabel->text(), "1000000000");
    // Only the entrance's own steps wait on the clock, not a step per point.
    EXPECT_LT(scheduler_.pendingCount(), 10);
    EXPECT_GT(cell->contentOffset(), 0.0);
    scheduler_.advanceTo(3000ms);
    EXPECT_EQ(cell->scoreLabel->text(), "1000000000");
    EXPECT_EQ(cell->contentOffset(), 0.0);
    EXPECT_EQ(scheduler_.pendingCount(), 0);
}

// The trigger makes every update of SessionData abort. The failure is reported once with the
// database message, and both the stored flag and the live one stay false, so the next card starts
// faded again.
TEST_F(SessionScoreCellTest, FailedWriteIsReportedAndLeavesTheFlag)
{
    const SessionRef session = addSession("a", 5, statistics(80, 0, 0, { envelope(0, 0, 0) }));
    database_->connection().exec("CREATE TRIGGER refuse BEFORE UPDATE ON SessionData "
                                 "BEGIN SELECT RAISE(ABORT, 'read-only statistics'); END");
    QStringList reports;
    ErrorReporter::setListener(
        [&](const QString& context, const QString& description) { reports << context + ": " + description; });
    auto cell = card(session);
    cell->animateScore();
    ErrorReporter::setListener({});

    EXPECT_FALSE(storedHasAnimated("a"));
    EXPECT_FALSE(session->data->hasAnimated);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.front().contains("read-only statistics")) << reports.front().toStdString();

    // So the next display plays the entrance again.
    scheduler_.advanceTo(3000ms);
    auto again = card(session);
    again->animateScore();
    EXPECT_EQ(ViewAlpha::get(again->contentView()), 0.0);
}

// Destroying the cell must remove its queued steps from the scheduler, not leave them to run on a
// dead cell.
TEST_F(SessionScoreCellTest, DestroyingTheCellMidCountStopsTheSteps)
{
    const SessionRef session = addSession("a", 5, statistics(90, 0, 0, { envelope(0, 0, 0) }));
    auto cell = card(session);
    cell->animateScore();
    scheduler_.advanceTo(200ms);
    ASSERT_GT(scheduler_.pendingCount(), 0);
    cell.reset();
    // Cancelled with the card, not merely ignored when due: a step that is never due (the
    // application ends first) would otherwise keep what it holds for good.
    EXPECT_EQ(scheduler_.pendingCount(), 0);
    scheduler_.advanceTo(3000ms);
    EXPECT_EQ(scheduler_.pendingCount(), 0);
}

} // namespace
