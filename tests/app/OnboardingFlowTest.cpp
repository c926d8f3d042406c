// The onboarding sequence: the first page, the page indicator, each step to the next page,
// the hand-over to the delegate, the navigator's lifetime and the last page's confetti.
#include "OnboardingTestSupport.h"
#include "app/OnboardingCompleteViewController.h"
#include "app/OnboardingExperienceLevelViewController.h"
#include "app/OnboardingInstrumentViewController.h"
#include "app/OnboardingWelcomeViewController.h"
#include "app/RaisedButton.h"
#include "ui/CollectionView.h"
#include "ui/ViewAlpha.h"
#include "ui/ZoConfettiView.h"

#include <QApplication>
#include <QMovie>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

namespace {

using namespace std::chrono_literals;
using Destination = OnboardingNavigator::Destination;

TEST_F(OnboardingTest, StartingShowsTheWelcomePageAtOnceWithTheIndicatorOnTheFirstDot)
{
    // Only a weak reference is kept here, so the navigator outliving this line proves that
    // something else, the page, holds it.
    std::weak_ptr<OnboardingNavigator> navigator = start();

    // The first page is placed without a slide. Later steps do slide, as the next test shows.
    EXPECT_FALSE(navigation->isTransitioning()) << "the first page is not slid in";
    ASSERT_EQ(navigation->viewControllers().size(), 1);
    auto* welcome = top<OnboardingWelcomeViewController>();
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(welcome->isAppeared());
    // With the navigation bar hidden, the page takes the whole screen.
    EXPECT_EQ(welcome->geometry(), navigation->rect()) << "no bar above the page";
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(navigation->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(logged(), QStringList({ "view:Onboarding", "view:Onboarding Welcome" }));
    ASSERT_TRUE(welcome->bassImageView->movie());
    EXPECT_TRUE(welcome->bassImageView->movie()->isValid()) << "the picture \"group\" is found";
    EXPECT_EQ(welcome->bassImageView->movie()->state(), QMovie::Running);

    EXPECT_FALSE(navigator.expired()) << "the page holds the navigator";
    PageControl* dots = navigator.lock()->pageControl();
    EXPECT_EQ(dots->numberOfPages(), 4);
    EXPECT_EQ(dots->currentPage(), 0);
    EXPECT_EQ(dots->colorOfPage(0), QColor("#0B62C4")) << "the theme's tint";
    // The first dot is the tint and the others are a faint blue, so only the current page stands
    // out.
    EXPECT_EQ(dots->colorOfPage(1), QColor(0, 122, 255, 51));
    // The indicator lets clicks through to the page beneath it.
    EXPECT_TRUE(dots->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(dots->parentWidget(), navigation.data());
    EXPECT_EQ(dots->height(), 44);
    // bottom() is inclusive, so bottom() + 1 is the indicator's lower edge: 844 − 20 = 824, which
    // is 20 points above the screen's bottom. The centre x of 195 is half of 390.
    EXPECT_EQ(dots->geometry().bottom() + 1, 844 - 20);
    EXPECT_NEAR(dots->geometry().center().x(), 195, 1);

    // After a resize to 400 × 700, the indicator moves to end at 680 and centres on 200.
    navigation->resize(400, 700);
    EXPECT_EQ(dots->geometry().bottom() + 1, 700 - 20) << "the indicator follows the screen's size";
    EXPECT_NEAR(dots->geometry().center().x(), 200, 1);
}

// Each way through the pages, by the real buttons and grid: the page shown and the dot lit
// after every step, what is logged, and that the indicator stays above every page.
TEST_F(OnboardingTest, EachStepShowsTheNextPageWithItsDot)
{
    struct Way {
        const char* name;
        bool pickPreset; // a preset from the grid, else "Skip"
        std::function<RaisedButton*(OnboardingExperienceLevelViewController&)> level;
        QString levelName;
    };
    const Way ways[] = {
        { "preset, beginner", true, [](auto& page) { return page.beginnerButton.data(); }, "Beginner" },
        { "skip, intermediate", false, [](auto& page) { return page.intermediateButton.data(); }, "Intermediate" },
        { "preset, advanced", true, [](auto& page) { return page.advancedButton.data(); }, "Advanced" },
    };
    // Each way rebuilds the fixture and starts afresh, so no page or log carries over from the
    // previous way.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        delete navigation.data();
        SetUp();
        start();
        // Qt stacks sibling widgets in child-list order, with later children painted on top. A
        // higher index therefore means the dots are drawn over the page.
        auto dotsAboveTopPage = [this] {
            const QObjectList children = navigation->children();
            return children.indexOf(navigator()->pageControl()) > children.indexOf(navigation->topViewController());
        };

        QTest::mouseClick(top<OnboardingWelcomeViewController>()->continueButton, Qt::LeftButton);
        EXPECT_TRUE(navigation->isTransitioning()) << "pages after the first slide in";
        EXPECT_TRUE(dotsAboveTopPage()) << "while sliding";
        settle();
        auto* instrument = top<OnboardingInstrumentViewController>();
        ASSERT_TRUE(instrument);
        EXPECT_EQ(currentPage(), 1);

        if (way.pickPreset) {
            CollectionView& grid = *instrument->collectionView;
            grid.layoutIfNeeded();
            QWidget* cell = grid.cellForItem(IndexPath { 0, 1 });
            ASSERT_TRUE(cell);
            // A real click on the second cell goes through the grid's viewport, in whose
            // coordinates the cell geometry is given. It picks the "Voice" preset.
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell->geometry().center());
        } else {
            QTest::mouseClick(instrument->skipButton, Qt::LeftButton);
        }
        settle();
        auto* level = top<OnboardingExperienceLevelViewController>();
        ASSERT_TRUE(level);
        EXPECT_EQ(currentPage(), 2);

        QTest::mouseClick(way.level(*level), Qt::LeftButton);
        settle();
        auto* complete = top<OnboardingCompleteViewController>();
        ASSERT_TRUE(complete);
        EXPECT_EQ(currentPage(), 3);
        EXPECT_TRUE(dotsAboveTopPage());

        const QString choice = way.pickPreset ? "Instrument@Onboarding Instrument" : "Skip@Onboarding Instrument";
        // The exact order shows that each page logs its view after the button that led to it.
        EXPECT_EQ(logged(),
            QStringList({ "view:Onboarding", "view:Onboarding Welcome", "Continue@Onboarding Welcome",
                "view:Onboarding Instrument", choice, "view:Onboarding Experience",
                way.levelName + "@Onboarding Experience", "view:Onboarding Complete" }));

        // Each "Let's Go" hands over once and pushes nothing.
        for (int tap = 1; tap <= 2; ++tap) {
            // Tapping twice checks that every tap reaches the delegate, while the stack stays at
            // four pages with the last dot lit.
            QTest::mouseClick(complete->letsGoButton, Qt::LeftButton);
            settle();
            EXPECT_EQ(delegate.calls, tap);
            EXPECT_EQ(navigation->viewControllers().size(), 4);
            EXPECT_EQ(navigation->topViewController(), complete);
            EXPECT_EQ(currentPage(), 3);
        }
        EXPECT_EQ(logged().count("Let's Go@Onboarding Complete"), 2);
        // The call count is cleared by hand before the next way.
        delegate.calls = 0;
    }
}

TEST_F(OnboardingTest, LeavingTheLastPageWithoutADelegateDoesNothing)
{
    // start(false) runs without a delegate. The test then jumps straight to the last page, so the
    // stack holds only two pages.
    start(false);
    auto* welcome = top<OnboardingWelcomeViewController>();
    welcome->navigator->navigate(Destination::complete, false);
    auto* complete = top<OnboardingCompleteViewController>();
    ASSERT_TRUE(complete);
    QTest::mouseClick(complete->letsGoButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(navigation->viewControllers().size(), 2);
    EXPECT_EQ(navigation->topViewController(), complete);
    EXPECT_EQ(delegate.calls, 0);
}

TEST_F(OnboardingTest, TheNavigatorLivesAsLongAsAPageAndDropsPagesWithNowhereToGo)
{
    std::weak_ptr<OnboardingNavigator> weak = start();
    QPointer<PageControl> dots = weak.lock()->pageControl();

    // The navigation screen goes (its pages with it) while the creator still holds on.
    auto held = weak.lock();
    // Deleting the navigation screen destroys its pages and the references they held. Only the one
    // taken above remains, and the navigator no longer has a controller.
    delete navigation.data();
    EXPECT_EQ(held.use_count(), 1) << "no page holds it any more";
    EXPECT_FALSE(held->navigationController());

    // A page is still built for a destination, then dropped.
    int pagesBefore = 0;
    for (QWidget* widget : QApplication::allWidgets())
        pagesBefore += qobject_cast<OnboardingPage*>(widget) ? 1 : 0;
    EXPECT_EQ(pagesBefore, 0);
    // With no controller, navigating still builds the page, but nothing keeps it. No
    // OnboardingPage widget survives, and the navigator gains no reference.
    for (Destination destination : { Destination::instrument, Destination::complete }) {
        held->navigate(destination, false);
        int pages = 0;
        for (QWidget* widget : QApplication::allWidgets())
            pages += qobject_cast<OnboardingPage*>(widget) ? 1 : 0;
        EXPECT_EQ(pages, 0);
        EXPECT_EQ(held.use_count(), 1);
    }
    // The two events are those logged at start. The dropped pages never loaded, so they logged no
    // view.
    EXPECT_TRUE(analytics->events.size() == 2) << "dropped pages never load";

    held.reset();
    EXPECT_TRUE(weak.expired());
    // The QPointer clears because the page control was destroyed along with the last reference to
    // its navigator.
    EXPECT_FALSE(dots) << "the indicator goes with its navigator";
}

TEST_F(OnboardingTest, ViewControllerForADestinationMovesTheDotAndHoldsTheNavigator)
{
    // Here start() returns the shared navigator, which is kept for comparison with each page's own
    // reference.
    auto navigator = start();
    const struct {
        Destination destination;
        int dot;
        const char* className;
    } cases[] = {
        { Destination::complete, 3, "OnboardingCompleteViewController" },
        { Destination::instrument, 1, "OnboardingInstrumentViewController" },
        { Destination::experienceLevel, 2, "OnboardingExperienceLevelViewController" },
        { Destination::completed, 2, "ViewController" },
        { Destination::welcome, 0, "OnboardingWelcomeViewController" },
    };
    for (const auto& c : cases) {
        // The page is never pushed, so the unique_ptr owns it and deletes it at the end of each
        // case.
        std::unique_ptr<ViewController> page(navigator->viewController(c.destination));
        EXPECT_STREQ(page->metaObject()->className(), c.className);
        EXPECT_EQ(navigator->pageControl()->currentPage(), c.dot) << c.className;
        // Only onboarding pages carry a navigator, and it must be the same shared object.
        if (auto* onboarding = qobject_cast<OnboardingPage*>(page.get())) {
            EXPECT_EQ(onboarding->navigator, navigator);
        }
    }
    EXPECT_EQ(navigation->viewControllers().size(), 1) << "building a page pushes nothing";
}

TEST_F(OnboardingTest, TheLastPagesConfettiFadesInDuringTheSecondSecond)
{
    start();
    top<OnboardingWelcomeViewController>()->navigator->navigate(Destination::complete, false);
    auto* complete = top<OnboardingCompleteViewController>();
    ASSERT_TRUE(complete);
    ZoConfettiView& confetti = *complete->confettiView;

    EXPECT_EQ(confetti.colors, QList<QColor>({ QColor("#21CE98"), QColor("#E01078"), QColor("#1C0C47") }));
    EXPECT_EQ(confetti.type.kind, ZoConfettiView::ConfettiType::Kind::image);
    EXPECT_FALSE(confetti.type.picture.isNull()) << "the picture \"confetti\" is found";
    EXPECT_FLOAT_EQ(confetti.intensity, 0.8f);
    EXPECT_TRUE(confetti.isActive());
    ASSERT_TRUE(complete->bassImageView->movie());
    EXPECT_EQ(complete->bassImageView->movie()->state(), QMovie::Running);

    EXPECT_EQ(ViewAlpha::get(&confetti), 0.0);
    // At 990 ms the confetti is still fully transparent. At 1500 ms it is part-way, between 0.2
    // and 0.8. At 2000 ms it is opaque.
    clock.advance(990ms);
    EXPECT_EQ(ViewAlpha::get(&confetti), 0.0) << "still hidden just before a second";
    clock.advance(510ms);
    const double halfway = ViewAlpha::get(&confetti);
    EXPECT_GT(halfway, 0.2);
    EXPECT_LT(halfway, 0.8);
    clock.advance(500ms);
    EXPECT_EQ(ViewAlpha::get(&confetti), 1.0) << "fully shown two seconds after loading";
    EXPECT_TRUE(confetti.isActive()) << "it keeps falling";
}

// The scene's way in: the returned screen holds the only references, its pages appear
// when a window shows it, and the last page reaches the delegate given at the start.
TEST_F(OnboardingTest, StartedForTheSceneItRunsInTheWindowUntilTheDelegateIsTold)
{
    // The QPointer clears itself if the returned screen is deleted, so the check catches a screen
    // that did not survive the start.
    QPointer<NavigationController> root = OnboardingNavigator::start(&delegate);
    ASSERT_TRUE(root);
    auto* welcome = qobject_cast<OnboardingWelcomeViewController*>(root->topViewController());
    ASSERT_TRUE(welcome);
    // Nothing is built before a window shows the screen, yet the page already holds the navigator
    // as its only owner.
    EXPECT_FALSE(welcome->isViewLoaded()) << "nothing shows before the window does";
    EXPECT_EQ(welcome->navigator.use_count(), 1) << "the page alone holds the navigator";
    EXPECT_EQ(welcome->navigator->delegate(), &delegate);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // addWidget reparents the screen into the window, so the window deletes it at the end of the
    // test.
    layout->addWidget(root);
    window.resize(390, 844);
    window.show();
    EXPECT_TRUE(welcome->isAppeared());
    EXPECT_EQ(logged(), QStringList({ "view:Onboarding", "view:Onboarding Welcome" }));

    welcome->navigator->navigate(Destination::complete, false);
    auto* complete = qobject_cast<OnboardingCompleteViewController*>(root->topViewController());
    ASSERT_TRUE(complete);
    EXPECT_TRUE(complete->isAppeared());
    // The delegate is told straight from the click, with no settle in between.
    QTest::mouseClick(complete->letsGoButton, Qt::LeftButton);
    EXPECT_EQ(delegate.calls, 1);

    // Hiding the window makes the top page disappear as well.
    window.hide();
    EXPECT_FALSE(complete->isAppeared());
}

} // namespace
