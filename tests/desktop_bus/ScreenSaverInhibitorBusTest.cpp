/*
 * Drives ScreenSaverInhibitor against the fake screensaver service on a private session bus and
 * checks the exact Inhibit and UnInhibit calls that service receives. screenSaverCallsInShort
 * keeps only each call's name and cookie, and the fake hands out cookies counting up from 41, so a
 * second inhibition within one test gets 42. The tests cover repeated inhibit and uninhibit calls,
 * release on destruction, a missing service or bus, and the tab bar's rule that ties inhibition to
 * the window being on screen through ApplicationEvents.
 */
#include "app/MainTabBarController.h"
#include "desktop_bus/FakeDesktopBus.h"
#include "platform/ScreenSaverInhibitor.h"
#include "platform/gui/ApplicationEvents.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

using ScreenSaverBus = FakeDesktopBus;

TEST_F(ScreenSaverBus, HoldsOneInhibitionAndGivesItBackByItsCookie)
{
    {
        // Scoped so that the inhibitor is destroyed before the check after the block.
        ScreenSaverInhibitor inhibitor;
        inhibitor.inhibit();
        // A second inhibit while one is held makes no second bus call, so the record still holds a
        // single Inhibit.
        inhibitor.inhibit();
        EXPECT_TRUE(inhibitor.isInhibited());
        EXPECT_EQ(screenSaverCallsInShort(), QStringList { "Inhibit 41" });
        inhibitor.uninhibit();
        // Likewise, a second uninhibit sends nothing once the inhibition is given back.
        inhibitor.uninhibit();
        EXPECT_FALSE(inhibitor.isInhibited());
        // Inhibiting again after a release asks the service for a new cookie, which is 42 because
        // the fake counts up from 41.
        inhibitor.inhibit();
        EXPECT_EQ(screenSaverCallsInShort(), (QStringList { "Inhibit 41", "UnInhibit 41", "Inhibit 42" }));
    }
    // An inhibitor that goes gives its inhibition back.
    EXPECT_EQ(screenSaverCallsInShort(), (QStringList { "Inhibit 41", "UnInhibit 41", "Inhibit 42", "UnInhibit 42" }));
    // The full record carries the application name after the cookie, because the fake formats
    // Inhibit calls as cookie, application, then the reason in brackets.
    const QStringList calls = screenSaverCalls();
    EXPECT_TRUE(calls.value(0).startsWith(QStringLiteral("Inhibit 41 ") + QCoreApplication::applicationName()))
        << calls.value(0).toStdString();
}

TEST_F(ScreenSaverBus, WithoutTheServiceOrABusNothingIsHeldAndOneLineIsLogged)
{
    // Only the screensaver's name is dropped, so withoutService still reaches the bus but finds no
    // one answering that name.
    dropService(QStringLiteral("org.freedesktop.ScreenSaver"));
    LogCapture log;
    ScreenSaverInhibitor withoutService;
    // A bus address whose socket path does not exist, so this inhibitor never has a connection at
    // all.
    ScreenSaverInhibitor withoutBus(QStringLiteral("unix:path=/nonexistent/veltoro-no-bus"));
    // Three rounds for each inhibitor, so repeated failures are shown to add no further log lines.
    for (int i = 0; i < 3; ++i) {
        for (ScreenSaverInhibitor* inhibitor : { &withoutService, &withoutBus }) {
            inhibitor->inhibit();
            EXPECT_FALSE(inhibitor->isInhibited());
            inhibitor->uninhibit();
        }
    }
    // Only lines that mention the screensaver are counted, so other logging cannot change the
    // result; the expected 2 is one line per inhibitor.
    int lines = 0;
    for (const QString& line : log.lines())
        lines += line.contains(QStringLiteral("screensaver")) ? 1 : 0;
    EXPECT_EQ(lines, 2) << log.lines().join(QLatin1Char('\n')).toStdString();
}

// The tab bar's idle-timer rule over a real window: held while shown, given back when
// minimised, held again when restored, given back at quit.
TEST_F(ScreenSaverBus, TheWindowKeepsTheScreenOnWhileItIsOnScreen)
{
    ApplicationEvents events;
    ScreenSaverInhibitor inhibitor;
    QObject context;
    // Installs the tab bar's screen-awake rule over these events and this inhibitor, so everything
    // that follows tests the rule rather than the inhibitor alone.
    MainTabBarController::keepScreenAwake(events, inhibitor, &context);
    QWidget window;
    window.resize(200, 200);
    // The window is watched before it is first shown, and nothing is inhibited while it stays
    // hidden.
    events.watch(&window);
    EXPECT_TRUE(screenSaverCallsInShort().isEmpty());

    window.show();
    EXPECT_EQ(screenSaverCallsInShort(), QStringList { "Inhibit 41" });
    window.showMinimized();
    EXPECT_EQ(screenSaverCallsInShort(), (QStringList { "Inhibit 41", "UnInhibit 41" }));
    window.showNormal();
    EXPECT_EQ(screenSaverCallsInShort(), (QStringList { "Inhibit 41", "UnInhibit 41", "Inhibit 42" }));
    // Emitted by hand in place of a real application quit.
    emit events.willTerminate();
    EXPECT_EQ(screenSaverCallsInShort(), (QStringList { "Inhibit 41", "UnInhibit 41", "Inhibit 42", "UnInhibit 42" }));
}

} // namespace
