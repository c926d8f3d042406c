// The bobbing hint: up 10 points and back, half a second each way, for ever, around the
// place its parent gives it.
#include "sessions/SessionsTooltipView.h"

#include "platform/VirtualScheduler.h"

#include <QAbstractAnimation>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SessionsTooltipViewTest, BobsAroundItsRestingPlaceForEver)
{
    QWidget parent;
    parent.resize(300, 300);
    VirtualScheduler clock;
    auto* tooltip = new SessionsTooltipView(&parent);
    tooltip->setScheduler(clock);
    tooltip->setGeometry(40, 100, 120, 30);
    parent.show();

    const struct {
        std::chrono::milliseconds at;
        int y;
    } path[] = { { 250ms, 95 }, { 500ms, 90 }, { 750ms, 95 }, { 1000ms, 100 }, { 10'500ms, 90 } };
    std::chrono::milliseconds now = 0ms;
    for (const auto& point : path) {
        clock.advance(point.at - now);
        now = point.at;
        EXPECT_NEAR(tooltip->y(), point.y, 1) << "at " << point.at.count() << " ms";
    }
    EXPECT_EQ(tooltip->x(), 40);
    ASSERT_NE(tooltip->animation(), nullptr);
    EXPECT_NE(tooltip->animation()->state(), QAbstractAnimation::Stopped) << "it never ends";

    // The parent moves it elsewhere while it is lifted: it bobs around the new place.
    tooltip->move(40, 200);
    clock.advance(500ms);
    EXPECT_NEAR(tooltip->y(), 200, 1);
    clock.advance(500ms);
    EXPECT_NEAR(tooltip->y(), 190, 1);
}
