// Keys whose touch area is their drawn shape, and touches sliding from key to key.
#include "ThemeFixture.h"
#include "ui/HexagonButton.h"
#include "ui/RectButton.h"

#include <QTest>

namespace {

// Records the hooks a panel's keys receive.
class RecordingHexagon : public HexagonButton {
public:
    using HexagonButton::HexagonButton;
    // Hook calls in the order they arrive, each with the touch count passed along.
    QStringList calls;
    void rollover(const QEventPoint&, int count) override { calls << QString("rollover %1").arg(count); }
    void rollout(const QEventPoint&, int count) override { calls << QString("rollout %1").arg(count); }
    void touchMovedInside(const QEventPoint&, int count) override { calls << QString("moved %1").arg(count); }
};

// Two hexagonal keys side by side in a shown panel, the way the tone generator lays them out.
class SlidingTouches : public ThemedTest {
protected:
    void SetUp() override
    {
        ThemedTest::SetUp();
        // The keys share an edge at x = 60, as in the tone generator, so a touch can slide
        // straight from one to the other.
        panel.resize(200, 100);
        left = new RecordingHexagon(&panel);
        right = new RecordingHexagon(&panel);
        left->setGeometry(0, 0, 60, 70);
        right->setGeometry(60, 0, 60, 70);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    // The point is given in the key's coordinates and sent through global coordinates into the
    // panel's. The same id across calls marks the same finger.
    QEventPoint touchAt(int id, BaseButton* key, QPointF local)
    {
        const QPointF global = key->mapToGlobal(local);
        return QEventPoint(id, QEventPoint::State::Updated, panel.mapFromGlobal(global), global);
    }
    QWidget panel;
    RecordingHexagon* left = nullptr;
    RecordingHexagon* right = nullptr;
};

} // namespace

TEST_F(ThemedTest, HexagonAnswersHitsInsideItsPathOnly)
{
    HexagonButton key;
    key.resize(60, 70);
    // The hit path is built only when the key is drawn, so before show() it has none and
    // pointInside answers false.
    EXPECT_FALSE(key.path.has_value());
    EXPECT_FALSE(key.pointInside(QPointF(29, 34))) << "an undrawn key takes no touches";
    key.show();
    ASSERT_TRUE(key.path.has_value());

    // The hit hexagon is 58 x 68 at the origin: top vertex (29, 0), sides x = 0 and x = 58.
    struct Case {
        QPointF point;
        bool inside;
    };
    // The centre and points just inside the top vertex, both sides and the bottom are hits. The
    // four corners of the 60 x 70 rectangle fall outside the slanted edges, and x = 59 and x = -1
    // lie beyond the sides at 58 and 0.
    const Case cases[] { { { 29, 34 }, true }, { { 29, 2 }, true }, { { 2, 34 }, true }, { { 56, 34 }, true },
        { { 29, 66 }, true }, { { 2, 2 }, false }, { { 56, 2 }, false }, { { 2, 66 }, false }, { { 56, 66 }, false },
        { { 59, 34 }, false }, { { -1, 34 }, false } };
    for (const Case& c : cases) {
        EXPECT_EQ(key.pointInside(c.point), c.inside) << c.point.x() << "," << c.point.y();
        // hitTest answers the key itself for a hit and nullptr otherwise.
        EXPECT_EQ(key.hitTest(c.point), c.inside ? &key : nullptr);
    }
}

TEST_F(ThemedTest, LayersSitInsetWhileTheHitPathStaysAtTheOrigin)
{
    HexagonButton hexagon;
    hexagon.resize(60, 70);
    hexagon.show();
    // The path is the 60 x 70 frame less 2 in each direction. The background layer sits at (1, 1),
    // half that inset, while the path stays at the origin.
    EXPECT_EQ(hexagon.path->boundingRect(), QRectF(0, 0, 58, 68));
    EXPECT_EQ(hexagon.backgroundLayer.position, QPointF(1, 1));
    EXPECT_EQ(hexagon.borderLayer.strokeColor, QColor(Qt::black));
    EXPECT_EQ(hexagon.borderLayer.lineWidth, 2.0);

    RectButton rectangle;
    // fillInset 4 shrinks the path to 36 x 26 and moves the background to (2, 2), while the border
    // keeps the full 40 x 30.
    rectangle.fillInset = 4;
    rectangle.resize(40, 30);
    rectangle.show();
    EXPECT_EQ(rectangle.path->boundingRect(), QRectF(0, 0, 36, 26));
    EXPECT_EQ(rectangle.backgroundLayer.position, QPointF(2, 2));
    EXPECT_EQ(rectangle.borderLayer.path.boundingRect(), QRectF(0, 0, 40, 30));
    // (35, 25) lies inside the 36 x 26 path and (37, 27) lies outside it, although both are within
    // the widget.
    EXPECT_TRUE(rectangle.pointInside(QPointF(35, 25)));
    EXPECT_FALSE(rectangle.pointInside(QPointF(37, 27)));
}

TEST_F(SlidingTouches, ATouchSlidingOntoAnotherKeyReleasesTheFirstAndPressesTheSecond)
{
    const QEventPoint onLeft = touchAt(1, left, QPointF(29, 34));
    // The same event is offered to both keys. Only the key whose path contains the point claims
    // the touch.
    EXPECT_TRUE(left->trackTouch(onLeft));
    EXPECT_FALSE(right->trackTouch(onLeft));
    EXPECT_TRUE(left->isDown);
    // A pressed key shows noteSelectedColor.
    EXPECT_EQ(left->backgroundLayer.fillColor, themeColor("ToneGenerator.noteSelectedColor"));

    const QEventPoint onRight = touchAt(1, right, QPointF(29, 34));
    // When the same touch id reaches the right key's centre, the left key gives it up and returns
    // to the normal fill.
    EXPECT_FALSE(left->trackTouch(onRight));
    EXPECT_TRUE(right->trackTouch(onRight));
    EXPECT_FALSE(left->isDown);
    EXPECT_TRUE(left->touches.isEmpty());
    EXPECT_EQ(left->backgroundLayer.fillColor, themeColor("ToneGenerator.noteColor"));
    EXPECT_TRUE(right->isDown);
    EXPECT_EQ(right->touches.size(), 1);
    // The count is the number of touches after the change: 1 once the key is taken, 0 once it is
    // released.
    EXPECT_EQ(left->calls, (QStringList { "rollover 1", "rollout 0" }));
    EXPECT_EQ(right->calls, (QStringList { "rollover 1" }));
}

TEST_F(SlidingTouches, ASecondTouchCannotTakeAHeldKeyAndMovesWithinItAreReported)
{
    ASSERT_TRUE(left->trackTouch(touchAt(1, left, QPointF(29, 34))));
    // A second id inside a key already held by touch 1 is refused, and the key keeps its single
    // touch.
    EXPECT_FALSE(left->trackTouch(touchAt(2, left, QPointF(20, 30))));
    EXPECT_EQ(left->touches.size(), 1);
    // The holding touch moving within its own key is claimed and reported as a move, not as a new
    // rollover.
    EXPECT_TRUE(left->trackTouch(touchAt(1, left, QPointF(25, 40))));
    EXPECT_EQ(left->calls, (QStringList { "rollover 1", "moved 1" }));

    // The other touch leaving a key it never held changes nothing.
    EXPECT_FALSE(left->trackTouch(touchAt(2, right, QPointF(29, 34))));
    // The key stays pressed because touch 1 still holds it.
    EXPECT_TRUE(left->isDown);
}

TEST_F(SlidingTouches, TouchesInTheCornerBetweenKeysBelongToNeither)
{
    // The top-right corner of the left key's rectangle lies outside both hexagons.
    const QEventPoint corner = touchAt(1, left, QPointF(57, 2));
    // (57, 2) in the left key lies beyond its slanted edge, and in the right key's coordinates it
    // is at x = -3, outside that key too.
    EXPECT_FALSE(left->trackTouch(corner));
    EXPECT_FALSE(right->trackTouch(corner));
    EXPECT_FALSE(left->isDown || right->isDown);
}

TEST_F(ThemedTest, FillFollowsSelectionPressAndRedraw)
{
    HexagonButton key;
    key.resize(60, 70);
    key.show();
    const QColor normal = themeColor("ToneGenerator.noteColor");
    const QColor selected = themeColor("ToneGenerator.noteSelectedColor");

    key.isDown = true;
    // updateFill shows the pressed state at once with the selected colour.
    key.updateFill();
    EXPECT_EQ(key.backgroundLayer.fillColor, selected);
    key.draw(QRectF(key.rect())); // pressed but not selected: a redraw shows the normal fill
    // draw() sets the fill from isSelected only, so a pressed but unselected key falls back to the
    // normal colour.
    EXPECT_EQ(key.backgroundLayer.fillColor, normal);

    key.isDown = false;
    key.isSelected = true;
    key.draw(QRectF(key.rect()));
    EXPECT_EQ(key.backgroundLayer.fillColor, selected);

    // After the theme switch the fill follows the new selected colour with no draw or updateFill
    // call here.
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalDark"));
    EXPECT_EQ(key.backgroundLayer.fillColor, themeColor("ToneGenerator.noteSelectedColor"));
    EXPECT_NE(key.backgroundLayer.fillColor, selected);
}
