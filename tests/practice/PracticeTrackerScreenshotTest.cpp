// Renders the practice screen with sample practice days and notes, and the history graph
// alone, in both themes, to PNG files under the build folder, for a person to look at.
#include "PracticeScreenSupport.h"
#include "model/Database.h"
#include "platform/gui/ThemeManager.h"
#include "practice/PracticeHistoryGraphCell.h"
#include "practice/PracticeTrackerViewController.h"
#include "support/ScreenshotPath.h"
#include "ui/CollectionView.h"

#include <QDir>

namespace {

class PracticeTrackerScreenshotTest : public PracticeScreenTest {
protected:
    // Days up to today with varied times and goals, twelve notes over the last three weeks.
    void addSampleData(int dayCount)
    {
        std::vector<PracticeTracker> days;
        const QDateTime today = wall_.now();
        for (int i = dayCount - 1; i >= 0; --i) {
            const qint64 goal = i > dayCount / 2 ? 1800 : 2700;
            const qint64 duration = (i * 733 + 400) % 3600 + 300;
            days.push_back(PracticeTracker::make(today.addDays(-i), duration, goal));
        }
        replaceDays(days);
        writeStreak([](PracticeTrackerStreak& s) {
            s.practiceCount = 24;
            s.averageDay7 = 2040;
            s.longestDuration = 4380;
            s.longestStreak = 9;
            s.currentStreak = 5;
        });
        for (int note = 0; note < 12; ++note) {
            const float deviation = float((note * 7) % 23) - 11.5f;
            addSession(today.addDays(-(note % 3) * 5), { { 57 + note, deviation }, { 57 + (note + 5) % 12, 2.5f } });
        }
    }
};

TEST_F(PracticeTrackerScreenshotTest, ScreenAndGraphInBothThemes)
{
    for (const int dayCount : { 7, 30 }) {
        replaceDays({});
        addSampleData(dayCount);
        service_->duration().setValue(1520);
        for (const char* theme : { "OriginalLight", "OriginalDark" }) {
            ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
            const QString suffix = QStringLiteral("%1days-%2").arg(dayCount).arg(theme);

            PracticeTrackerViewController screen(*service_, database(), wall_);
            // Tall enough for every section at once.
            screen.resize(375, 1910);
            screen.show();
            screen.loadViewIfNeeded();
            screen.collectionView->layoutIfNeeded();
            EXPECT_TRUE(screen.grab().save(screenshotPath("practice", QStringLiteral("PracticeTracker-") + suffix)));

            // A phone-sized window scrolled down: the header strip has faded in.
            PracticeTrackerViewController phone(*service_, database(), wall_);
            phone.resize(375, 667);
            phone.show();
            phone.loadViewIfNeeded();
            phone.collectionView->layoutIfNeeded();
            phone.collectionView->setContentOffset(QPointF(0, 520));
            EXPECT_TRUE(
                phone.grab().save(screenshotPath("practice", QStringLiteral("PracticeTracker-scrolled-") + suffix)));

            PracticeHistoryGraphCell graph(database(), wall_);
            graph.resize(375, 290);
            graph.show();
            EXPECT_TRUE(
                graph.grab().save(screenshotPath("practice", QStringLiteral("PracticeHistoryGraph-") + suffix)));
        }
    }
}

} // namespace
