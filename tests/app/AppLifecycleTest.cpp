// The application's lifecycle on a desktop window: minimising or hiding resigns and goes to
// the background, restoring comes to the foreground and becomes active, focus is no part of
// it. Every step is posted on NotificationCenter, where the lifecycle service, the tone
// generator and the practice tracker follow it.
#include "app/AppLifecycleService.h"
#include "audio/PatchMessages.h"
#include "audio/ToneGeneratorService.h"
#include "model/DatabaseService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/DisposeBag.h"
#include "platform/VirtualScheduler.h"
#include "platform/WallClock.h"
#include "platform/gui/ApplicationEvents.h"
#include "practice/PracticeTrackerService.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <utility>

namespace {

QDateTime localNoon(int day) { return QDateTime(QDate(2026, 3, day), QTime(12, 0)); }

class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppLifecycleService::Services services;
        services.toneState = [this] { return tone; };
        services.metronomeState = [this] { return metronome; };
        services.recordState = [this] { return recorder; };
        services.startAudio = [this] { actions << "startAudio"; };
        services.stopAudio = [this] { actions << "stopAudio"; };
        services.foregroundCheck = [this] { actions << "foregroundCheck"; };
        services.clock = &clock;
        AppLifecycleService::setServicesForTesting(services);
        AppLifecycleService::postNotifications(events);
        AppLifecycleService::startObserving();
        for (const QString& name : { NotificationName::applicationDidBecomeActive,
                 NotificationName::applicationWillResignActive, NotificationName::applicationDidEnterBackground,
                 NotificationName::applicationWillEnterForeground, NotificationName::applicationWillTerminate }) {
            observers.insert(NotificationCenter::defaultCenter().addObserver(
                name, [this](const Notification& posted) { posts << posted.name; }));
        }
        events.watch(&window);
    }
    void TearDown() override
    {
        // The window hides as it goes: followed still, it would post a resignation that the
        // process's observers meet with the real services (creating the shared tone
        // generator, which then hears every later test's background too).
        events.watch(nullptr);
        AppLifecycleService::setServicesForTesting({});
    }

    // What happened since the last call, letting queued work run first.
    std::pair<QStringList, QStringList> take()
    {
        QCoreApplication::processEvents();
        return { std::exchange(posts, {}), std::exchange(actions, {}) };
    }
    void minimise()
    {
        window.showMinimized();
        QCoreApplication::processEvents();
    }
    void restore()
    {
        window.showNormal();
        QCoreApplication::processEvents();
    }

    ToneGeneratorState tone = ToneGeneratorState::off;
    MetronomeState metronome = MetronomeState::off;
    RecordState recorder = RecordState::off;
    SettableWallClock clock { localNoon(2) };
    QStringList posts;
    QStringList actions;
    // Dropping a Disposable keeps its observer: the bag removes them with the fixture, or
    // the next test's posts would reach this one's freed members.
    DisposeBag observers;
    ApplicationEvents events;
    QWidget window;
};

const QString active = NotificationName::applicationDidBecomeActive;
const QString resign = NotificationName::applicationWillResignActive;
const QString background = NotificationName::applicationDidEnterBackground;
const QString foreground = NotificationName::applicationWillEnterForeground;

TEST_F(AppLifecycleTest, MinimiseAndRestoreRunTheLifecycleInOrder)
{
    auto analytics = RecordingAnalyticsProvider::install();
    Settings& settings = Settings::shared();
    const int opensBefore = settings.appOpenCount.value();

    window.show();
    EXPECT_EQ(take(), std::make_pair(QStringList { active }, QStringList { "startAudio" }));
    EXPECT_EQ(settings.appOpenCount.value(), opensBefore + 1);

    minimise();
    EXPECT_EQ(take(), std::make_pair(QStringList { resign, background }, QStringList { "stopAudio" }));

    restore();
    EXPECT_EQ(
        take(), std::make_pair(QStringList { foreground, active }, QStringList { "foregroundCheck", "startAudio" }));
    EXPECT_EQ(settings.appOpenCount.value(), opensBefore + 2);
    EXPECT_EQ(settings.defaults.integer(SettingsKey::appOpenCount), opensBefore + 2);
    EXPECT_EQ(analytics->lastUserProperty("app_open_count"), QString::number(opensBefore + 2));

    // Hiding is leaving too; showing again comes back.
    window.hide();
    EXPECT_EQ(take().first, (QStringList { resign, background }));
    window.show();
    EXPECT_EQ(take().first, (QStringList { foreground, active }));
}

TEST_F(AppLifecycleTest, FocusMovingAwayAndBackIsNoActivation)
{
    window.show();
    take();
    QWidget other;
    other.show();
    other.activateWindow();
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&window, &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    window.activateWindow();
    EXPECT_EQ(take(), std::make_pair(QStringList {}, QStringList {}));
    EXPECT_TRUE(events.isActive());
}

TEST_F(AppLifecycleTest, AudioStopsOnResigningOnlyWhenNothingSoundsOrRecords)
{
    const struct {
        ToneGeneratorState tone;
        MetronomeState metronome;
        RecordState recorder;
        bool stops;
    } cases[] = {
        { ToneGeneratorState::off, MetronomeState::off, RecordState::off, true },
        { ToneGeneratorState::on, MetronomeState::off, RecordState::off, false },
        { ToneGeneratorState::off, MetronomeState::on, RecordState::off, false },
        { ToneGeneratorState::off, MetronomeState::off, RecordState::on, false },
        // A paused recording is not off.
        { ToneGeneratorState::off, MetronomeState::off, RecordState::pause, false },
        { ToneGeneratorState::on, MetronomeState::on, RecordState::on, false },
    };
    window.show();
    take();
    for (const auto& c : cases) {
        tone = c.tone;
        metronome = c.metronome;
        recorder = c.recorder;
        minimise();
        EXPECT_EQ(take().second.contains("stopAudio"), c.stops)
            << int(c.tone) << ' ' << int(c.metronome) << ' ' << int(c.recorder);
        restore();
        // Every activation starts audio again.
        EXPECT_TRUE(take().second.contains("startAudio"));
    }
}

TEST_F(AppLifecycleTest, TheBackgroundReachesTheToneGenerator)
{
    RecordingPdSender sender;
    sender.install();
    // The process's own tone generator, the one the screens use: it lives for the whole run
    // (an earlier test's tuner screen may have made it), so a second one made here would
    // hear the same background and double the count.
    ToneGeneratorService& toneGenerator = ToneGeneratorService::shared();
    const ToneGeneratorState stateBefore = std::exchange(toneGenerator.state, ToneGeneratorState::off);
    window.show();
    sender.clear();
    minimise();
    toneGenerator.state = stateBefore;
    EXPECT_EQ(sender.to(patch::tones::clearAllNotes).size(), 1u)
        << "the tone generator heard nothing of the background";
}

TEST_F(AppLifecycleTest, DaysOfUseCountDistinctLocalDays)
{
    Settings& settings = Settings::shared();
    settings.appDayCount = 0;
    settings.lastAppOpen = localNoon(2).addDays(-30);

    window.show();
    take();
    EXPECT_EQ(settings.appDayCount, 1) << "the first activation starts the count";
    EXPECT_EQ(settings.keychain.get(SettingsKey::appDayCount), QString("1"));
    EXPECT_EQ(settings.defaults.date(SettingsKey::lastAppOpen), localNoon(2));

    clock.set(localNoon(2).addSecs(10 * 3600)); // 22:00, the same day
    minimise();
    restore();
    EXPECT_EQ(settings.appDayCount, 1);
    EXPECT_EQ(settings.lastAppOpen, localNoon(2)) << "unchanged while the day is the same";

    clock.set(QDateTime(QDate(2026, 3, 3), QTime(0, 5)));
    minimise();
    restore();
    EXPECT_EQ(settings.appDayCount, 2);
    EXPECT_EQ(settings.keychain.get(SettingsKey::appDayCount), QString("2"));
    EXPECT_EQ(settings.lastAppOpen, QDateTime(QDate(2026, 3, 3), QTime(0, 5)));
}

TEST_F(AppLifecycleTest, PracticeTimeIsTrackedThroughTheNotifications)
{
    VirtualScheduler scheduler;
    SettableWallClock practiceClock(localNoon(2));
    PracticeTrackerService tracker(scheduler, practiceClock);
    tracker.launch();
    const qint64 before = tracker.duration().value();
    EXPECT_FALSE(tracker.isRunning());

    window.show();
    take();
    EXPECT_TRUE(tracker.isRunning()) << "the first activation starts the practice timer";
    practiceClock.advance(5000);
    scheduler.advance(std::chrono::seconds(5));
    minimise(); // the timer keeps running while minimised
    practiceClock.advance(3000);
    scheduler.advance(std::chrono::seconds(3));
    EXPECT_EQ(tracker.duration().value(), before + 8);

    emit events.willTerminate();
    EXPECT_FALSE(tracker.isRunning());
    ASSERT_TRUE(tracker.currentPracticeTracker().has_value());
    const auto stored = DatabaseService::shared().realm().object<PracticeTracker>(tracker.currentPracticeTracker()->id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->duration, before + 8) << "the day's practice is written at termination";
}

} // namespace
