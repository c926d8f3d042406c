// The picker view: selection by code reports nothing; clicks, drags and wheel turns that
// come to rest settle on a row and report it; row views are reused when handed back.
#include "platform/VirtualScheduler.h"
#include "support/Eventually.h"
#include "support/PickerViewDriver.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace PickerViewDriver;

// Two columns of ten rows; records what it hears and how many labels it made.
class PickerRows : public PickerViewDataSource, public PickerViewDelegate {
public:
    // Two columns, each with rowCount rows. A test can change rowCount before a reload.
    int numberOfComponentsInPickerView(PickerView*) override { return 2; }
    int pickerViewNumberOfRowsInComponent(PickerView*, int) override { return rowCount; }
    // A label handed back is reused only when reuse is true and it really is a QLabel. Otherwise a
    // new label is made and counted in made. The text reads "component.row", for example "1.7".
    QWidget* pickerViewViewForRow(PickerView*, int row, int component, QWidget* reusingView) override
    {
        auto* label = reuse ? qobject_cast<QLabel*>(reusingView) : nullptr;
        if (!label) {
            label = new QLabel;
            ++made;
        }
        label->setText(QStringLiteral("%1.%2").arg(component).arg(row));
        return label;
    }
    // Records each report as a (component, row) pair.
    void pickerViewDidSelectRow(PickerView*, int row, int component) override
    {
        selections.push_back({ component, row });
    }

    int rowCount = 10;
    bool reuse = true;
    int made = 0;
    std::vector<std::pair<int, int>> selections;
};

class PickerViewTest : public ::testing::Test {
protected:
    // The data source and delegate are set before reloadAllComponents so rows load. The picker is
    // shown and exposed so gestures hit real geometry.
    void SetUp() override
    {
        picker_.setDataSource(&rows_);
        picker_.setDelegate(&rows_);
        picker_.resize(300, 180);
        picker_.reloadAllComponents();
        picker_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker_));
    }

    using Selections = std::vector<std::pair<int, int>>;

    // Used only by tests that hand it to setScheduler. Other tests run on real time.
    VirtualScheduler clock_; // for the tests that time the wheel's rest
    PickerRows rows_;
    PickerView picker_;
};

TEST_F(PickerViewTest, SelectingByCodeReportsNothing)
{
    // The arguments are row, component, animated. Row 10 of 10 is out of range and is ignored.
    // Asking about component 2, which does not exist, gives -1.
    picker_.selectRow(4, 0, false);
    picker_.selectRow(7, 1, true);
    picker_.selectRow(10, 1, false); // out of range: ignored
    EXPECT_EQ(picker_.selectedRowInComponent(0), 4);
    EXPECT_EQ(picker_.selectedRowInComponent(1), 7);
    EXPECT_EQ(picker_.selectedRowInComponent(2), -1);
    EXPECT_TRUE(rows_.selections.empty());
    // The selected row's centre sits within 1 point of half the 180-point height.
    EXPECT_NEAR(picker_.rowCenter(4, 0).y(), picker_.height() / 2, 1) << "the selected row sits in the band";
}

TEST_F(PickerViewTest, GesturesSettleOnARowAndReportIt)
{
    struct Case {
        const char* name;
        std::function<void(PickerView&)> gesture;
        int component;
        int row;
    };
    // Every case starts from row 5 in both columns. A click 1 below gives 6 and 2 above gives 3.
    // Dragging 3 rows gives 8, while -2.4 reaches 2.6 and rests on 3. Dragging 20 stops at 9. Four
    // notches give 9, and -8 stops at 0.
    const Case cases[] = {
        { "click one row below the band", [](PickerView& p) { clickRow(p, 1, 1); }, 1, 6 },
        { "click two rows above", [](PickerView& p) { clickRow(p, 0, -2); }, 0, 3 },
        { "click the band", [](PickerView& p) { clickRow(p, 0, 0); }, 0, 5 },
        { "drag three rows", [](PickerView& p) { drag(p, 0, 3); }, 0, 8 },
        { "drag 2.4 rows back comes to rest on the nearest", [](PickerView& p) { drag(p, 1, -2.4); }, 1, 3 },
        { "drag past the end stops at the last row", [](PickerView& p) { drag(p, 0, 20); }, 0, 9 },
        { "wheel four notches", [](PickerView& p) { turnWheel(p, 1, 4); }, 1, 9 },
        { "wheel back past the start", [](PickerView& p) { turnWheel(p, 0, -8); }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picker_.selectRow(5, 0, false);
        picker_.selectRow(5, 1, false);
        rows_.selections.clear();
        c.gesture(picker_);
        // Waits up to 60 s for the gesture to settle and report.
        ASSERT_EVENTUALLY_EQ(rows_.selections.size(), size_t(1), 60000);
        EXPECT_EQ(rows_.selections, (Selections { { c.component, c.row } }));
        EXPECT_EQ(picker_.selectedRowInComponent(c.component), c.row);
        // Waiting twice the wheel's rest period shows that no late second report follows.
        QTest::qWait(PickerView::wheelRestMilliseconds * 2);
        EXPECT_EQ(rows_.selections.size(), 1u) << "one report per gesture";
    }
}

// A wheel turn settles once the wheel has rested for 150 ms on the picker's clock: each
// notch puts the settling off again.
TEST_F(PickerViewTest, AWheelTurnSettlesOnceTheWheelHasRested150Milliseconds)
{
    // The wheel's rest timer now runs on the virtual clock, so exact durations can be tested.
    picker_.setScheduler(clock_);
    picker_.selectRow(5, 0, false);
    turnWheel(picker_, 0, 1);
    clock_.advance(149ms);
    // The second notch comes at 149 ms and restarts the rest, so the row settles at 149 + 150 ms.
    // It reports 5 + 2 = 7 only once the last 1 ms passes.
    turnWheel(picker_, 0, 1);
    clock_.advance(149ms);
    EXPECT_TRUE(rows_.selections.empty()) << "the second notch came before the rest";
    clock_.advance(1ms);
    EXPECT_EQ(rows_.selections, (Selections { { 0, 7 } }));
    EXPECT_EQ(picker_.selectedRowInComponent(0), 7);
    clock_.advance(1s);
    EXPECT_EQ(rows_.selections.size(), 1u) << "one report per gesture";
}

TEST_F(PickerViewTest, AClickBeyondTheLastRowReportsNothing)
{
    picker_.selectRow(9, 0, false);
    // Row 9 is the last row, so one row below the band is empty, and the click leaves row 9
    // selected with no report.
    clickRow(picker_, 0, 1);
    QTest::qWait(50);
    EXPECT_TRUE(rows_.selections.empty());
    EXPECT_EQ(picker_.selectedRowInComponent(0), 9);
}

TEST_F(PickerViewTest, RowViewsAreReusedWhenHandedBack)
{
    // The first reload made 2 columns x 10 rows = 20 labels, and a reload that reuses them makes
    // none.
    EXPECT_EQ(rows_.made, 20);
    const QPointer<QWidget> first = picker_.viewForRow(0, 0);
    picker_.reloadAllComponents();
    EXPECT_EQ(rows_.made, 20);
    EXPECT_EQ(picker_.viewForRow(0, 0), first.data());

    rows_.reuse = false;
    // With reuse off, column 0's 10 rows get new labels, giving 30 in all, and the views not
    // handed back are deleted.
    picker_.reloadComponent(0);
    EXPECT_EQ(rows_.made, 30);
    EXPECT_TRUE(first.isNull()) << "a view the delegate did not hand back is deleted";

    rows_.rowCount = 3;
    picker_.selectRow(8, 1, false);
    // After shrinking to 3 rows, the selection at row 8 moves to the last row, 2.
    picker_.reloadAllComponents();
    EXPECT_EQ(picker_.numberOfRowsInComponent(1), 3);
    EXPECT_EQ(picker_.selectedRowInComponent(1), 2) << "a selection past the end moves to the last row";
}

} // namespace
