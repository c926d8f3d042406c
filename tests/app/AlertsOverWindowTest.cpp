// Once the start-up has installed the alert presenter, an alert raised through
// AlertPresenter::current() (as the audio service and the recorder raise theirs) shows
// over the main window's current screen, inside the window.
#include "app/MainWindow.h"
#include "app/VeltoroAppDelegate.h"
#include "platform/AlertPresenter.h"
#include "platform/gui/AlertController.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class AlertsOverWindowTest : public ::testing::Test {
protected:
    void TearDown() override { AlertPresenter::setCurrent(nullptr); }
};

TEST_F(AlertsOverWindowTest, AlertRaisedThroughTheCurrentPresenterAppearsOverTheWindow)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    VeltoroAppDelegate::showAlertsIn(window);

    bool answered = false;
    AlertPresenter::current().present({ "Microphone", "The input could not be opened",
        { { "Ok", Alert::ActionStyle::Cancel, [&] { answered = true; } } } });
    auto* alert = window.findChild<AlertController*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->titleLabel()->text(), "Microphone");
    EXPECT_FALSE(alert->isWindow());
    EXPECT_EQ(alert->window(), &window);
    auto* tuner = qobject_cast<ViewController*>(window.screen(0));
    ASSERT_NE(tuner, nullptr);
    EXPECT_EQ(tuner->presentedViewController(), alert);
    // Above everything: the window's centre belongs to the alert once it has come in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->isAppeared(); }, 60000));
    EXPECT_TRUE(alert->isVisible());
    const QPoint centre = alert->parentWidget()->geometry().center();
    QWidget* hit = window.childAt(centre);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == alert || alert->isAncestorOf(hit)) << hit->metaObject()->className();

    // On a tab whose screen is not one of ours yet, the alert still shows over the window.
    const QPointer<AlertController> first(alert);
    alert->buttonForAction(0)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && first.isNull(); }, 60000));
    window.tabs()->setCurrentIndex(3);
    AlertPresenter::current().present(
        { "Recording", "The session could not be saved", { { "Ok", Alert::ActionStyle::Cancel, {} } } });
    EXPECT_NE(window.findChild<AlertController*>(), nullptr);
}

// An alert raised and then taken back from another thread (the audio-control thread's, once
// what it said no longer holds) goes away from over the window, unanswered.
TEST_F(AlertsOverWindowTest, AnAlertTakenBackFromAnotherThreadGoesAway)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    VeltoroAppDelegate::showAlertsIn(window);
    bool answered = false;
    auto matches = [](const Alert& alert) { return alert.title == "Microphone Not Found"; };
    std::unique_ptr<QThread> raising(QThread::create([&] {
        AlertPresenter::current().present({ "Microphone Not Found", "The chosen microphone is not there",
            { { "Ok", Alert::ActionStyle::Cancel, [&] { answered = true; } } } });
    }));
    raising->start();
    raising->wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<AlertController*>() != nullptr; }, 60000));
    const QPointer<AlertController> alert(window.findChild<AlertController*>());
    std::unique_ptr<QThread> takingBack(QThread::create([&] { AlertPresenter::current().withdraw(matches); }));
    takingBack->start();
    takingBack->wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 60000));
    EXPECT_FALSE(answered);
}

} // namespace
