// Renders the score card and note rows in both themes, for a person to look at:
// PNG files under the build folder's test output ("sessions/").
#include "SessionsFixture.h"
#include "platform/gui/CombinedChartView.h"
#include "platform/gui/ThemeBinding.h"
#include "sessions/SessionNoteHistoryCell.h"
#include "sessions/SessionScoreCell.h"
#include "support/ScreenshotPath.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Builds a NoteHistory from positional values: note, percent in tune, average deviation and play
// count, then the attack, sustain and release deviations.
NoteHistory noteRow(
    qint64 note, double percent, float deviation, qint64 played, double attack, double sustain, double release)
{
    NoteHistory history;
    history.note = note;
    history.percentInTune = percent;
    history.averageDeviation = deviation;
    history.playCount = played;
    history.averageAttackDeviation = attack;
    history.averageSustainDeviation = sustain;
    history.averageReleaseDeviation = release;
    return history;
}

class SessionCardsScreenshotTest : public SessionsFixture {
protected:
    // A column on the session screen's background.
    static std::unique_ptr<QWidget> host()
    {
        // A zero-margin, zero-spacing vertical layout stacks the cells edge to edge on the
        // theme-bound background.
        auto widget = std::make_unique<QWidget>();
        ThemeBinding::backgroundColor(widget.get(), QStringLiteral("Global.backgroundColor"));
        auto* layout = new QVBoxLayout(widget.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        return widget;
    }
};

TEST_F(SessionCardsScreenshotTest, ScoreCardAndNoteRowsInBothThemes)
{
    SessionData data;
    data.percentInTune = 87.3;
    data.averageDeviation = 3.4f;
    data.averageTimeUntilInTune = 0.6;
    data.noteHistory = {
        noteRow(69, 100, 1.2f, 4, 0.5, 1, 2), // in tune, at 100
        noteRow(71, 62.5, 8.4f, 2, 14, 7, 11), // sharp
        noteRow(64, 40.2, -11.6f, 1, -24, -9, -6), // flat
        noteRow(60, 91.7, -2.1f, 3, -6, -1, 4), // in tune
    };

    // Gives each theme's session its own name (shot0, then shot1).
    int round = 0;
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(QLatin1String(theme)));
        const SessionRef session = addSession(QStringLiteral("shot%1").arg(round++), 125, data);
        ASSERT_TRUE(session);

        // Each state gets its own host and cell: "half" grabs 950 ms into the score animation, and
        // "final" grabs it after 3000 ms.
        for (const char* state : { "half", "final" }) {
            auto screen = host();
            auto* cell = new SessionScoreCell;
            // The cell animates on scheduler_, so its score moves only when scheduler_ advances.
            cell->setScheduler(scheduler_);
            cell->setSessionStore(*store_);
            cell->session = session;
            cell->setFixedSize(375, 390);
            screen->layout()->addWidget(cell);
            screen->resize(375, 390);
            // The cell is configured from the stored session before its score animation starts.
            cell->configure();
            cell->animateScore();
            scheduler_.advance(QLatin1String(state) == QLatin1String("half") ? 950ms : 3000ms);
            EXPECT_TRUE(
                screen->grab().save(screenshotPath("sessions", QStringLiteral("score_card_%1_%2").arg(state, theme))));
        }

        // Four rows of 144 fill the 576-high column set below.
        auto screen = host();
        for (const NoteHistory& note : data.noteHistory) {
            auto* row = new SessionNoteHistoryCell;
            // The graph draws on scheduler_, and the two-second advance lets it finish before the
            // grab.
            row->attackSustainReleaseGraphView->setScheduler(scheduler_);
            row->setFixedSize(375, 144);
            screen->layout()->addWidget(row);
            row->noteHistory = note;
            row->configure();
        }
        screen->resize(375, 576);
        scheduler_.advance(2s);
        EXPECT_TRUE(screen->grab().save(screenshotPath("sessions", QStringLiteral("note_rows_%1").arg(theme))));
    }
}

} // namespace
