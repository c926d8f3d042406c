// The empty state over a table: shown only while the data source reports no rows and the
// delegate lets it, with the source's texts, fonts and colours, and honouring the
// delegate's answers on clicks and scrolling; left alone, it costs nothing.
#include "platform/gui/EmptyStateView.h"

#include "platform/VirtualScheduler.h"
#include "platform/gui/TableView.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class EmptyRows : public TableViewDataSource, public EmptyStateSource, public EmptyStateDelegate {
public:
    int numberOfSections(TableView*) override { return sections; }
    int numberOfRows(TableView*, int section) override { return section == sections - 1 ? rows : 0; }
    TableViewCell* cellForRow(TableView*, const TableIndexPath&) override { return new TableViewCell; }

    EmptyStateText titleForEmptyState(EmptyStateView*) override
    {
        return { "No Sessions or Folders", EmptyStateView::systemFont(18, true) };
    }
    EmptyStateText descriptionForEmptyState(EmptyStateView*) override
    {
        return { "Sessions and Folders will display here.", EmptyStateView::systemFont(14, false) };
    }
    bool emptyStateShouldDisplay(EmptyStateView*) override { return display; }
    bool emptyStateShouldAllowTouch(EmptyStateView*) override { return touch; }
    bool emptyStateShouldAllowScroll(EmptyStateView*) override { return scroll; }

    int sections = 2;
    int rows = 0;
    bool display = true;
    bool touch = true;
    bool scroll = true;
};

class EmptyStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.resize(390, 600);
        table.setDataSource(&rows);
        empty = new EmptyStateView(&table);
        empty->setSource(&rows);
        empty->setDelegate(&rows);
        table.show();
        empty->reload();
    }

    EmptyRows rows;
    TableView table;
    EmptyStateView* empty = nullptr;
};

TEST_F(EmptyStateTest, ShowsItsTextsOnlyWhileNoSectionHasRows)
{
    EXPECT_TRUE(empty->isDisplayed());
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->geometry(), table.viewport()->rect());
    EXPECT_EQ(empty->titleLabel()->text(), "No Sessions or Folders");
    EXPECT_EQ(empty->descriptionLabel()->text(), "Sessions and Folders will display here.");
    EXPECT_EQ(empty->titleLabel()->font().pointSizeF(), 18);
    EXPECT_TRUE(empty->titleLabel()->font().bold());
    EXPECT_EQ(empty->descriptionLabel()->font().pointSizeF(), 14);
    EXPECT_FALSE(empty->descriptionLabel()->font().bold());
    EXPECT_EQ(empty->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::lightGray));
    EXPECT_EQ(empty->descriptionLabel()->palette().color(QPalette::WindowText), QColor(Qt::lightGray));
    EXPECT_LT(empty->titleLabel()->geometry().bottom(), empty->descriptionLabel()->y());

    // EmptyRows in any section hide it once the table reloads; without them it is back.
    rows.rows = 1;
    table.reloadData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !empty->isDisplayed(); }, 60000));
    EXPECT_FALSE(empty->isVisible());
    rows.rows = 0;
    table.reloadData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return empty->isDisplayed(); }, 60000));

    rows.display = false;
    empty->reload();
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(EmptyStateTest, ClicksAndScrollingFollowTheDelegate)
{
    struct Case {
        bool touch;
        bool scroll;
    };
    for (const Case& c : { Case { true, true }, Case { false, true }, Case { true, false }, Case { false, false } }) {
        rows.touch = c.touch;
        rows.scroll = c.scroll;
        empty->reload();
        // A click on the empty state reaches the table exactly when touches are let through.
        QWidget* hit = table.viewport()->childAt(table.viewport()->rect().center());
        EXPECT_EQ(hit == nullptr, c.touch) << c.touch << c.scroll;
        EXPECT_EQ(table.verticalScrollBar()->isEnabled(), c.scroll) << c.touch << c.scroll;
    }
    // Hidden, it leaves scrolling on whatever it answered.
    rows.rows = 3;
    empty->reload();
    EXPECT_TRUE(table.verticalScrollBar()->isEnabled());
}

TEST_F(EmptyStateTest, LeftAloneItStopsPainting)
{
    // Paints of the table and of the empty state, on a clock that only moves when told.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    VirtualScheduler clock;
    empty->setScheduler(clock);
    for (QWidget* widget : { table.viewport(), static_cast<QWidget*>(empty), static_cast<QWidget*>(empty->titleLabel()),
             static_cast<QWidget*>(empty->descriptionLabel()) })
        widget->installEventFilter(&counter);

    // A reload repaints and the state looks again; then ten seconds at sixty frames a second
    // bring no more than that first round.
    table.reloadData();
    for (int frame = 0; frame < 600; ++frame) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(16));
    }
    EXPECT_TRUE(empty->isDisplayed());
    EXPECT_GT(counter.paints, 0);
    EXPECT_LE(counter.paints, 8);
    EXPECT_EQ(clock.pendingCount(), 0);
}

} // namespace
