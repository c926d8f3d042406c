#pragma once

#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>

// Runs the fake settings portal and screensaver (tests/desktop_bus_fake) on this test's
// private session bus, from set-up to tear-down, and drives it through its control
// object. The test program runs under dbus-run-session, one bus per test.
class FakeDesktopBus : public ::testing::Test {
protected:
    // The portal's group and key of the desktop's colour scheme.
    static inline const QString appearance = QStringLiteral("org.freedesktop.appearance");
    static inline const QString colorScheme = QStringLiteral("color-scheme");

    void SetUp() override;
    void TearDown() override;

    // A method of the fake's control object; fails the test if the call fails.
    void control(const QString& method, const QVariantList& arguments = {});
    void setColorScheme(uint scheme, bool nested = false);
    void announce(const QString& group, const QString& key, uint scheme, bool nested = false);
    // A receiver's interest in a signal reaches the bus a little after it connects: this
    // announces the appearance's colour scheme again until the spy has heard it, then
    // lets stragglers arrive and clears the spy.
    void announceUntilHeard(QSignalSpy& spy, uint scheme);
    // The screensaver calls received so far, e.g. "Inhibit 41 veltoro [reason]", "UnInhibit 41".
    QStringList screenSaverCalls();
    // The calls without the application's name and the reason: "Inhibit 41", "UnInhibit 41".
    QStringList screenSaverCallsInShort();
    void dropService(const QString& name) { control(QStringLiteral("DropService"), { name }); }

private:
    QProcess fake_;
};
