// The goal picker: its columns, the preselection from the goal at each appearance, the
// minutes it reports, and closing through the presentation layer.
#include "practice/PracticeGoalPickerViewController.h"

#include "PracticeTestSupport.h"
#include "practice/PracticeTrackerService.h"
#include "support/Eventually.h"
#include "support/PickerViewDriver.h"

#include <QLabel>
#include <QTest>

namespace {

using namespace std::chrono_literals;
using namespace PickerViewDriver;

// Component indices in the picker: hours are column 0 and minutes column 2, with the unit labels
// in columns 1 and 3.
constexpr int hours = 0;
constexpr int minutes = 2;

class PracticeGoalPickerTest : public PracticeDatabaseTest {
protected:
    void SetUp() override
    {
        PracticeDatabaseTest::SetUp();
        service_ = std::make_unique<PracticeTrackerService>(scheduler_, wall_);
        service_->launch();
    }
    void TearDown() override
    {
        service_.reset();
        PracticeDatabaseTest::TearDown();
    }

    // A picker shown on its own, appearing as a container would make it appear.
    std::unique_ptr<PracticeGoalPickerViewController> makePicker()
    {
        // The callback records every reported goal in reported_, and the appearance transition is
        // run by hand because no container drives it.
        auto picker = std::make_unique<PracticeGoalPickerViewController>(*service_);
        picker->didSelectGoalCallback = [this](int minutes) { reported_.push_back(minutes); };
        picker->resize(340, 300);
        picker->show();
        appear(*picker);
        return picker;
    }
    static void appear(ViewController& screen)
    {
        // A begin and end with animation off completes the transition at once.
        screen.beginAppearanceTransition(true, false);
        screen.endAppearanceTransition();
    }
    static void disappear(ViewController& screen)
    {
        screen.beginAppearanceTransition(false, false);
        screen.endAppearanceTransition();
    }
    static QString rowText(PracticeGoalPickerViewController& picker, int row, int component)
    {
        // A view that is not a label reads as "(no label)", so a mismatch shows in the failure
        // message instead of crashing.
        auto* label = qobject_cast<QLabel*>(picker.pickerView->viewForRow(row, component));
        return label ? label->text() : QStringLiteral("(no label)");
    }

    SettableWallClock wall_ { localTime(2026, 6, 10, 10) };
    VirtualScheduler scheduler_;
    std::unique_ptr<PracticeTrackerService> service_;
    std::vector<int> reported_;
};

// At the size the practice screen presents it, the title reads whole beside "Close".
TEST_F(PracticeGoalPickerTest, TheTitleFitsTheCard)
{
    auto picker = makePicker();
    // Lets the layout settle before any geometry is read.
    QCoreApplication::processEvents();
    QLabel* title = picker->titleLabel;
    ASSERT_EQ(title->text(), "Daily Practice Goal");
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    // The title must end at or before the left edge of Close, so the two never overlap.
    EXPECT_LE(title->geometry().right(), picker->closeButton->geometry().left());
    // "Close" whole inside the card's margin too.
    EXPECT_LE(picker->closeButton->geometry().right(), picker->width() - 8);
}

TEST_F(PracticeGoalPickerTest, FourColumnsOfLabels)
{
    auto picker = makePicker();
    PickerView& view = *picker->pickerView;
    EXPECT_EQ(view.numberOfComponents(), 4);
    // A component past the last one reports no rows.
    EXPECT_EQ(picker->pickerViewNumberOfRowsInComponent(&view, 4), 0);
    const std::vector<int> expectedHours { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    const std::vector<int> expectedMinutes { 0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55 };
    EXPECT_EQ(picker->hourData, expectedHours);
    EXPECT_EQ(picker->minuteData, expectedMinutes);
    // Hours and minutes have twelve rows each; each unit column holds a single label.
    const int rowCounts[] = { 12, 1, 12, 1 };
    for (int component = 0; component < 4; ++component)
        EXPECT_EQ(view.numberOfRowsInComponent(component), rowCounts[component]) << component;
    EXPECT_EQ(rowText(*picker, 11, 0), QStringLiteral("11"));
    EXPECT_EQ(rowText(*picker, 0, 1), QStringLiteral("hour(s)"));
    EXPECT_EQ(rowText(*picker, 11, 2), QStringLiteral("55"));
    EXPECT_EQ(rowText(*picker, 0, 3), QStringLiteral("minutes"));
    const auto pointSize = [&](int row, int component) { return view.viewForRow(row, component)->font().pointSize(); };
    EXPECT_EQ(pointSize(3, 0), 22);
    EXPECT_EQ(pointSize(0, 1), 14);
    EXPECT_EQ(pointSize(3, 2), 22);
    EXPECT_EQ(pointSize(0, 3), 14);
    EXPECT_EQ(qobject_cast<QLabel*>(view.viewForRow(3, 0))->alignment(), Qt::AlignCenter);

    QWidget* label = view.viewForRow(5, 2);
    // Reloading must return the same label object, so row views are kept rather than rebuilt.
    view.reloadAllComponents();
    EXPECT_EQ(view.viewForRow(5, 2), label) << "labels are reused";
}

TEST_F(PracticeGoalPickerTest, EachAppearanceSelectsTheGoal)
{
    struct Case {
        qint64 goal;
        int hourRow; // after the appearance; before it the columns are on hour row 3, minute row 3
        int minuteRow;
    };
    // Goals are seconds: 1800 is 0 h 30 m, giving rows 0 and 6, and 5400 is 1 h 30 m, giving rows
    // 1 and 6. A part that matches no row leaves its column on row 3.
    const Case cases[] = {
        { 1800, 0, 6 },
        { 5400, 1, 6 },
        { 3720, 1, 3 }, // 2 minutes are not on offer: the minute column stays
        { 12 * 3600, 3, 0 }, // 12 hours are not on offer: the hour column stays
        { 11 * 3600 + 55 * 60, 11, 11 },
        { 0, 0, 0 },
    };
    // One picker serves every case, hidden and shown again, so each appearance, not only the
    // first, must apply the current goal.
    auto picker = makePicker();
    for (const Case& c : cases) {
        disappear(*picker);
        // Both columns are put on row 3 without animation before each appearance, so a column
        // still on row 3 shows that the goal selected nothing there.
        picker->pickerView->selectRow(3, hours, false);
        picker->pickerView->selectRow(3, minutes, false);
        service_->setGoal(c.goal);
        appear(*picker);
        EXPECT_EQ(picker->pickerView->selectedRowInComponent(hours), c.hourRow) << c.goal;
        EXPECT_EQ(picker->pickerView->selectedRowInComponent(minutes), c.minuteRow) << c.goal;
    }
    EXPECT_TRUE(reported_.empty()) << "selecting the goal reports nothing";
}

TEST_F(PracticeGoalPickerTest, ReportsHoursAndMinutesInMinutes)
{
    service_->setGoal(1800);
    auto picker = makePicker();
    // From a goal of 30 minutes, moving hours by 11 rows reports 11 * 60 + 30 = 690, then moving
    // minutes 5 rows, from row 6 to 11, reports 11 * 60 + 55 = 715.
    drag(*picker->pickerView, hours, 11);
    drag(*picker->pickerView, minutes, 5);
    EXPECT_EQ(reported_, (std::vector<int> { 11 * 60 + 30, 715 }));

    reported_.clear();
    drag(*picker->pickerView, hours, -11);
    turnWheel(*picker->pickerView, minutes, -11);
    // The wheel's report can come only after events are processed, hence the wait for two entries:
    // hours back 11 rows gives 55, then minutes back 11 rows gives 0.
    ASSERT_EVENTUALLY_EQ(reported_.size(), size_t(2), 60000);
    EXPECT_EQ(reported_, (std::vector<int> { 55, 0 }));

    reported_.clear();
    // Clicking the unit column beside hours reports the whole current selection, which is now 0.
    clickRow(*picker->pickerView, 1, 0);
    EXPECT_EQ(reported_, (std::vector<int> { 0 })) << "a unit column reports the whole goal too";
}

TEST_F(PracticeGoalPickerTest, OpeningAndClosingReportsNothingAndClosingDismissesTheCard)
{
    service_->setGoal(5400);
    VirtualScheduler transitions;
    ViewController host;
    // The host's transitions run on their own virtual scheduler, advanced by hand past the
    // transition length plus a 50 ms margin.
    host.setTransitionScheduler(transitions);
    host.resize(375, 667);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    appear(host);

    auto* picker = new PracticeGoalPickerViewController(*service_);
    picker->didSelectGoalCallback = [this](int minutes) { reported_.push_back(minutes); };
    // QPointer becomes null once the picker is deleted, which is how the test sees that dismissing
    // the card destroys it.
    QPointer<PracticeGoalPickerViewController> alive(picker);
    // The picker is heap-allocated and never deleted by the test, so the host takes it over when
    // presenting it as a 340 by 300 card.
    host.present(picker, PresentationStyle::modalCard(QSize(340, 300), 12), true);
    transitions.advance(std::chrono::milliseconds(ViewController::transitionMilliseconds + 50));
    ASSERT_TRUE(picker->isAppeared());
    // A goal of 5400 s preselects hour row 1 and minute row 6 once the card has appeared.
    EXPECT_EQ(picker->pickerView->selectedRowInComponent(hours), 1);
    EXPECT_EQ(picker->pickerView->selectedRowInComponent(minutes), 6);

    picker->closeButton->click();
    transitions.advance(std::chrono::milliseconds(ViewController::transitionMilliseconds + 50));
    ASSERT_EVENTUALLY(alive.isNull(), 60000);
    EXPECT_EQ(host.presentedViewController(), nullptr);
    EXPECT_TRUE(reported_.empty());
    // Opening, preselecting and closing leave the stored goal unchanged.
    EXPECT_EQ(service_->goal(), 5400);
}

} // namespace
