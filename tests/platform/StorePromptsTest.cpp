// The rating prompt waits for 4 days and 6 uses and for an address to send the musician
// to; "later" waits 2 days. The update prompt shows a newer version at most weekly and
// never with the standard source, which knows only the installed version.
#include "platform/ReviewPromptScheduler.h"
#include "platform/UpdatePrompt.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"
#include "support/RecordingAlertPresenter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Turns a day offset into a midday timestamp, so the gap between two calls is a whole number of
// days; a negative offset gives a day before day 0.
QDateTime noon(int day) { return QDateTime(QDate(2026, 5, 1).addDays(day), QTime(12, 0)); }

class ReviewPromptTest : public ::testing::Test {
protected:
    // The address is read through the lambda at each call, so a test that changes `address` before
    // make() changes what the scheduler sees. The opener records each URL and reports success
    // without opening anything. configure() runs before the scheduler is returned, so every test
    // starts from a configured scheduler.
    ReviewPromptScheduler make()
    {
        ReviewPromptScheduler scheduler(
            defaults, clock, [this] { return address; },
            [this](const QUrl& url) {
                opened.push_back(url);
                return true;
            });
        scheduler.configure({});
        return scheduler;
    }
    // Launches (one use each) on the given days, checking at each.
    bool useOn(ReviewPromptScheduler& scheduler, int day)
    {
        // The clock moves first, so the launch and the check that follows both see the same day.
        clock.set(noon(day));
        scheduler.appLaunched();
        return scheduler.check();
    }
    // Looks only at the most recent alert. It throws when no title matches, so a missing button
    // fails the test instead of returning nothing.
    const Alert::Action& button(const QString& title)
    {
        for (const Alert::Action& action : presenter.alerts.back().actions) {
            if (action.title == title)
                return action;
        }
        throw std::runtime_error("no such button");
    }

    // Declared before `defaults`, because members are built in declaration order and `defaults`
    // takes its file path from this folder. Each test gets a fresh folder, so use counts and dates
    // start empty.
    QTemporaryDir folder;
    UserDefaults defaults { folder.filePath("defaults.json") };
    SettableWallClock clock { noon(0) };
    QString address = QStringLiteral("https://example.org/review");
    std::vector<QUrl> opened;
    RecordingAlertPresenter presenter;
};

// Six uses on day 0 meet the use count, and day 3 (a seventh use) is still under four days. Day 4
// meets both rules, with eight uses.
TEST_F(ReviewPromptTest, AsksOnlyAfterFourDaysAndSixUses)
{
    ReviewPromptScheduler scheduler = make();
    // Six uses on day 0: enough uses, too early.
    for (int use = 0; use < 6; ++use)
        EXPECT_FALSE(useOn(scheduler, 0));
    EXPECT_FALSE(useOn(scheduler, 3)) << "asked on day 3";
    EXPECT_TRUE(useOn(scheduler, 4));
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, ReviewPromptScheduler::title);

    // Rating opens the address once. Day 20 then stays silent, so rating ends the prompting for
    // good.
    button(ReviewPromptScheduler::rateButton).handler();
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl(address) });
    EXPECT_FALSE(useOn(scheduler, 20)) << "asked again after rating";
}

TEST_F(ReviewPromptTest, FourDaysWithFewerUsesAreNotEnough)
{
    ReviewPromptScheduler scheduler = make();
    // The uses fall on days 0, 2, 4, 6 and 8: day 8 is past four days but has only five uses, so
    // both rules must hold together.
    for (int day = 0; day < 5; ++day)
        EXPECT_FALSE(useOn(scheduler, day * 2)) << "use " << day + 1;
    EXPECT_TRUE(useOn(scheduler, 10)) << "the sixth use, ten days on";
}

TEST_F(ReviewPromptTest, LaterWaitsTwoDaysAndNeverEndsIt)
{
    ReviewPromptScheduler scheduler = make();
    for (int use = 0; use < 6; ++use)
        useOn(scheduler, 0);
    // Asserted, because button() reads the last alert and would otherwise find none.
    ASSERT_TRUE(useOn(scheduler, 4));
    button(ReviewPromptScheduler::laterButton).handler();
    // "Later" on day 4: day 5 is one day on and is refused, while day 6 is two days on and is
    // shown.
    EXPECT_FALSE(useOn(scheduler, 5));
    EXPECT_TRUE(useOn(scheduler, 6));
    // After "never", even day 30 stays silent, and neither button opened the address.
    button(ReviewPromptScheduler::neverButton).handler();
    EXPECT_FALSE(useOn(scheduler, 30));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ReviewPromptTest, WithoutAnAddressItNeverAsks)
{
    // Cleared before the scheduler is built, so its very first read of the address is empty.
    address.clear();
    ReviewPromptScheduler scheduler = make();
    for (int day = 0; day < 12; ++day)
        EXPECT_FALSE(useOn(scheduler, day));
    EXPECT_TRUE(presenter.alerts.empty());
}

// Answers at once, inside lookUp(), with the given version dated one day before day 0 and an empty
// error text.
class FixedVersionSource : public UpdateVersionSource {
public:
    explicit FixedVersionSource(QString version)
        : version_(std::move(version))
    {
    }
    void lookUp(std::function<void(std::optional<Release>, const QString&)> done) override
    {
        done(Release { QVersionNumber::fromString(version_), noon(-1) }, {});
    }

private:
    QString version_;
};

class UpdatePromptTest : public ::testing::Test {
protected:
    UpdatePrompt make(std::unique_ptr<UpdateVersionSource> source)
    {
        // The installed version is always 1.2.0, so any source version is compared against it.
        return UpdatePrompt(defaults, clock, QVersionNumber(1, 2, 0), std::move(source));
    }
    void foregroundOn(UpdatePrompt& prompt, int day)
    {
        clock.set(noon(day));
        prompt.check();
    }

    QTemporaryDir folder;
    UserDefaults defaults { folder.filePath("defaults.json") };
    SettableWallClock clock { noon(0) };
    RecordingAlertPresenter presenter;
    std::vector<std::pair<std::optional<UpdatePrompt::Result>, QString>> results;
    UpdatePrompt::ResultHandler record = [this](const std::optional<UpdatePrompt::Result>& result,
                                             const QString& error) { results.emplace_back(result, error); };
};

TEST_F(UpdatePromptTest, ANewerVersionIsOfferedAtMostWeekly)
{
    // 1.3.0 against the installed 1.2.0 is a minor step, which the result's update type reports
    // below.
    UpdatePrompt prompt = make(std::make_unique<FixedVersionSource>("1.3.0"));
    prompt.start(record);
    ASSERT_EQ(presenter.alerts.size(), 1u);
    const Alert& alert = presenter.alerts[0];
    EXPECT_EQ(alert.title, "Update Available");
    EXPECT_EQ(alert.message, "A new version of Veltoro is available. Please update to version 1.3.0 now.");
    ASSERT_EQ(alert.actions.size(), 2u) << "neither forced nor skippable";
    EXPECT_EQ(alert.actions[0].title, "Update");
    EXPECT_EQ(alert.actions[1].title, "Next time");
    EXPECT_EQ(prompt.presentation.tintRgba, 0xDC0067FFu);
    EXPECT_EQ(alert.tintRgba, std::optional<quint32>(0xDC0067FFu));

    // Pressing "Next time" hands the result to the recording handler.
    alert.actions[1].handler();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].first.has_value());
    EXPECT_EQ(results[0].first->updateType, "minor");

    // Days 3 and 6 are within seven days of the showing on day 0 and show nothing; day 7 is a full
    // week on and shows the alert again.
    foregroundOn(prompt, 3);
    foregroundOn(prompt, 6);
    EXPECT_EQ(presenter.alerts.size(), 1u) << "shown again within the week";
    foregroundOn(prompt, 7);
    EXPECT_EQ(presenter.alerts.size(), 2u);
}

TEST_F(UpdatePromptTest, TheStandardSourceNeverOffersAnUpdate)
{
    // This source reports the same version that is installed.
    UpdatePrompt prompt = make(std::make_unique<InstalledVersionSource>(QVersionNumber(1, 2, 0)));
    prompt.start(record);
    // Checks on days 7, 14, 21 and 28, each a week apart, so the weekly limit cannot be what hides
    // an alert.
    for (int day = 7; day <= 28; day += 7)
        foregroundOn(prompt, day);
    EXPECT_TRUE(presenter.alerts.empty());
    // The start's own check and the four returns to the foreground.
    ASSERT_EQ(results.size(), 5u);
    EXPECT_FALSE(results[0].first.has_value());
    // The first result carries no release and an error text naming the package manager.
    EXPECT_TRUE(results[0].second.contains("package manager")) << results[0].second.toStdString();
}

TEST_F(UpdatePromptTest, NothingIsCheckedBeforeItStarts)
{
    // Even a major version on a later day shows nothing while start() has not been called.
    UpdatePrompt prompt = make(std::make_unique<FixedVersionSource>("2.0"));
    foregroundOn(prompt, 1);
    EXPECT_TRUE(presenter.alerts.empty());
}

} // namespace
