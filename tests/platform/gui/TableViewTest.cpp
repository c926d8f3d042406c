/*
 * Drives TableView with a data source and delegate that name rows by section and row, checking
 * that only on-screen cells exist and are recycled while scrolling, how headers, footers, the
 * table header and insets add up to positions, keyboard selection and row actions, clicks against
 * drags and swipes, animated removal of rows and sections, and separator colour from the theme.
 * Time comes from a VirtualScheduler, so animations move only on clock.advance. Each test sets
 * rows.counts before attach, which connects the data source and delegate and lays out; a later
 * change to counts is paired with deleteRows or deleteSections so table and data agree.
 */
#include "platform/gui/TableView.h"

#include "platform/VirtualScheduler.h"
#include "platform/gui/ThemeManager.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A row that counts how often it was recycled and carries a button of its own.
class CountingCell : public TableViewCell {
    Q_OBJECT
public:
    // The button covers x 250 to 300 and y 5 to 35 in the cell, clear of the text at the left, so
    // a click at (40, 20) hits the row itself.
    explicit CountingCell(QWidget* parent = nullptr)
        : TableViewCell(parent)
    {
        button = new QPushButton("Go", this);
        button->setGeometry(250, 5, 50, 30);
    }
    // Sets a marker text, so a test can spot a recycled cell that cellForRow did not fill again.
    void prepareForReuse() override
    {
        ++reuseCount;
        textLabel()->setText("reused, not filled");
    }
    QPushButton* button;
    int reuseCount = 0;
};

// Sections of rows named "s.r"; some rows may refuse selection; every row has a
// "Delete" action and a "Share" action.
class Rows : public QObject, public TableViewDataSource, public TableViewDelegate {
public:
    // Rows per section; its size is the section count.
    std::vector<int> counts { 10 };
    QSet<TableIndexPath> unselectable;
    // Header height for every section but 1, which is always 30.
    qreal headerHeight = -1;
    QList<TableIndexPath> opened;
    QList<TableIndexPath> deleted;
    QList<TableIndexPath> asked;
    int buttonClicks = 0;

    int numberOfSections(TableView*) override { return int(counts.size()); }
    int numberOfRows(TableView*, int section) override { return counts[size_t(section)]; }
    // Records each request, dequeues a new or recycled cell and fills it; the button's earlier
    // connection to this object is cut first, so a recycled cell counts each click once.
    TableViewCell* cellForRow(TableView* table, const TableIndexPath& indexPath) override
    {
        asked << indexPath;
        auto* cell = table->dequeueReusableCell<CountingCell>();
        cell->textLabel()->setText(QString("%1.%2").arg(indexPath.section).arg(indexPath.row));
        cell->detailTextLabel()->setText("detail");
        QObject::disconnect(cell->button, nullptr, this, nullptr);
        QObject::connect(cell->button, &QPushButton::clicked, this, [this] { ++buttonClicks; });
        return cell;
    }
    qreal heightForHeader(TableView*, int section) override { return section == 1 ? 30 : headerHeight; }
    // Each header names the section number it was asked for; the section removal test reads it.
    QWidget* viewForHeader(TableView*, int section) override { return new QLabel(QString("Header %1").arg(section)); }
    bool shouldSelectRow(TableView*, const TableIndexPath& indexPath) override
    {
        return !unselectable.contains(indexPath);
    }
    void didSelectRow(TableView*, const TableIndexPath& indexPath) override { opened << indexPath; }
    // Share does nothing; Delete records its row, which the keyboard and swipe tests read.
    QList<TableViewRowAction> trailingSwipeActions(TableView*, const TableIndexPath&) override
    {
        return { { TableViewRowAction::Style::normal, "Share", [](const TableIndexPath&) {} },
            { TableViewRowAction::Style::destructive, "Delete",
                [this](const TableIndexPath& indexPath) { deleted << indexPath; } } };
    }
};

class TableViewTest : public ::testing::Test {
protected:
    // 320 by 440 with 44-point rows is ten rows on screen; the window is made active and waited
    // for so keys and clicks reach it.
    void SetUp() override
    {
        table = std::make_unique<TableView>();
        table->setScheduler(clock);
        table->registerCell<CountingCell>();
        table->resize(320, 440);
        table->setRowHeight(44);
        table->show();
        table->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(table.get()));
    }
    void attach()
    {
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        // Forces a layout so cells exist before any check.
        table->layoutIfNeeded();
    }
    QString title(const TableIndexPath& indexPath) const
    {
        TableViewCell* cell = table->cellForRow(indexPath);
        return cell ? cell->textLabel()->text() : QString();
    }
    QPoint rowCenter(const TableIndexPath& indexPath) const
    {
        // rectForRow is in content coordinates; subtracting contentOffset turns it into viewport
        // coordinates, as drag expects.
        return table->rectForRow(indexPath).translated(0, -table->contentOffset()).center().toPoint();
    }
    void drag(QPoint from, QPoint to)
    {
        // Presses on the child under from, the cell or its button, as a real press would, and
        // sends every move and the release to that same widget.
        QWidget* target = table->viewport()->childAt(from);
        if (!target)
            target = table->viewport();
        const QPoint local = target->mapFrom(table->viewport(), from);
        QTest::mousePress(target, Qt::LeftButton, {}, local);
        for (int step = 1; step <= 10; ++step) {
            // Step 5 of a drag from (100, 300) to (100, 100) is at (100, 200).
            const QPoint at = from + (to - from) * step / 10;
            QMouseEvent move(QEvent::MouseMove, QPointF(target->mapFrom(table->viewport(), at)),
                QPointF(table->viewport()->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(table->viewport(), to));
    }

    // Declared before table, so the table is destroyed first while its data source, delegate and
    // clock still exist.
    VirtualScheduler clock;
    Rows rows;
    std::unique_ptr<TableView> table;
};

TEST_F(TableViewTest, TenThousandRowsMakeOnlyTheCellsOnScreenAndRecycleThemWhileScrolling)
{
    rows.counts = { 10000 };
    attach();
    const int onScreen = table->visibleCells().size();
    EXPECT_EQ(onScreen, 10); // 440 / 44
    EXPECT_EQ(table->createdCellCount(), onScreen);
    // 10000 rows of 44 points each.
    EXPECT_EQ(table->contentHeight(), 440000);

    // The first cell scrolls away and comes back as a later row, recycled first.
    auto* first = qobject_cast<CountingCell*>(table->cellForRow({ 0, 0 }));
    // Jumps to row 5000: none of the old rows is left on screen, so the cells come back recycled,
    // with room for one extra.
    table->setContentOffset(44 * 5000);
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRow({ 0, 0 }), nullptr);
    EXPECT_EQ(title({ 0, 5000 }), "0.5000");
    EXPECT_LE(table->createdCellCount(), onScreen + 1);
    EXPECT_TRUE(table->visibleCells().contains(first));
    // The cell that showed row 0 is now among them, recycled exactly once.
    EXPECT_EQ(first->reuseCount, 1);
    // Filled again after prepareForReuse, so the recycled text never shows.
    for (TableViewCell* cell : table->visibleCells())
        EXPECT_NE(cell->textLabel()->text(), "reused, not filled");

    // Scrolling row by row asks only for the row that comes in.
    rows.asked.clear();
    // Offset 5001 × 44 shows rows 5001 to 5010; only 5010 is new, and setContentOffset asks for it
    // without a layoutIfNeeded call.
    table->setContentOffset(44 * 5001);
    EXPECT_EQ(rows.asked, (QList<TableIndexPath> { { 0, 5010 } }));
}

TEST_F(TableViewTest, SectionsPlaceHeadersRowsAndFooterAndSmallestHeightMeansNoHeader)
{
    rows.counts = { 2, 3 };
    // Section 0 has 2 rows (88) under a header of leastNormalHeight, which the table drops;
    // section 1 has a 30-point header and 3 rows (132).
    rows.headerHeight = TableView::leastNormalHeight;
    attach();
    auto* footer = new QWidget;
    footer->resize(10, 20);
    table->setTableFooterView(footer);
    table->setContentInsetBottom(50);

    EXPECT_EQ(table->rectForRow({ 0, 0 }).top(), 0); // no header in section 0
    EXPECT_EQ(table->headerView(0), nullptr);
    EXPECT_EQ(table->rectForRow({ 1, 0 }).top(), 88 + 30);
    ASSERT_NE(table->headerView(1), nullptr);
    EXPECT_EQ(table->headerView(1)->geometry(), QRect(0, 88, table->viewport()->width(), 30));
    EXPECT_EQ(footer->geometry().top(), 88 + 30 + 3 * 44);
    // 88 + 30 + 132 + footer 20 + inset 50 = 320.
    EXPECT_EQ(table->contentHeight(), 88 + 30 + 132 + 20 + 50);
    // y 168 is 50 into section 1's rows, which start at 118, so row 1.
    EXPECT_EQ(table->indexPathForRow(QPointF(10, 88 + 30 + 50)), (TableIndexPath { 1, 1 }));
    // y 100 falls in section 1's header, 88 to 118.
    EXPECT_EQ(table->indexPathForRow(QPointF(10, 100)), std::nullopt); // on the header
}

TEST_F(TableViewTest, HeaderViewScrollsAboveTheSectionsAndItsNewHeightMovesThem)
{
    rows.counts = { 2, 20 };
    rows.headerHeight = TableView::leastNormalHeight;
    attach();
    auto* header = new QWidget;
    header->resize(10, 60);
    // A 60-point table header comes first and pushes the sections down by 60.
    table->setTableHeaderView(header);

    EXPECT_EQ(header->geometry(), QRect(0, 0, table->viewport()->width(), 60));
    EXPECT_EQ(table->rectForRow({ 0, 0 }).top(), 60);
    EXPECT_EQ(table->indexPathForRow(QPointF(10, 30)), std::nullopt); // on the header
    // y 110 is 50 below row 0's top at 60, so row 1.
    EXPECT_EQ(table->indexPathForRow(QPointF(10, 60 + 50)), (TableIndexPath { 0, 1 }));

    header->resize(header->width(), 100); // its labels grew
    // No call is needed after the resize: the table follows the header's new height.
    EXPECT_EQ(table->rectForRow({ 0, 0 }).top(), 100);
    EXPECT_EQ(table->rectForRow({ 1, 0 }).top(), 100 + 88 + 30);
    // 100 + 88 + 30 + 880 = 1098.
    EXPECT_EQ(table->contentHeight(), 100 + 88 + 30 + 20 * 44);

    table->setContentOffset(40);
    EXPECT_EQ(header->geometry().top(), -40);
    // indexPathForRow takes viewport points: y 70 at offset 40 is content y 110, inside row 0 at
    // 100 to 144.
    EXPECT_EQ(table->indexPathForRow(QPointF(10, 70)), (TableIndexPath { 0, 0 }));
}

TEST_F(TableViewTest, EveryRowCarriesItsTitleAndSubtitleAsItsAccessibleName)
{
    attach();
    // Title and detail joined by a comma and a space, refreshed at the next layout once the detail
    // changes.
    EXPECT_EQ(table->cellForRow({ 0, 3 })->accessibleName(), "0.3, detail");
    table->cellForRow({ 0, 3 })->detailTextLabel()->setText("changed");
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRow({ 0, 3 })->accessibleName(), "0.3, changed");
}

// One keyboard scenario: an optional starting selection, keys pressed in order, then the selection
// and opened rows expected.
struct KeyCase {
    const char* name;
    std::optional<TableIndexPath> start;
    QList<int> keys;
    std::optional<TableIndexPath> selected;
    QList<TableIndexPath> opened;
    std::optional<TableIndexPath> offered; // the row whose actions are shown
};

// Lets gtest name the case in its output.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class TableViewKeyboardTest : public TableViewTest, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(TableViewKeyboardTest, KeysMoveOpenAndOffer)
{
    const KeyCase& c = GetParam();
    rows.counts = { 3, 2 };
    // Rows 0.0 to 0.2 and 1.0 to 1.1, with 1.0 not selectable, so moves across the sections must
    // skip it.
    rows.unselectable = { { 1, 0 } };
    attach();
    if (c.start)
        table->selectRow(*c.start);
    table->setFocus();
    for (int key : c.keys)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : table.get(), Qt::Key(key));
    EXPECT_EQ(table->indexPathForSelectedRow(), c.selected);
    EXPECT_EQ(rows.opened, c.opened);
    EXPECT_EQ(table->swipedRow(), c.offered);
    if (c.offered) {
        // The delete action has the focus, so Return chooses it.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->property("destructive").toBool(), true);
        // Return on the focused Delete runs its handler and closes the actions.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(rows.deleted, QList<TableIndexPath> { *c.offered });
        EXPECT_EQ(table->swipedRow(), std::nullopt);
    }
}

// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Keys, TableViewKeyboardTest,
    ::testing::Values(KeyCase { "DownSelectsTheFirstRow", {}, { Qt::Key_Down }, TableIndexPath { 0, 0 }, {}, {} },
        KeyCase {
            "DownMovesOn", TableIndexPath { 0, 0 }, { Qt::Key_Down, Qt::Key_Down }, TableIndexPath { 0, 2 }, {}, {} },
        KeyCase { "DownCrossesSectionsAndSkipsARowThatCannotBeSelected", TableIndexPath { 0, 2 }, { Qt::Key_Down },
            TableIndexPath { 1, 1 }, {}, {} },
        KeyCase { "DownStopsAtTheLastRow", TableIndexPath { 1, 1 }, { Qt::Key_Down }, TableIndexPath { 1, 1 }, {}, {} },
        KeyCase { "UpStopsAtTheFirstRow", TableIndexPath { 0, 0 }, { Qt::Key_Up }, TableIndexPath { 0, 0 }, {}, {} },
        KeyCase { "UpSkipsBackOverTheRowThatCannotBeSelected", TableIndexPath { 1, 1 }, { Qt::Key_Up },
            TableIndexPath { 0, 2 }, {}, {} },
        KeyCase { "EndAndHome", TableIndexPath { 0, 1 }, { Qt::Key_End }, TableIndexPath { 1, 1 }, {}, {} },
        KeyCase { "HomeGoesToTheFirst", TableIndexPath { 1, 1 }, { Qt::Key_Home }, TableIndexPath { 0, 0 }, {}, {} },
        KeyCase { "ReturnOpensTheSelectedRow", TableIndexPath { 0, 1 }, { Qt::Key_Return }, TableIndexPath { 0, 1 },
            { { 0, 1 } }, {} },
        KeyCase { "ReturnWithoutSelectionOpensNothing", {}, { Qt::Key_Return }, {}, {}, {} },
        KeyCase { "DeleteOffersTheRowsDeleteAction", TableIndexPath { 0, 2 }, { Qt::Key_Delete },
            TableIndexPath { 0, 2 }, {}, TableIndexPath { 0, 2 } },
        KeyCase { "EscapeTakesTheOfferBack", TableIndexPath { 0, 2 }, { Qt::Key_Delete, Qt::Key_Escape },
            TableIndexPath { 0, 2 }, {}, {} },
        KeyCase { "DeleteWithoutSelectionOffersNothing", {}, { Qt::Key_Delete }, {}, {}, {} }),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(TableViewTest, DeselectingWithAnimationFadesTheSelectedLookOut)
{
    attach();
    table->selectRow({ 0, 2 });
    TableViewCell* cell = table->cellForRow({ 0, 2 });
    EXPECT_EQ(cell->selectedBackgroundOpacity(), 1.0);
    // Deselecting clears the selection at once; only the look fades, partly gone at 150 ms and
    // fully gone by 350 ms.
    table->deselectRow({ 0, 2 }, true);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    clock.advance(150ms);
    EXPECT_GT(cell->selectedBackgroundOpacity(), 0.0);
    EXPECT_LT(cell->selectedBackgroundOpacity(), 1.0);
    clock.advance(200ms);
    EXPECT_EQ(cell->selectedBackgroundOpacity(), 0.0);
}

TEST_F(TableViewTest, AClickSelectsTheRowButAClickOnAButtonInTheRowIsTheButtons)
{
    attach();
    // (40, 20) is on the row's text, away from its button at x 250.
    QTest::mouseClick(table->cellForRow({ 0, 3 }), Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(rows.opened, (QList<TableIndexPath> { { 0, 3 } }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (TableIndexPath { 0, 3 }));

    QTest::mouseClick(qobject_cast<CountingCell*>(table->cellForRow({ 0, 5 }))->button, Qt::LeftButton);
    EXPECT_EQ(rows.buttonClicks, 1);
    // The button's click ran its own handler only; the row was not opened.
    EXPECT_EQ(rows.opened.size(), 1);
}

TEST_F(TableViewTest, AVerticalDragScrollsEvenFromAButtonAndTheButtonDoesNotFire)
{
    rows.counts = { 100 };
    attach();
    QSignalSpy scrolled(table.get(), &TableView::didScroll);
    // The button's centre in viewport coordinates: its centre within the cell plus the cell's
    // position.
    const QPoint button = qobject_cast<CountingCell*>(table->cellForRow({ 0, 5 }))->button->geometry().center()
        + table->cellForRow({ 0, 5 })->pos();
    // Dragging 200 points up from the button scrolls by 200 and the button never fires.
    drag(button, button - QPoint(0, 200));
    EXPECT_EQ(table->contentOffset(), 200);
    EXPECT_GT(scrolled.count(), 0);
    EXPECT_EQ(rows.buttonClicks, 0);
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    EXPECT_TRUE(rows.opened.isEmpty());
}

TEST_F(TableViewTest, DraggingARowLeftRevealsItsActionsAndAShortDragSnapsBack)
{
    attach();
    const QPoint start = rowCenter({ 0, 2 }) - QPoint(60, 0);
    // A 20-point drag is too short, so the row snaps back to x 0 with no actions open.
    drag(start, start - QPoint(20, 0));
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    EXPECT_EQ(table->cellForRow({ 0, 2 })->x(), 0);

    // 150 points is enough; the row then settles fully open at -160 rather than where the drag
    // ended.
    drag(start, start - QPoint(150, 0));
    ASSERT_EQ(table->swipedRow(), (TableIndexPath { 0, 2 }));
    EXPECT_EQ(table->swipeOffset(), -160); // two 80-point buttons, fully open
    EXPECT_EQ(table->cellForRow({ 0, 2 })->x(), -160);
    ASSERT_EQ(table->swipeActionButtons().size(), 2);
    QPushButton* remove = table->swipeActionButtons().last();
    EXPECT_EQ(remove->text(), "Delete");
    EXPECT_TRUE(remove->isVisible());
    // Delete runs with the row, closes the actions and does not open the row.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(rows.deleted, (QList<TableIndexPath> { { 0, 2 } }));
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    EXPECT_EQ(table->cellForRow({ 0, 2 })->x(), 0);
    EXPECT_TRUE(rows.opened.isEmpty());
}

TEST_F(TableViewTest, APressElsewhereClosesOpenActionsWithoutSelecting)
{
    attach();
    // Opens the actions without a gesture.
    table->showSwipeActions({ 0, 1 });
    ASSERT_TRUE(table->swipedRow());
    // This click only closes the actions; it opens nothing.
    QTest::mouseClick(table->cellForRow({ 0, 4 }), Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    EXPECT_TRUE(rows.opened.isEmpty());
}

TEST_F(TableViewTest, ATouchDragToTheLeftRevealsTheActions)
{
    attach();
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* screen = device.get();
    QWidget* target = table->cellForRow({ 0, 2 });
    const QPoint start = target->rect().center();
    QTest::touchEvent(target, screen).press(0, start, target);
    // Ten moves of 15 points take the finger 150 points left, as far as the mouse swipe goes.
    for (int step = 1; step <= 10; ++step)
        QTest::touchEvent(target, screen).move(0, start - QPoint(15 * step, 0), target);
    QTest::touchEvent(target, screen).release(0, start - QPoint(150, 0), target);
    EXPECT_EQ(table->swipedRow(), (TableIndexPath { 0, 2 }));
}

TEST_F(TableViewTest, RemovingRowsClosesTheGapOverTheAnimationAndKeepsTheOtherCells)
{
    attach();
    table->selectRow({ 0, 5 });
    TableViewCell* removed = table->cellForRow({ 0, 2 });
    TableViewCell* below = table->cellForRow({ 0, 3 });
    // The data source shrinks to 9 rows first; deleteRows then tells the table which row went.
    rows.counts = { 9 };
    table->deleteRows({ { 0, 2 } }, true);

    // Row 3 is now row 2 and the same widget; the selection follows its row.
    EXPECT_EQ(table->cellForRow({ 0, 2 }), below);
    // The selection was on row 5; with a row above it gone it is row 4.
    EXPECT_EQ(table->indexPathForSelectedRow(), (TableIndexPath { 0, 4 }));
    EXPECT_EQ(below->y(), 3 * 44); // still where it was
    clock.advance(150ms);
    // Halfway through, the row below sits between its old place at 132 and its new one at 88 while
    // the removed cell fades out.
    EXPECT_GT(below->y(), 2 * 44);
    EXPECT_LT(below->y(), 3 * 44);
    EXPECT_TRUE(removed->isVisible());
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(removed->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_GT(fade->opacity(), 0);
    EXPECT_LT(fade->opacity(), 1);
    clock.advance(200ms);
    EXPECT_FALSE(table->isAnimatingRemoval());
    EXPECT_EQ(below->y(), 2 * 44);
    EXPECT_FALSE(removed->isVisible());
    EXPECT_EQ(title({ 0, 8 }), "0.9"); // the last row kept its cell; the new one is asked
    // All nine rows fit in the ten slots, so all are visible.
    EXPECT_EQ(table->visibleCells().size(), 9);
}

TEST_F(TableViewTest, RemovingASectionRenumbersTheSectionsAfterIt)
{
    rows.counts = { 2, 2, 2 };
    attach();
    TableViewCell* last = table->cellForRow({ 2, 1 });
    rows.counts = { 2, 2 };
    // Without animation, so positions are final at once.
    table->deleteSections({ 1 }, false);
    EXPECT_EQ(table->numberOfSections(), 2);
    // Above it now lie section 0's two rows (88), section 1's header (30) and one row (44), 162 in
    // all.
    EXPECT_EQ(table->cellForRow({ 1, 1 }), last);
    // The old section 2 now is section 1, under section 1's header.
    EXPECT_EQ(last->y(), 2 * 44 + 30 + 44);
    ASSERT_NE(table->headerView(1), nullptr);
    // The header reads Header 1, so it follows the new numbering, not the old section 2's.
    EXPECT_EQ(qobject_cast<QLabel*>(table->headerView(1))->text(), "Header 1");
}

TEST_F(TableViewTest, SingleLineSeparatorsShowInTheGapUnderEachRowAndNoneLetsTheRowFill)
{
    attach();
    // A single-line separator takes 1 point of each 44-point row, leaving the cell 43 tall.
    EXPECT_EQ(table->cellForRow({ 0, 0 })->height(), 43);
    table->setSeparatorStyle(TableView::SeparatorStyle::none);
    EXPECT_EQ(table->cellForRow({ 0, 0 })->height(), 44);
}

TEST_F(TableViewTest, SeparatorsTakeTheThemesColourAndFollowItsChanges)
{
    // Loads into the shared ThemeManager, which keeps the theme after the test.
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
    attach();
    // A filled background gives the grab a solid colour to tell the line from.
    table->viewport()->setAutoFillBackground(true);
    // The expected colour: the theme's secondary text colour at 30% alpha, or an invalid QColor
    // when the key is absent.
    auto faint = [](const char* keyPath) {
        QColor color = ThemeManager::shared().color(keyPath).value_or(QColor());
        color.setAlphaF(0.3);
        return color;
    };
    EXPECT_EQ(table->separatorColor(), faint("Global.secondaryTextColor"));
    const QImage withLines = table->viewport()->grab().toImage();
    // Under the first row, past the inset: the line; inside the row: the background.
    EXPECT_NE(withLines.pixelColor(100, 43), withLines.pixelColor(100, 20));
    EXPECT_EQ(withLines.pixelColor(8, 43), withLines.pixelColor(8, 20)); // the inset

    table->setSeparatorStyle(TableView::SeparatorStyle::none);
    const QImage without = table->viewport()->grab().toImage();
    // Without separators the gap shows the background like the rest of the row.
    EXPECT_EQ(without.pixelColor(100, 43), without.pixelColor(100, 20));

    // A new theme changes the colour with no call on the table.
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalDark"));
    EXPECT_EQ(table->separatorColor(), faint("Global.secondaryTextColor"));
}

} // namespace

#include "TableViewTest.moc"
