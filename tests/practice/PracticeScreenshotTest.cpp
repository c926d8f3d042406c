// Renders the current practice cell at several durations and the goal picker, in both
// themes, to PNG files under the build folder, for a person to look at.
#include "PracticeTestSupport.h"
#include "model/DocumentCollectionListener.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "practice/CurrentPracticeCell.h"
#include "practice/PracticeGoalPickerViewController.h"
#include "practice/PracticeTrackerService.h"
#include "support/ScreenshotPath.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPainter>

namespace {

// The same setup as the screen fixture, but with no analytics recorder and with US English as the
// default locale.
class PracticeScreenshotTest : public PracticeDatabaseTest {
protected:
    void SetUp() override
    {
        PracticeDatabaseTest::SetUp();
        savedLocale_ = QLocale();
        // A fixed locale makes the rendered labels and number formats the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        service_ = std::make_unique<PracticeTrackerService>(scheduler_, wall_);
        service_->launch();
    }
    void TearDown() override
    {
        QLocale::setDefault(savedLocale_);
        service_.reset();
        PracticeDatabaseTest::TearDown();
    }

    SettableWallClock wall_ { localTime(2026, 6, 10, 10) };
    VirtualScheduler scheduler_;
    std::unique_ptr<PracticeTrackerService> service_;
    QLocale savedLocale_;
};

TEST_F(PracticeScreenshotTest, CellsAndPickerInBothThemes)
{
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        // Each pair is (duration, goal) in seconds. For example, 3725 s is 1 h 2 min 5 s against a
        // 5400 s (1 h 30 min) goal, and 45296 s is 12 h 34 min 56 s.
        const std::pair<qint64, qint64> states[] = { { 0, 1800 }, { 59, 0 }, { 3725, 5400 }, { 45296, 3600 } };
        // Each cell is drawn as it stands when made: the cells all follow the one live count.
        std::vector<QPixmap> shots;
        for (size_t i = 0; i < std::size(states); ++i) {
            // The first cell keeps the interface file's text: no document yet.
            if (i == 1) {
                // The file is written before the second cell and stays for the rest of this theme.
                // It is removed after the sheet is saved, so the next theme's first cell again has
                // no document.
                QFile file(DocumentCollectionListener::fileFor(QStringLiteral("practicetracker")));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(R"([{"lastUpdated": 1, "duration": 450000, "people": 1234}])");
            }
            const auto [duration, goal] = states[i];
            service_->duration().setValue(duration);
            // Both values are set before the cell is built, so the cell reads them as it is made.
            service_->setGoal(goal);
            CurrentPracticeCell cell(*service_);
            cell.updateGoalTitle();
            cell.resize(375, 210);
            shots.push_back(cell.grab());
        }
        // The shots are 210 px tall and placed 222 px apart, leaving a 12 px band of background
        // between them. Four shots give an 888 px sheet.
        QPixmap sheet(375, int(shots.size()) * 222);
        // If the theme defines no background colour, the sheet falls back to gray.
        sheet.fill(ThemeManager::shared().color(QStringLiteral("Global.backgroundColor")).value_or(Qt::gray));
        QPainter painter(&sheet);
        for (size_t i = 0; i < shots.size(); ++i)
            painter.drawPixmap(0, int(i) * 222, shots[i]);
        // The painter has to end before the pixmap it draws on is saved.
        painter.end();
        EXPECT_TRUE(sheet.save(screenshotPath("practice", QStringLiteral("CurrentPracticeCell-%1").arg(theme))));
        QFile::remove(DocumentCollectionListener::fileFor(QStringLiteral("practicetracker")));

        service_->setGoal(5400);
        PracticeGoalPickerViewController picker(*service_);
        picker.resize(340, 300);
        // Beginning and then ending the transition lets the picker run its appearing work before
        // the grab.
        picker.beginAppearanceTransition(true, false);
        picker.endAppearanceTransition();
        EXPECT_TRUE(picker.grab().save(screenshotPath("practice", QStringLiteral("PracticeGoalPicker-%1").arg(theme))));
    }
}

} // namespace
