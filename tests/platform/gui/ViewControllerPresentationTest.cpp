// The presentation layer: cards over a dimmed backdrop inside the presenter's window, one
// at a time per presenter, dismissed by their presenter, by a click on the backdrop when
// the card agrees, and animated on the presenter's clock.
#include "platform/VirtualScheduler.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ViewController.h"
#include "support/DeferredDeletes.h"
#include "support/RecordingViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const PresentationStyle card = PresentationStyle::modalCard(QSize(300, 400), 12);

// Deletes what deleteLater() left behind.

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(390, 780);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        presenter = new RecordingViewController("root", log);
        layout->addWidget(presenter);
        window.show();
        presenter->beginAppearanceTransition(true, false);
        presenter->endAppearanceTransition();
        log.clear();
    }

    // A new screen logging into the shared log, to be presented.
    RecordingViewController* screen(const QString& name) { return new RecordingViewController(name, log); }
    // The backdrop and card of a presented screen.
    static QWidget* containerOf(QWidget* screen) { return screen->parentWidget()->parentWidget(); }
    static QWidget* cardOf(QWidget* screen) { return screen->parentWidget(); }

    QStringList log;
    QWidget window;
    RecordingViewController* presenter = nullptr;
};

TEST_F(PresentationTest, PresentedScreenAppearsCentredInTheWindowOverTheBackdrop)
{
    int completions = 0;
    auto* shown = screen("card");
    presenter->present(shown, card, false, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(log, QStringList({ "card:viewDidLoad", "card:viewWillAppear", "card:viewDidAppear" }));
    EXPECT_EQ(presenter->presentedViewController(), shown);
    EXPECT_EQ(shown->presentingViewController(), presenter);
    EXPECT_EQ(presenter->topMostViewController(), shown);
    // A child of the window, not a window of its own, covering it; the card centred.
    EXPECT_FALSE(shown->isWindow());
    EXPECT_EQ(shown->window(), &window);
    QWidget* container = containerOf(shown);
    EXPECT_EQ(container->parentWidget(), &window);
    EXPECT_EQ(container->geometry(), window.rect());
    EXPECT_EQ(cardOf(shown)->geometry(), QRect(45, 190, 300, 400));
    EXPECT_EQ(shown->size(), QSize(300, 400));
    EXPECT_TRUE(shown->isVisible());

    // The backdrop follows the window's size.
    window.resize(500, 900);
    EXPECT_EQ(container->geometry(), QRect(0, 0, 500, 900));
    EXPECT_EQ(cardOf(shown)->geometry(), QRect(100, 250, 300, 400));
}

TEST_F(PresentationTest, SecondPresentationWhileOneIsUpIsRefusedLoggedAndItsScreenDeleted)
{
    auto* first = screen("first");
    presenter->present(first, card, false);
    log.clear();

    QStringList messages;
    static QStringList* sink = nullptr;
    sink = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { *sink << message; });
    bool completed = false;
    QPointer<RecordingViewController> second = screen("second");
    presenter->present(second, card, false, [&] { completed = true; });
    qInstallMessageHandler(previous);

    EXPECT_FALSE(completed);
    EXPECT_EQ(presenter->presentedViewController(), first);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Refused")) << messages[0].toStdString();
    flushDeletions();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(window.findChildren<RecordingViewController*>().size(), 2);

    // The presented screen itself may present over it.
    auto* third = screen("third");
    first->present(third, card, false);
    EXPECT_EQ(first->presentedViewController(), third);
    EXPECT_EQ(presenter->topMostViewController(), third);
    // Once the first is gone the presenter presents again.
    presenter->dismiss(false);
    auto* fourth = screen("fourth");
    presenter->present(fourth, card, false);
    EXPECT_EQ(presenter->presentedViewController(), fourth);
}

struct BackdropCase {
    const char* name;
    bool focusInField;
    bool answer;
};

class BackdropClickTest : public PresentationTest, public ::testing::WithParamInterface<BackdropCase> { };

TEST_P(BackdropClickTest, AsksTheCardWhetherTheKeyboardShowsAndGoesOnlyWhenItAgrees)
{
    auto* shown = screen("card");
    auto* layout = new QVBoxLayout(shown);
    auto* field = new QLineEdit(shown);
    auto* other = new QWidget(shown);
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(other);
    shown->dismissAnswer = GetParam().answer;
    presenter->present(shown, card, false);
    QApplication::setActiveWindow(&window);
    (GetParam().focusInField ? static_cast<QWidget*>(field) : other)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), GetParam().focusInField ? static_cast<QWidget*>(field) : other);

    QPointer<RecordingViewController> watched = shown;
    QWidget* container = containerOf(shown);
    // A click on the card itself asks nothing.
    QTest::mouseClick(container, Qt::LeftButton, {}, QPoint(195, 390));
    EXPECT_TRUE(shown->askedWithKeyboard.isEmpty());
    // One on the backdrop above the card.
    QTest::mouseClick(container, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_FALSE(watched.isNull());
    EXPECT_EQ(shown->askedWithKeyboard, QList<bool>({ GetParam().focusInField }));
    // Agreeing starts an animated dismissal (on the main clock: it has started, not ended).
    EXPECT_EQ(shown->isBeingDismissed(), GetParam().answer);
    EXPECT_EQ(log.contains("card:viewWillDisappear animated"), GetParam().answer);
    if (GetParam().answer) {
        presenter->dismiss(false);
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
    } else {
        EXPECT_EQ(presenter->presentedViewController(), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BackdropClickTest,
    ::testing::Values(BackdropCase { "FieldFocusedCardStays", true, false },
        BackdropCase { "FieldFocusedCardGoes", true, true }, BackdropCase { "NoFieldFocusedCardStays", false, false },
        BackdropCase { "NoFieldFocusedCardGoes", false, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresentationTest, DismissingAScreenThatPresentsAnotherTakesBothTopFirst)
{
    QPointer<RecordingViewController> middle = screen("middle");
    QPointer<RecordingViewController> top = screen("top");
    presenter->present(middle, card, false);
    middle->present(top, card, false);
    log.clear();

    int completions = 0;
    // Asked of the middle screen, which presents: it dismisses what it presents... the
    // presenter dismisses the middle one, with what stands on it.
    presenter->dismiss(false, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(log.mid(0, 4),
        QStringList({ "top:viewWillDisappear", "top:viewDidDisappear", "middle:viewWillDisappear",
            "middle:viewDidDisappear" }));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    flushDeletions();
    EXPECT_TRUE(middle.isNull());
    EXPECT_TRUE(top.isNull());
    EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("presentationContainer")).isEmpty());

    // A presented screen dismissing itself when it presents nothing goes from its presenter.
    auto* alone = screen("alone");
    presenter->present(alone, card, false);
    alone->dismiss(false);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, AnimatedPresentAndDismissCompleteAfterThreeTenthsOfASecondOnTheClock)
{
    VirtualScheduler clock;
    presenter->setTransitionScheduler(clock);
    bool presented = false;
    auto* shown = screen("card");
    presenter->present(shown, card, true, [&] { presented = true; });
    EXPECT_EQ(log, QStringList({ "card:viewDidLoad", "card:viewWillAppear animated" }));
    // Slides up from below the window.
    EXPECT_GT(cardOf(shown)->y(), 190);
    clock.advance(299ms);
    EXPECT_FALSE(presented);
    clock.advance(1ms);
    EXPECT_TRUE(presented);
    EXPECT_EQ(log.last(), "card:viewDidAppear animated");
    EXPECT_EQ(cardOf(shown)->geometry(), QRect(45, 190, 300, 400));

    log.clear();
    bool dismissed = false;
    bool alsoDismissed = false;
    presenter->dismiss(true, [&] { dismissed = true; });
    // Asked again while it leaves: the second completion runs with the first.
    presenter->dismiss(true, [&] { alsoDismissed = true; });
    EXPECT_TRUE(shown->isBeingDismissed());
    EXPECT_EQ(log, QStringList({ "card:viewWillDisappear animated" }));
    clock.advance(299ms);
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(presenter->presentedViewController(), shown);
    clock.advance(1ms);
    EXPECT_TRUE(dismissed);
    EXPECT_TRUE(alsoDismissed);
    EXPECT_EQ(log.last(), "card:viewDidDisappear animated");
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, PresentingWhileTheLastCardStillLeavesEndsItsExitFirst)
{
    VirtualScheduler clock;
    presenter->setTransitionScheduler(clock);
    auto* leaving = screen("leaving");
    presenter->present(leaving, card, false);
    bool dismissed = false;
    presenter->dismiss(true, [&] { dismissed = true; });
    auto* next = screen("next");
    presenter->present(next, card, false);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(presenter->presentedViewController(), next);
    EXPECT_TRUE(log.contains("leaving:viewDidDisappear animated"));
}

TEST_F(PresentationTest, AScreenPushedInsideARoundedCardLeavesNoBackdropAlongTheCardsBottomEdge)
{
    // Opaque white screens in a rounded card over a white window: the dimmed backdrop shows
    // only beyond the card's corners, never inside the card once a push has slid in.
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setAutoFillBackground(true);
    auto opaque = [&](ViewController* shown) {
        shown->setPalette(white);
        shown->setAutoFillBackground(true);
        return shown;
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    VirtualScheduler clock;
    auto* navigation = new NavigationController(opaque(screen("form")));
    navigation->setTransitionScheduler(clock);
    presenter->present(navigation, card, false);
    QWidget* cardView = cardOf(navigation);
    ViewController* list = opaque(screen("list"));
    navigation->pushViewController(list, true);
    // The slide in small steps, each one drawn into the window before the next move.
    for (int step = 0; step < 40; ++step) {
        clock.advance(10ms);
        window.repaint();
    }
    ASSERT_EQ(navigation->topViewController(), list);
    ASSERT_EQ(list->x(), 0);
    const QImage shot
        = window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()).toImage();
    const QRect inside = cardView->geometry().adjusted(card.cornerRadius, 0, -card.cornerRadius, 0);
    QList<int> backdrop;
    for (int y = inside.bottom() - card.cornerRadius; y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (shot.pixelColor(x, y) != QColor(Qt::white))
                backdrop << x;
    EXPECT_TRUE(backdrop.isEmpty()) << "backdrop inside the card at x " << backdrop.first() << " and "
                                    << backdrop.size() - 1 << " more pixels";
}

TEST_F(PresentationTest, DeletingThePresenterTakesWhatItPresents)
{
    QPointer<RecordingViewController> shown = screen("card");
    presenter->present(shown, card, false);
    delete presenter;
    presenter = nullptr;
    flushDeletions();
    EXPECT_TRUE(shown.isNull());
}

} // namespace
