/*
 * Tests how DesktopAppearance reads the desktop colour scheme from a settings portal on the test's
 * private session bus, which FakeDesktopBus serves and announces. Scheme 1 reads as dark and 2 as
 * light; 0 and 3 read as unspecified, whether sent plain or nested. Change signals pass on only
 * for the appearance group's color-scheme key, in the order they were sent. Without the portal, or
 * without any bus, the reader falls back to unspecified and logs one failure per reader. The last
 * test follows a change through MainTabBarController to the theme ThemeManager has loaded.
 */
#include "app/MainTabBarController.h"
#include "desktop_bus/FakeDesktopBus.h"
#include "model/Settings.h"
#include "platform/DesktopAppearance.h"
#include "platform/gui/ThemeManager.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// An address where no bus listens.
const QString noBusAddress = QStringLiteral("unix:path=/nonexistent/veltoro-no-bus");

using DesktopAppearanceBus = FakeDesktopBus;

TEST_F(DesktopAppearanceBus, ReadsEachColorSchemePlainOrNested)
{
    struct Case {
        uint scheme;
        InterfaceStyle expected;
    };
    const Case cases[] = {
        { 0, InterfaceStyle::unspecified },
        { 1, InterfaceStyle::dark },
        { 2, InterfaceStyle::light },
        { 3, InterfaceStyle::unspecified },
    };
    DesktopAppearance reader;
    // Each case is checked in both encodings the fake can serve.
    for (bool nested : { false, true }) {
        for (const Case& c : cases) {
            setColorScheme(c.scheme, nested);
            EXPECT_EQ(reader.interfaceStyle(), c.expected) << "scheme " << c.scheme << (nested ? " nested" : "");
        }
    }
}

TEST_F(DesktopAppearanceBus, PassesOnTheAppearanceChangeAndNothingElse)
{
    DesktopAppearance reader;
    QSignalSpy changes(&reader, &DesktopAppearance::interfaceStyleChanged);
    // This confirms the reader's subscription is live and empties the spy, so only the
    // announcements below are counted.
    announceUntilHeard(changes, 0);
    // Signals arrive in the order sent: other settings first, then the two changes.
    announce(QStringLiteral("org.freedesktop.other"), colorScheme, 1);
    announce(appearance, QStringLiteral("accent-color"), 1);
    announce(appearance, colorScheme, 1, true);
    announce(appearance, colorScheme, 2);
    ASSERT_EVENTUALLY_EQ(changes.size(), 2, 60000);
    // Once two changes have arrived, the short wait catches a third one that must not come.
    QTest::qWait(100);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).at(0).value<InterfaceStyle>(), InterfaceStyle::dark);
    EXPECT_EQ(changes.at(1).at(0).value<InterfaceStyle>(), InterfaceStyle::light);
}

TEST_F(DesktopAppearanceBus, WithoutPortalOrBusReadsUnspecifiedAndLogsOnce)
{
    setColorScheme(1, false);
    // The reader on the session bus now finds no portal, while `unconnected` points at an address
    // where no bus listens.
    dropService(QStringLiteral("org.freedesktop.portal.Desktop"));
    LogCapture log;
    DesktopAppearance reader;
    DesktopAppearance unconnected(noBusAddress);
    // Three reads from each reader would log six lines if every read logged; the expected count of
    // two means one line per reader.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.interfaceStyle(), InterfaceStyle::unspecified);
        EXPECT_EQ(unconnected.interfaceStyle(), InterfaceStyle::unspecified);
    }
    int failures = 0;
    for (const QString& line : log.lines())
        failures += line.contains(QStringLiteral("desktop appearance unknown")) ? 1 : 0;
    EXPECT_EQ(failures, 2) << log.lines().join(QLatin1Char('\n')).toStdString();
}

// The desktop's change, through the bus, reaches the tab bar's appearance rule at once.
TEST_F(DesktopAppearanceBus, AChangeOnTheBusSwitchesTheThemeThroughTheTabBar)
{
    DesktopAppearance reader;
    QSignalSpy changes(&reader, &DesktopAppearance::interfaceStyleChanged);
    announceUntilHeard(changes, 0);
    MainTabBarController tabBar;
    tabBar.setDesktopAppearance(&reader);
    // Auto theme makes the tab bar follow the desktop, and starting from the light theme makes the
    // switch to dark visible.
    Settings::shared().bThemeAuto = true;
    ASSERT_TRUE(ThemeManager::shared().loadTheme(QStringLiteral("OriginalLight")));

    // The served value and the announced value are kept the same, so a re-read after the signal
    // agrees with it.
    setColorScheme(1, true);
    announce(appearance, colorScheme, 1, true);
    ASSERT_EVENTUALLY_EQ(ThemeManager::shared().themeName(), QStringLiteral("OriginalDark"), 60000);
    setColorScheme(2, false);
    announce(appearance, colorScheme, 2, false);
    ASSERT_EVENTUALLY_EQ(ThemeManager::shared().themeName(), QStringLiteral("OriginalLight"), 60000);
}

} // namespace
