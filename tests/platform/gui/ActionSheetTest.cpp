// The action sheet: its entries in order and style, a sheet from the bottom in a phone-wide
// window and a popover on the source view in a tablet-wide one, animated on the
// presenter's clock, and each entry's handler running once the sheet has gone.
#include "platform/gui/ActionSheet.h"

#include "platform/VirtualScheduler.h"
#include "platform/gui/ViewController.h"
#include "support/DeferredDeletes.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Fixture with a window whose only content is a ViewController presenter on the virtual clock,
// plus a label that serves as the source view; chosen and presentedWhenChosen record what each
// handler saw.
class ActionSheetTest : public ::testing::Test {
protected:
    void showWindow(int width, int height)
    {
        window.resize(width, height);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        presenter = new ViewController;
        // Transitions run on the virtual clock, so animations move only when a test advances it.
        presenter->setTransitionScheduler(clock);
        presenter->setAutoFillBackground(true);
        layout->addWidget(presenter);
        anchor = new QLabel("anchor", presenter);
        // At 100,200 and 200 by 100, its centre is 200,250, the point the popover test compares
        // against.
        anchor->setGeometry(100, 200, 200, 100);
        window.show();
        // Runs the presenter's appearance transition from begin to end, so it has appeared before
        // anything is presented from it.
        presenter->beginAppearanceTransition(true, false);
        presenter->endAppearanceTransition();
    }

    // "Score", "Delete" and "Cancel", each writing its title into the log when it runs.
    ActionSheet* sortSheet(const QString& title = "Select Sort")
    {
        // Each handler logs its own name and whether the presenter still had something presented
        // at the moment it ran.
        auto entry = [this](const QString& name, Alert::ActionStyle style) {
            return Alert::Action { name, style, [this, name] {
                                      chosen << name;
                                      // Gone before the handler runs.
                                      presentedWhenChosen << (presenter->presentedViewController() != nullptr);
                                  } };
        };
        return new ActionSheet(title,
            { entry("Score", Alert::ActionStyle::Default), entry("Delete", Alert::ActionStyle::Destructive),
                entry("Cancel", Alert::ActionStyle::Cancel) });
    }

    QString screenshotPath(const QString& name)
    {
        const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/platform-gui";
        // mkpath creates the folder when it is missing, so saving the image cannot fail for lack
        // of it.
        QDir().mkpath(folder);
        return folder + '/' + name + ".png";
    }

    VirtualScheduler clock;
    QWidget window;
    ViewController* presenter = nullptr;
    QLabel* anchor = nullptr;
    QStringList chosen;
    QList<bool> presentedWhenChosen;
};

TEST_F(ActionSheetTest, BelowTabletWidthRisesAsASheetFromTheBottom)
{
    showWindow(767, 780);
    ActionSheet* sheet = sortSheet();
    int shown = 0;
    // Presented with animation; the completion counter shows when the entrance has ended.
    sheet->showFrom(presenter, anchor, true, [&] { ++shown; });
    EXPECT_FALSE(sheet->isPopover());
    EXPECT_EQ(presenter->presentedViewController(), sheet);
    EXPECT_EQ(sheet->geometry(), window.rect()) << "covers the window";
    const int height = sheet->panel()->height();
    EXPECT_GE(sheet->panel()->y(), 780) << "starts below the bottom edge";

    clock.advance(150ms);
    EXPECT_LT(sheet->panel()->y(), 780);
    // Half-way through, at 150 of 300 ms, the panel lies between its start and its resting top,
    // 780 - 8 - height.
    EXPECT_GT(sheet->panel()->y(), 780 - 8 - height);
    EXPECT_EQ(shown, 0);
    clock.advance(150ms);
    EXPECT_EQ(shown, 1);
    // At rest the panel is 414 wide and centred, x = (767 - 414) / 2 = 176 after integer division,
    // with its bottom 8 above the window's.
    EXPECT_EQ(sheet->panel()->geometry(), QRect((767 - 414) / 2, 780 - 8 - height, 414, height));
    // Title, then the entries in order, each in its style.
    ASSERT_NE(sheet->titleLabel(), nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), "Select Sort");
    EXPECT_LT(sheet->titleLabel()->y(), sheet->actionButtons().first()->y());
    QStringList titles;
    int lastY = -1;
    for (QPushButton* button : sheet->actionButtons()) {
        titles << button->text();
        EXPECT_GT(button->y(), lastY);
        lastY = button->y();
    }
    EXPECT_EQ(titles, QStringList({ "Score", "Delete", "Cancel" }));
    // The destructive entry's text is red (255, 59, 48); only the cancel entry is bold.
    EXPECT_EQ(sheet->actionButtons()[1]->palette().color(QPalette::ButtonText), QColor(255, 59, 48));
    EXPECT_FALSE(sheet->actionButtons()[0]->font().bold());
    EXPECT_TRUE(sheet->actionButtons()[2]->font().bold());

    ASSERT_TRUE(window.grab().save(screenshotPath("action-sheet-phone")));
}

TEST_F(ActionSheetTest, FromTabletWidthIsAPopoverCentredOnTheSourceView)
{
    // 768 gives a popover where 767 gave a sheet.
    showWindow(768, 1024);
    // An empty title leaves the sheet without a title label.
    ActionSheet* sheet = sortSheet("");
    anchor->setStyleSheet("background: #cde");
    sheet->showFrom(presenter, anchor, true);
    EXPECT_TRUE(sheet->isPopover());
    EXPECT_EQ(sheet->titleLabel(), nullptr) << "no title, no label";
    clock.advance(300ms);
    const QRect panel = sheet->panel()->geometry();
    EXPECT_EQ(panel.width(), ActionSheet::popoverWidth);
    // Centred to the point (halves round either way).
    EXPECT_LE((QRectF(panel).center() - QRectF(100, 200, 200, 100).center()).manhattanLength(), 1.0);
    EXPECT_EQ(sheet->actionButtons().size(), 3);
    ASSERT_TRUE(window.grab().save(screenshotPath("action-sheet-tablet")));

    // Kept inside the window when the source view sits at its edge.
    anchor->setGeometry(700, 980, 60, 40);
    ActionSheet* second = sortSheet();
    // The first sheet is dismissed without animation before the second is shown without animation.
    sheet->dismiss(false);
    second->showFrom(presenter, anchor, false);
    // Centred on the anchor at 730,1000 the popover would spill past the edges; it has to stay 8
    // inside the right and bottom.
    EXPECT_LE(second->panel()->geometry().right(), 768 - 8);
    EXPECT_LE(second->panel()->geometry().bottom(), 1024 - 8);
}

TEST_F(ActionSheetTest, EachEntryRunsItsOwnHandlerOnceTheSheetHasGone)
{
    showWindow(390, 780);
    for (int index = 0; index < 3; ++index) {
        chosen.clear();
        presentedWhenChosen.clear();
        // The QPointer turns null once the sheet is deleted, which the end of the round checks.
        QPointer<ActionSheet> sheet = sortSheet();
        sheet->showFrom(presenter, anchor, false);
        QTest::mouseClick(sheet->actionButtons()[index], Qt::LeftButton);
        // A second click while it closes changes nothing.
        QTest::mouseClick(sheet->actionButtons()[(index + 1) % 3], Qt::LeftButton);
        EXPECT_TRUE(chosen.isEmpty()) << "runs after closing";
        clock.advance(300ms);
        const QStringList names { "Score", "Delete", "Cancel" };
        EXPECT_EQ(chosen, QStringList({ names[index] })) << index;
        // Exactly one handler ran, and at that time nothing was presented.
        EXPECT_EQ(presentedWhenChosen, QList<bool>({ false }));
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
        // Runs the deletions still pending, after which the sheet must be gone.
        flushDeletions();
        EXPECT_FALSE(sheet) << "released once closed";
    }
}

TEST_F(ActionSheetTest, AClickBesideTheSheetActsAsCancel)
{
    showWindow(390, 780);
    ActionSheet* sheet = sortSheet();
    sheet->showFrom(presenter, anchor, false);
    // 195,40 in a 390-wide window lies near the top centre, away from the sheet's panel.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(195, 40));
    clock.advance(300ms);
    EXPECT_EQ(chosen, QStringList({ "Cancel" }));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

} // namespace
