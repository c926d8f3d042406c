// Notification banners and processing notes over the application.
#include "ui/Banners.h"

#include "ThemeFixture.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/ActivityIndicatorView.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/ProcessingNoteView.h"
#include "platform/gui/ViewController.h"
#include "support/ShownText.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

using std::chrono::milliseconds;

// Durations and animations run on a virtual clock: the tests move it.
class Banners : public ThemedTest {
protected:
    // Routes the shared presenter's timers to the virtual clock before anything is shown, so each
    // duration in these tests passes only when advance moves it. The 390 × 844 window is shown and
    // exposed first because the banner tests measure their geometry against it.
    void SetUp() override
    {
        ThemedTest::SetUp();
        presenter().setScheduler(clock);
        window.resize(390, 844);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The presenter is shared by every test, so an entry still up is dismissed and its exit fade
    // is run out on this test's clock. Only then is the main scheduler restored, so no banner is
    // left waiting on a clock that is about to be destroyed.
    void TearDown() override
    {
        presenter().dismissCurrent();
        advance(milliseconds(1000)); // let the exit fade end and the window go
        presenter().setScheduler(Scheduler::main());
    }
    // Moves the clock, then deletes what was closed meanwhile.
    void advance(milliseconds by)
    {
        clock.advance(by);
        // Closed banners are removed through deferred-delete events, which nothing else delivers
        // between steps. Without this line, QPointer checks on a closed banner would never become
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static BannerPresenter& presenter() { return BannerPresenter::shared(); }
    // The point is in the card's own coordinates, which is what QTest mouse events aimed at the
    // card widget expect.
    static QPoint cardCentre() { return presenter().currentWindow()->card()->rect().center(); }
    static void clickCard()
    {
        QTest::mouseClick(presenter().currentWindow()->card(), Qt::LeftButton, {}, cardCentre());
    }
    VirtualScheduler clock;
    QMainWindow window;
};

} // namespace

// Traced timeline: fade-in to full opacity at 300 ms, still showing at 1999 ms, leaving at 2000
// ms, a 200 ms exit fade, and the window deleted at 2200 ms.
TEST_F(Banners, ANotificationShowsAndIsGoneAfterItsDuration)
{
    showNotification("Enabled", "Sustain");
    ASSERT_TRUE(presenter().isShowing());
    QPointer<BannerWindow> banner = presenter().currentWindow();
    EXPECT_TRUE(banner->isVisible());
    // Only processing notes carry a name, so a notification reports an empty one.
    EXPECT_TRUE(presenter().currentName().isEmpty());
    // The banner must not take keyboard focus away from the window under it.
    EXPECT_FALSE(QApplication::focusWidget() && QApplication::focusWidget()->window() == banner.data());
    EXPECT_EQ(banner->opacity(), 0) << "it fades in";
    advance(milliseconds(300));
    EXPECT_EQ(banner->opacity(), 1);
    advance(milliseconds(1699));
    EXPECT_TRUE(presenter().isShowing()) << "still there before its 2 s are up";
    advance(milliseconds(1));
    // isShowing turns false when the exit fade starts, while the window itself still exists.
    EXPECT_FALSE(presenter().isShowing());
    ASSERT_FALSE(banner.isNull()) << "fading out";
    advance(milliseconds(199));
    EXPECT_FALSE(banner.isNull()) << "fading out for 0.2 s";
    EXPECT_GT(banner->opacity(), 0);
    advance(milliseconds(1));
    EXPECT_TRUE(banner.isNull());
}

TEST_F(Banners, NotificationContentFollowsTheTheme)
{
    // Each theme is loaded before its own show, so the colours read from the theme keys must
    // change with it.
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        showNotification("Temperament Key Changed", "D");
        const BannerWindow* banner = presenter().currentWindow();
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->attributes().background, themeColor("Global.backgroundColor"));
        const auto* view = qobject_cast<NotificationMessageView*>(banner->view());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->titleLabel()->text(), "Temperament Key Changed");
        EXPECT_EQ(view->titleLabel()->font().pixelSize(), 16);
        EXPECT_FALSE(view->titleLabel()->font().bold());
        EXPECT_EQ(view->descriptionLabel()->font().pixelSize(), 14);
        EXPECT_TRUE(view->descriptionLabel()->font().bold());
        EXPECT_EQ(view->titleLabel()->palette().color(QPalette::WindowText), themeColor("Global.textColor"));
        EXPECT_EQ(view->descriptionLabel()->palette().color(QPalette::WindowText), themeColor("Global.textColor"));
        // No image was passed, so no image label is created at all.
        EXPECT_EQ(view->imageLabel(), nullptr);
    }
}

TEST_F(Banners, AnImageIsShownAt35Points)
{
    QImage image(100, 60, QImage::Format_RGB32);
    image.fill(Qt::red);
    showNotification("Success", "Session Renamed", image);
    const auto* view = qobject_cast<NotificationMessageView*>(presenter().currentWindow()->view());
    ASSERT_NE(view->imageLabel(), nullptr);
    // A 100 × 60 image is fitted into a 35 × 35 square, both in the label's size and in its
    // pixmap.
    EXPECT_EQ(view->imageLabel()->size(), QSize(35, 35));
    EXPECT_EQ(view->imageLabel()->pixmap().size(), QSize(35, 35));
}

TEST_F(Banners, NotificationWidthIsTheScreenLessMarginsUpTo280)
{
    for (const int screenWidth : { 320, 390, 1024, 300 }) {
        window.resize(screenWidth, 600);
        // Lets the resize reach the window before the banner measures it.
        QCoreApplication::processEvents();
        showNotification("Oops", "Something went wrong");
        // The expectation uses the window's actual width. A 300 wide window gives 300 − 40 = 260,
        // while 320, 390 and 1024 all give 280.
        const int expected = std::min(window.rect().width() - 40, 280);
        EXPECT_EQ(presenter().currentWindow()->cardGeometry().width(), expected) << screenWidth;
        if (screenWidth >= 320) {
            EXPECT_EQ(expected, 280);
        }
        // Centred, 10 points below the middle.
        EXPECT_NEAR(presenter().currentWindow()->cardGeometry().center().x(), window.rect().center().x(), 1);
        EXPECT_NEAR(presenter().currentWindow()->cardGeometry().center().y(), window.rect().center().y() + 10, 1);
    }
}

TEST_F(Banners, ALongPathInADescriptionWrapsAndIsShownWhole)
{
    const QString description
        = "The voice shortcuts in /home/musician/.config/Veltoro/Veltoro/voice-shortcuts.json are not a list of voice "
          "shortcuts. They were kept as /home/musician/.config/Veltoro/Veltoro/"
          "voice-shortcuts.json.unreadable-20261215-014031.";
    for (const int screenWidth : { 390, 300 }) {
        window.resize(screenWidth, 844);
        QCoreApplication::processEvents();
        showNotification("Error", description);
        // Runs past the 300 ms fade-in before any geometry is read.
        advance(milliseconds(500));
        const auto* view = qobject_cast<NotificationMessageView*>(presenter().currentWindow()->view());
        ASSERT_NE(view, nullptr);
        QLabel* label = view->descriptionLabel();
        // The whole description must be in the label, long unbroken paths included, with nothing
        // elided.
        EXPECT_EQ(shownText(label), description);
        // Nothing cut off: the label is inside the card and as tall as its lines.
        EXPECT_LE(label->geometry().right(), view->rect().right()) << screenWidth;
        // heightForWidth is the height the wrapped text needs at the label's width, so a shorter
        // label would clip its last lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << screenWidth;
    }
}

TEST_F(Banners, ATapDismissesANotification)
{
    showNotification("Error", "Unable to Move Session");
    clickCard();
    EXPECT_FALSE(presenter().isShowing());
}

TEST_F(Banners, ThemeWithoutItsColoursShowsNothing)
{
    // Each theme lacks one usable colour: the first has no background, and the second has a number
    // as its text colour. In both cases showNotification puts nothing on screen.
    ThemeManager::shared().setTheme({ { "Global", QVariantMap { { "textColor", "#000000" } } } }, "Partial");
    showNotification("Oops", "No background");
    EXPECT_FALSE(presenter().isShowing());
    ThemeManager::shared().setTheme(
        { { "Global", QVariantMap { { "backgroundColor", "#FFFFFF" }, { "textColor", 3 } } } }, "NotAColour");
    showNotification("Oops", "No text colour");
    EXPECT_FALSE(presenter().isShowing());
}

TEST_F(Banners, AProcessingNoteStaysIgnoresTapsAndGoesByItsName)
{
    const QString name = showProcessingNote("Compressing...");
    // showProcessingNote returns the name that dismiss later needs; here it is the note's text.
    EXPECT_EQ(name, "Compressing...");
    EXPECT_EQ(presenter().currentName(), "Compressing...");
    const BannerWindow* banner = presenter().currentWindow();
    // The note card has a fixed 88 point height and the same 280 width cap as notifications. Its
    // background is plain white rather than the theme colour.
    EXPECT_EQ(banner->cardGeometry().height(), 88);
    EXPECT_LE(banner->cardGeometry().width(), 280);
    EXPECT_EQ(banner->attributes().background, QColor(Qt::white));
    const auto* view = qobject_cast<ProcessingNoteView*>(banner->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->label()->font().pixelSize(), 18);
    EXPECT_TRUE(view->label()->font().bold());
    EXPECT_TRUE(view->indicator()->isAnimating());

    // Ten seconds pass and the note is still up, because a note has no display duration.
    advance(milliseconds(10000));
    EXPECT_TRUE(presenter().isShowing()) << "no display duration";
    clickCard();
    EXPECT_TRUE(presenter().isShowing()) << "taps are absorbed";
    presenter().dismiss("Importing...");
    EXPECT_TRUE(presenter().isShowing()) << "another name leaves it";

    QPointer<BannerWindow> window = presenter().currentWindow();
    // The spy is attached just before the matching dismissal, so it counts only that one.
    QSignalSpy dismissed(&presenter(), &BannerPresenter::entryDismissed);
    presenter().dismiss(name);
    EXPECT_FALSE(presenter().isShowing());
    ASSERT_EQ(dismissed.count(), 1);
    EXPECT_EQ(dismissed.at(0).at(0).toString(), name);
    EXPECT_FALSE(window.isNull()) << "fading out";
    // The note's exit fade also takes 200 ms.
    advance(milliseconds(200));
    EXPECT_TRUE(window.isNull());
}

TEST_F(Banners, ANoteWithCancelIsWideEnoughForItsLongestTextAndItsButtonAnswers)
{
    int cancelled = 0;
    const QString widest = "Importing... 100%";
    // The third argument is the widest text the note will show, so the card is sized for it before
    // that text ever appears. The cancel handler only counts its calls.
    const QString name = showProcessingNote(
        "Importing...", [&] { ++cancelled; }, widest);
    BannerWindow* banner = presenter().currentWindow();
    advance(milliseconds(300));
    EXPECT_EQ(banner->opacity(), 1) << "a note that slides in is not left see-through";
    auto* view = qobject_cast<ProcessingNoteView*>(banner->view());
    ASSERT_NE(view, nullptr);
    QPushButton* cancel = view->cancelButton();
    ASSERT_NE(cancel, nullptr);

    // Switching to the widest text must still fit and must keep the note's name.
    updateProcessingNote(name, widest);
    EXPECT_EQ(presenter().currentName(), name) << "the note keeps its name";
    EXPECT_EQ(view->label()->text(), widest);
    // Text, indicator and button side by side inside the card, none over another.
    EXPECT_GE(view->label()->width(), view->label()->fontMetrics().horizontalAdvance(widest));
    EXPECT_LE(view->indicator()->geometry().right(), view->label()->geometry().left());
    EXPECT_LE(view->label()->geometry().right(), cancel->geometry().left());
    EXPECT_LE(cancel->geometry().right(), view->rect().right());

    // A tap on the card is absorbed; one on the button cancels.
    clickCard();
    EXPECT_EQ(cancelled, 0);
    // The button runs the handler once. The note stays up, because whoever runs the work dismisses
    // it.
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(presenter().isShowing()) << "the note goes when the work has stopped";
}

TEST_F(Banners, NewerEntriesReplaceTheOneOnScreen)
{
    showProcessingNote("Creating...");
    showNotification("Success", "Video created");
    // The notification replaced the note, so no name is current.
    EXPECT_TRUE(presenter().currentName().isEmpty());
    EXPECT_NE(qobject_cast<NotificationMessageView*>(presenter().currentWindow()->view()), nullptr);
    presenter().dismiss("Creating...");
    EXPECT_TRUE(presenter().isShowing()) << "the replaced note's name no longer matches";

    showProcessingNote("Importing...");
    QPointer<BannerWindow> first = presenter().currentWindow();
    // Showing the same name again builds a new window, and one dismissal by that name then removes
    // it.
    showProcessingNote("Importing...");
    EXPECT_NE(presenter().currentWindow(), first.data());
    presenter().dismiss("Importing...");
    EXPECT_FALSE(presenter().isShowing());
}

TEST_F(Banners, DismissalsFromOtherThreadsRunOnTheMainThread)
{
    const QString name = showProcessingNote("Compressing...");
    // The dismissal is called from a worker thread, so the presenter has to queue it to its own
    // thread instead of acting at once.
    QThread* worker = QThread::create([name] { BannerPresenter::shared().dismiss(name); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(presenter().isShowing()) << "not before the main thread runs";
    // The worker has posted the dismissal before it ended: one pass of the queue runs it.
    QCoreApplication::sendPostedEvents(&presenter(), QEvent::MetaCall);
    EXPECT_FALSE(presenter().isShowing());
}

TEST_F(Banners, ASwipeTakesTheEntryAwayAndAShortOneSpringsBack)
{
    showProcessingNote("Compressing...");
    BannerWindow* banner = presenter().currentWindow();
    // The banner position that puts its card at cardGeometry. cardGeometry is in parent
    // coordinates, and the card's own geometry is inside the banner.
    const QPoint resting = banner->cardGeometry().topLeft() - banner->card()->geometry().topLeft();
    EXPECT_LT(banner->pos().y(), resting.y()) << "it slides in from above";
    advance(milliseconds(300));
    EXPECT_EQ(banner->pos(), resting);
    QWidget* card = banner->card();
    QTest::mousePress(card, Qt::LeftButton, {}, cardCentre());
    QTest::mouseMove(card, cardCentre() + QPoint(0, 10));
    QTest::mouseRelease(card, Qt::LeftButton, {}, cardCentre() + QPoint(0, 15));
    EXPECT_TRUE(presenter().isShowing());
    // The position follows the last move (+10), not the release point at +15.
    EXPECT_EQ(banner->pos(), resting + QPoint(0, 10)) << "it follows the finger";
    advance(milliseconds(50));
    EXPECT_NE(banner->pos(), resting);
    EXPECT_NE(banner->pos(), resting + QPoint(0, 10)) << "on its way back";
    advance(milliseconds(250));
    // 50 + 250 ms: the spring back ends exactly 300 ms after the release.
    EXPECT_EQ(banner->pos(), resting) << "a short swipe springs back in 0.3 s";

    QTest::mousePress(card, Qt::LeftButton, {}, cardCentre());
    QTest::mouseMove(card, cardCentre() + QPoint(0, -30));
    // An upward drag past the threshold dismisses the entry.
    QTest::mouseRelease(card, Qt::LeftButton, {}, cardCentre() + QPoint(0, -60));
    EXPECT_FALSE(presenter().isShowing());
}

TEST_F(Banners, ShowsInsideTheWindowAboveAPresentedCardAndInAWindowOfItsOwnOnlyWithoutOne)
{
    auto* screen = new ViewController;
    window.setCentralWidget(screen);
    screen->present(new ViewController, PresentationStyle::modalCard(QSize(300, 500), 10), false);
    showNotification("Temperament Key Changed", "D");
    BannerWindow* banner = presenter().currentWindow();
    ASSERT_NE(banner, nullptr);
    // The banner is a child of the main window, not a separate top-level window.
    EXPECT_FALSE(banner->isWindow()) << "a window of its own shows a black box without a compositor";
    EXPECT_EQ(banner->parentWidget(), &window);
    advance(milliseconds(300));
    // It is drawn (an effect inside another would leave it blank): most of the card is
    // its own background, not the dimmed screen under it.
    {
        // Counts the grabbed pixels inside the card that match the banner's background colour;
        // more than half must match.
        const QImage shot = window.grab().toImage();
        const QRect card = banner->cardGeometry();
        int filled = 0;
        for (int y = card.top(); y <= card.bottom(); ++y)
            for (int x = card.left(); x <= card.right(); ++x)
                filled += QColor(shot.pixel(x, y)) == banner->attributes().background;
        EXPECT_GT(filled, card.width() * card.height() / 2);
    }
    // Over the card: the window's point under the banner's card is the banner's.
    const QPoint centre = banner->cardGeometry().center();
    // childAt finds the topmost widget at the card's centre, so a banner or banner descendant
    // there means the banner is stacked over the presented card.
    QWidget* hit = window.childAt(centre);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == banner || banner->isAncestorOf(hit)) << hit->objectName().toStdString();
    // A card presented after it stays under it too.
    screen->presentedViewController()->present(
        new ViewController, PresentationStyle::modalCard(QSize(200, 200), 10), false);
    hit = window.childAt(centre);
    EXPECT_TRUE(hit == banner || banner->isAncestorOf(hit)) << hit->objectName().toStdString();
    presenter().dismissCurrent();
    advance(milliseconds(1000));

    window.hide();
    // With the window hidden and no active window, the banner falls back to being a top-level
    // window of its own.
    QApplication::setActiveWindow(nullptr);
    showNotification("No window", "Shown on the screen");
    ASSERT_NE(presenter().currentWindow(), nullptr);
    EXPECT_TRUE(presenter().currentWindow()->isWindow());
}
