/*
 * Checks how ControlContainableScrollView decides whether a drag that starts on a child widget
 * cancels that widget's touch and scrolls, or leaves the touch with the widget. A parameterised
 * table checks the decision for each widget kind. Other tests drive a fixture holding a piano, a
 * tone key, a button and a slider in a 200-point viewport with mouse drags, a wheel event and a
 * touch device, then check the content offset and widget state. Mouse events go straight to the
 * target widget through sendEvent. The last tests check that ScrollViewController places the
 * delegate's pages side by side, starts on the initial page and keeps it in view across resizes.
 */
#include "ui/ControlContainableScrollView.h"

#include "ui/HexagonButton.h"
#include "ui/RectButton.h"
#include "ui/ScrollViewController.h"
#include "ui/ScrollViewControllerDelegate.h"
#include "ui/TouchKeepingView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Stands for the piano: it remembers whether it is pressed, as a key would.
class FakePiano : public QWidget, public TouchKeepingView {
public:
    using QWidget::QWidget;
    // Set by a press and cleared by a release; a test holding a drag open reads it before
    // releasing.
    bool pressed = false;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { pressed = true; }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        pressed = false;
        ++releases;
    }
};

// One table row: a name for the test suffix, a factory for the widget, and whether a drag from it
// should cancel its touch.
struct DecisionCase {
    const char* name;
    std::function<QWidget*()> make;
    bool cancels;
};

class DecisionTest : public ::testing::TestWithParam<DecisionCase> { };

TEST_P(DecisionTest, DecidesWhetherADragTakesTheTouch)
{
    ControlContainableScrollView scrollView;
    // A fresh, parentless widget is made for each case and deleted when the case ends.
    std::unique_ptr<QWidget> view(GetParam().make());
    EXPECT_EQ(scrollView.touchesShouldCancelInContentView(view.get()), GetParam().cancels);
}

// The last argument names each instantiation after its case, so a failure reads as
// Views/DecisionTest.DecidesWhetherADragTakesTheTouch/ComboBox.
INSTANTIATE_TEST_SUITE_P(Views, DecisionTest,
    ::testing::Values(DecisionCase { "HexagonKey", [] { return new HexagonButton; }, false },
        DecisionCase { "RectangleKey", [] { return new RectButton; }, false },
        DecisionCase { "Piano", [] { return new FakePiano; }, false },
        DecisionCase { "PushButton", [] { return new QPushButton("Play"); }, true },
        DecisionCase { "ComboBox", [] { return new QComboBox; }, true },
        DecisionCase { "SpinBox", [] { return new QSpinBox; }, true },
        // Text fields, sliders and switches keep theirs, as any control does in a plain scroll view.
        DecisionCase { "LineEdit", [] { return new QLineEdit; }, false },
        DecisionCase { "Slider", [] { return new QSlider(Qt::Horizontal); }, false },
        DecisionCase { "Switch", [] { return new QCheckBox; }, false },
        // Views that are no controls give their touches up.
        DecisionCase { "Label", [] { return new QLabel("A4"); }, true },
        DecisionCase { "TextView", [] { return new QTextEdit; }, true },
        DecisionCase { "PlainView", [] { return new QWidget; }, true }),
    [](const auto& info) { return std::string(info.param.name); });

void sendMouse(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    // Moves carry no triggering button, as Qt mouse moves do; press and release carry the left
    // button. The buttons argument is the state after the event, so a release passes NoButton.
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Drags from a point of a widget by dx in steps, as the pointer's grab delivers it.
void drag(QWidget* widget, QPoint local, int dx, bool release = true)
{
    // The start point is kept in global coordinates, and each event maps it back into the widget,
    // even after the content has scrolled beneath.
    const QPoint from = widget->mapToGlobal(local);
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendMouse(widget, QEvent::MouseMove, from + QPoint(dx * step / 4, 0), Qt::LeftButton);
    // Without the release the button stays down for mid-gesture checks, and the test must send the
    // release itself.
    if (release)
        sendMouse(widget, QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::NoButton);
}

struct ScrollFixture {
    // With no frame and no scroll bars the viewport is exactly 200 by 100, so offsets map one to
    // one onto content coordinates. The 1000-point content allows offsets up to 800.
    ScrollFixture()
    {
        scrollView.resize(200, 100);
        scrollView.setFrameShape(QFrame::NoFrame);
        scrollView.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        content->resize(1000, 100);
        piano = new FakePiano(content);
        piano->setGeometry(0, 0, 80, 50);
        // The label covers the piano's top-left, so a press on it checks that touches inside the
        // piano count as the piano's.
        auto* keyLabel = new QLabel("C4", piano);
        keyLabel->setGeometry(0, 0, 40, 20);
        pianoLabel = keyLabel;
        key = new HexagonButton(content);
        // The tone key starts out of view, at x 300.
        key->setGeometry(300, 0, 60, 60);
        button = new QPushButton("Tap", content);
        button->setGeometry(100, 0, 80, 40);
        slider = new QSlider(Qt::Horizontal, content);
        slider->setGeometry(0, 60, 180, 30);
        // A range of 0 to 180 on a 180-point track makes the value roughly follow the pointer's x.
        slider->setRange(0, 180);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        scrollView.setWidget(content);
        scrollView.show();
        // Lets the show and first layout settle before any test sends events.
        QApplication::processEvents();
    }

    ControlContainableScrollView scrollView;
    FakePiano* piano;
    QWidget* pianoLabel;
    HexagonButton* key;
    QPushButton* button;
    QSlider* slider;
    int clicks = 0;
};

TEST(ControlContainableScrollView, ADragFromThePianoKeepsItsTouchAndDoesNotScroll)
{
    ScrollFixture fixture;
    // The press lands on a label inside the piano: it belongs to the piano.
    drag(fixture.pianoLabel, QPoint(10, 10), -60, false);
    EXPECT_TRUE(fixture.piano->pressed);
    EXPECT_EQ(fixture.scrollView.contentOffset(), QPoint(0, 0));
    // Ends the held press before the fixture is destroyed.
    sendMouse(
        fixture.pianoLabel, QEvent::MouseButtonRelease, fixture.pianoLabel->mapToGlobal(QPoint(10, 10)), Qt::NoButton);
}

TEST(ControlContainableScrollView, ADragFromAToneKeyDoesNotScroll)
{
    ScrollFixture fixture;
    // An offset of 250 brings the key, at content x 300, to viewport x 50.
    fixture.scrollView.setContentOffset(QPoint(250, 0));
    drag(fixture.key, QPoint(30, 30), 60);
    EXPECT_EQ(fixture.scrollView.contentOffset(), QPoint(250, 0));
}

TEST(ControlContainableScrollView, ADragFromAButtonReleasesItAndScrolls)
{
    ScrollFixture fixture;
    drag(fixture.button, QPoint(10, 10), -60, false);
    EXPECT_FALSE(fixture.button->isDown());
    // Dragging left by 60 moves the offset right by 60.
    EXPECT_EQ(fixture.scrollView.contentOffset(), QPoint(60, 0));
    sendMouse(fixture.button, QEvent::MouseButtonRelease, fixture.button->mapToGlobal(QPoint(10, 10)), Qt::NoButton);
    // The release after the cancellation produces no click.
    EXPECT_EQ(fixture.clicks, 0);

    // A tap without a drag still clicks.
    drag(fixture.button, QPoint(10, 10), 0);
    EXPECT_EQ(fixture.clicks, 1);
}

TEST(ControlContainableScrollView, ASliderKeepsItsTouch)
{
    ScrollFixture fixture;
    // Drags from track x 5 to x 105.
    drag(fixture.slider, QPoint(5, 15), 100);
    EXPECT_EQ(fixture.scrollView.contentOffset(), QPoint(0, 0));
    EXPECT_GT(fixture.slider->value(), 50);
}

TEST(ControlContainableScrollView, PagingAndDisabledScrolling)
{
    ScrollFixture fixture;
    fixture.scrollView.setPagingEnabled(true);
    drag(fixture.button, QPoint(10, 10), -130);
    EXPECT_EQ(fixture.scrollView.contentOffset(), QPoint(200, 0)); // 130 comes to rest on page 1

    // Without user scrolling nothing is cancelled: the button stays pressed under the drag.
    fixture.scrollView.setScrollEnabled(false);
    fixture.scrollView.setContentOffset(QPoint(0, 0));
    // The press at x 70 and the drag to x 30 both stay inside the 80-point button.
    drag(fixture.button, QPoint(70, 10), -40, false);
    EXPECT_EQ(fixture.scrollView.contentOffset(), QPoint(0, 0));
    EXPECT_TRUE(fixture.button->isDown());
    sendMouse(fixture.button, QEvent::MouseButtonRelease, fixture.button->mapToGlobal(QPoint(10, 10)), Qt::NoButton);
    // A count of 1 also shows that the earlier paging drag, which scrolled, produced no click.
    EXPECT_EQ(fixture.clicks, 1);

    // Nor does the wheel scroll it.
    const QPoint inside(50, 50);
    // One horizontal notch (angle delta -120) at viewport point (50, 50); the same event is sent
    // again once scrolling is enabled.
    QWheelEvent wheel(inside, fixture.scrollView.viewport()->mapToGlobal(inside), QPoint(), QPoint(-120, 0),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(fixture.scrollView.viewport(), &wheel);
    EXPECT_EQ(fixture.scrollView.contentOffset(), QPoint(0, 0));
    fixture.scrollView.setScrollEnabled(true);
    QApplication::sendEvent(fixture.scrollView.viewport(), &wheel);
    EXPECT_GT(fixture.scrollView.contentOffset().x(), 0);
}

// A view that takes touch events itself, as the tone-key panel does.
class TouchPanel : public QWidget {
public:
    explicit TouchPanel(QWidget* parent)
        : QWidget(parent)
    {
        // Without this attribute Qt does not deliver touch events to the widget.
        setAttribute(Qt::WA_AcceptTouchEvents);
    }
    QList<QEvent::Type> touches;

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            touches.append(event->type());
            // Accepting TouchBegin makes Qt send the rest of the sequence to this widget.
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

TEST(ControlContainableScrollView, AFingerDragOnATouchViewCancelsItsTouchAndScrolls)
{
    ScrollFixture fixture;
    auto* panel = new TouchPanel(fixture.scrollView.widget());
    // Covers the whole visible content at offset 0, so the finger lands on the panel.
    panel->setGeometry(0, 0, 200, 100);
    panel->show();
    QApplication::processEvents();
    // Ours to delete; deleting it takes it off the window system's list again.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* finger = device.get();

    // Points in the window's coordinates, which stay put while the content moves.
    QWidget* window = fixture.scrollView.window();
    // Pressed at x 150 and moved in six 10-point steps to 90: 60 points left, hence an offset of
    // 60.
    QTest::touchEvent(window, finger).press(0, QPoint(150, 40));
    for (int x = 140; x >= 90; x -= 10)
        QTest::touchEvent(window, finger).move(0, QPoint(x, 40));
    QTest::touchEvent(window, finger).release(0, QPoint(90, 40));

    EXPECT_EQ(fixture.scrollView.contentOffset(), QPoint(60, 0));
    ASSERT_FALSE(panel->touches.isEmpty());
    EXPECT_EQ(panel->touches.first(), QEvent::TouchBegin);
    // The scroll view takes over the touch: the panel sees a begin and a cancel but no end.
    EXPECT_TRUE(panel->touches.contains(QEvent::TouchCancel));
    EXPECT_FALSE(panel->touches.contains(QEvent::TouchEnd));
}

class Pages : public ScrollViewControllerDelegate {
public:
    std::optional<QList<QWidget*>> viewControllers() const override { return pages; }
    QWidget* initialViewController() const override { return initial; }
    // Counts callbacks, so tests can see that a scroll reached the delegate.
    void scrollViewControllerDidScroll() override { ++scrolls; }

    std::optional<QList<QWidget*>> pages;
    QWidget* initial = nullptr;
    int scrolls = 0;
};

TEST(ScrollViewController, LaysOutThePagesSideBySideAndShowsTheInitialOne)
{
    Pages delegate;
    // The pages start without parents; the test expects each one reparented onto the content view,
    // which then owns it.
    delegate.pages = QList<QWidget*> { new QWidget, new QWidget, new QWidget };
    delegate.initial = (*delegate.pages)[2];
    ScrollViewController controller;
    controller.setDelegate(&delegate);
    controller.resize(300, 200);
    controller.show();
    QApplication::processEvents();

    ASSERT_TRUE(controller.isViewLoaded());
    EXPECT_EQ(controller.currentPage(), 2);
    // Three 300-point pages make the content 900 wide.
    EXPECT_EQ(controller.contentView()->size(), QSize(900, 200));
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ((*delegate.pages)[index]->parentWidget(), controller.contentView());
        EXPECT_EQ((*delegate.pages)[index]->geometry(), QRect(300 * index, 0, 300, 200));
    }
    // The initial page is index 2, so the offset is 2 × 300.
    EXPECT_EQ(controller.scrollView()->contentOffset(), QPoint(600, 0));
    // Moving to the initial page already called back the delegate.
    EXPECT_GT(delegate.scrolls, 0);
    EXPECT_FALSE(controller.scrollView()->isScrollEnabled());
    EXPECT_TRUE(controller.scrollView()->isPagingEnabled());

    // A new size keeps the page in view.
    controller.resize(400, 200);
    QApplication::processEvents();
    // Page width follows the view: 2 × 400 = 800, and page 1 moves to x 400.
    EXPECT_EQ(controller.scrollView()->contentOffset(), QPoint(800, 0));
    EXPECT_EQ((*delegate.pages)[1]->geometry(), QRect(400, 0, 400, 200));
}

TEST(ScrollViewController, WithoutPagesOrWithAForeignInitialPage)
{
    Pages empty;
    ScrollViewController emptyController;
    emptyController.setDelegate(&empty);
    emptyController.resize(300, 200);
    emptyController.show();
    QApplication::processEvents();
    EXPECT_FALSE(emptyController.viewControllers().has_value());
    // With no pages the content has zero width but keeps the view's height.
    EXPECT_EQ(emptyController.contentView()->size(), QSize(0, 200));

    Pages foreign;
    // Declared before the controller, so it outlives it.
    QWidget stranger;
    foreign.pages = QList<QWidget*> { new QWidget, new QWidget };
    foreign.initial = &stranger;
    ScrollViewController controller;
    controller.setDelegate(&foreign);
    controller.resize(300, 200);
    controller.show();
    QApplication::processEvents();
    // An initial page that is not among the pages falls back to page 0.
    EXPECT_EQ(controller.currentPage(), 0);
    EXPECT_EQ(controller.scrollView()->contentOffset(), QPoint(0, 0));
}

} // namespace
