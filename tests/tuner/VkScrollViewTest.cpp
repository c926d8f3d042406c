// The navigator's scroll view: its ratio follows every scroll, it returns to a ratio, and
// it keeps up with content that changes size after it was set.
#include "tuner/VkScrollView.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The view is 100 × 40 with no scroll bars or frame, so its viewport is exactly that size. The
// content starts at the same size, the tests grow it after setWidget, and contentView points the
// view at it.
struct Navigator {
    Navigator()
    {
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(100, 40);
        content = new QWidget;
        content->resize(100, 40);
        view.setWidget(content);
        view.contentView = content;
        view.show();
        QApplication::processEvents();
    }
    VkScrollView view;
    QWidget* content = nullptr;
};

} // namespace

TEST(VkScrollView, ContentThatGrowsAfterItWasSetCanBeScrolledAcross)
{
    Navigator navigator;
    navigator.content->resize(400, 40);
    navigator.view.setContentOffset(QPoint(300, 0));
    EXPECT_EQ(navigator.view.contentOffset(), QPoint(300, 0));
    // The ratio measures the viewport's centre: (offset 300 + half width 50) / content width 400.
    EXPECT_DOUBLE_EQ(navigator.view.contentOffsetRatio.x(), (50.0 + 300) / 400);
}

TEST(VkScrollView, ScrollingToARatioCentresThatPointWithinTheContent)
{
    Navigator navigator;
    navigator.content->resize(400, 40);
    struct Case {
        qreal ratio;
        int offset;
    };
    // Each ratio is placed at the viewport's centre: 0.5 × 400 − 50 = 150. A ratio of 0.05 gives
    // −30, clamped to 0; 0.95 gives 330, clamped to the maximum of 300.
    const Case cases[] { { 0.5, 150 }, { 0.25, 50 }, { 0.05, 0 }, { 0.95, 300 } };
    for (const Case& c : cases) {
        navigator.view.scrollToRatio(QPointF(c.ratio, 0.5));
        EXPECT_EQ(navigator.view.contentOffset().x(), c.offset) << c.ratio;
    }

    // The view is still at 300 from the last case, so an unchanged offset shows the call moved
    // nothing.
    navigator.view.contentView = nullptr;
    navigator.view.scrollToRatio(QPointF(0.25, 0.5));
    EXPECT_EQ(navigator.view.contentOffset().x(), 300) << "without a content view nothing moves";
}
