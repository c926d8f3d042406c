// The pager outlives its delegate and its pages: neither is ever reached once destroyed.
#include "ui/ControlContainableScrollView.h"
#include "ui/ScrollViewController.h"
#include "ui/ScrollViewControllerDelegate.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <set>

namespace {

// A screen that owns the pager's pages. Every live one is listed, so a call that reaches
// one after its destruction is seen even where it would not crash.
class OwningScreen : public QObject, public ScrollViewControllerDelegate {
public:
    OwningScreen() { alive().insert(this); }
    ~OwningScreen() override { alive().erase(this); }

    std::optional<QList<QWidget*>> viewControllers() const override { return pages; }
    QWidget* initialViewController() const override { return nullptr; }
    void scrollViewControllerDidScroll() override
    {
        if (!alive().contains(this))
            ++callsAfterDestruction();
    }

    static std::set<const OwningScreen*>& alive()
    {
        static std::set<const OwningScreen*> screens;
        return screens;
    }
    static int& callsAfterDestruction()
    {
        static int calls = 0;
        return calls;
    }

    QList<QWidget*> pages { new QWidget, new QWidget, new QWidget };
};

TEST(ScrollViewControllerLifetime, ChangingPageAfterTheDelegateIsDestroyedCallsNothing)
{
    ScrollViewController controller;
    auto* screen = new OwningScreen;
    controller.setDelegate(screen);
    controller.resize(300, 200);
    controller.show();
    QApplication::processEvents();
    ASSERT_EQ(controller.delegate(), screen);

    delete screen;
    OwningScreen::callsAfterDestruction() = 0;
    EXPECT_EQ(controller.delegate(), nullptr);
    controller.scrollView()->setContentOffset(QPoint(300, 0));
    controller.resize(400, 200);
    QApplication::processEvents();
    EXPECT_EQ(OwningScreen::callsAfterDestruction(), 0);
    EXPECT_EQ(controller.scrollView()->contentOffset(), QPoint(400, 0)) << "the pager still keeps its page";
}

TEST(ScrollViewControllerLifetime, APageDestroyedByItsMakerIsSkippedByTheLayout)
{
    ScrollViewController controller;
    OwningScreen screen;
    controller.setDelegate(&screen);
    controller.resize(300, 200);
    controller.show();
    QApplication::processEvents();

    delete screen.pages[1];
    ASSERT_TRUE(controller.viewControllers());
    EXPECT_EQ(controller.viewControllers()->at(1), nullptr);
    EXPECT_EQ(controller.viewControllers()->at(2), screen.pages[2]);

    // A new size lays the pages out again: the live ones move, the destroyed one is not touched.
    controller.resize(400, 200);
    QApplication::processEvents();
    EXPECT_EQ(screen.pages[2]->geometry(), QRect(800, 0, 400, 200));
    controller.scrollView()->setContentOffset(QPoint(400, 0));
    EXPECT_EQ(controller.scrollView()->contentOffset(), QPoint(400, 0));
}

}
