// The application's start-up gives the metronome's tempo marking the stored tempo: a stored
// tempo no marking covers leaves the marking empty on the first display, and a marking made
// after the start looks up the stored tempo, not the default 60.
#include "app/MainWindow.h"
#include "app/VeltoroAppDelegate.h"
#include "audio/AudioService.h"
#include "metronome/MetronomeViewController.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "model/TempoMarkings.h"
#include "practice/PracticeTrackerService.h"
#include "support/FakeTempoSession.h"

#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(TempoMarkingAtStart, TheLaunchHandsTheMarkingsTheStoredTempo)
{
    struct Case {
        int stored;
        const char* name; // the first display's marking
        const char* description;
    };
    const Case cases[] = {
        { 350, "", "" }, // no marking covers it: none yet
        { 400, "", "" },
        { 100, "Andante Moderato", "between andante and moderato" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        Paths::setRootsForTesting({}, {});
        AudioService::sharedInstance().setTempoSession(std::make_unique<FakeTempoSession>());
        // Whatever an earlier launch of this process installed, this one must install it.
        TempoMarkings::setCurrentTempoSource(nullptr);
        Settings::shared().defaults.set(SettingsKey::tempo, c.stored);

        VeltoroAppDelegate::launch();
        EXPECT_EQ(Settings::shared().tempo, c.stored);
        TempoMarkings fresh;
        EXPECT_EQ(fresh.currentName(), c.name);

        MainWindow window;
        window.show();
        window.tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        auto* metronome = qobject_cast<MetronomeViewController*>(window.screen(1));
        ASSERT_NE(metronome, nullptr);
        EXPECT_EQ(metronome->tempoMarkingLabel->text(), c.name);
        EXPECT_EQ(metronome->tempoMarkingDescriptionLabel->text(), c.description);
        // The launch's practice counter ticks no further into later tests' databases.
        if (PracticeTrackerService::shared().isRunning())
            PracticeTrackerService::shared().setIsRunning(false);
    }
    TempoMarkings::setCurrentTempoSource(nullptr);
    Settings& settings = Settings::shared();
    settings.assign(SettingsTable::tempo, settings.tempo, SettingsTable::tempo.fallback);
}

} // namespace
