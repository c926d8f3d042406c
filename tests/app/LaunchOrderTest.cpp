// The launch runs its steps in one fixed order: the recovery of an unfinished recording
// just before the scan, the patch open before the settings load (which sends stored
// values to it), the theme after the settings, the prompts last.
#include "app/VeltoroAppDelegate.h"
#include "audio/PatchSettings.h"
#include "model/Settings.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for every launch step. Each override appends its step's name to log, so the test can
// compare the order that launch calls them in. Only setupPd and loadSettings do more than log.
class RecordingSteps : public VeltoroAppDelegate::LaunchSteps {
public:
    RecordingSteps(Settings& settings, RecordingPdSender& sender)
        : settings_(settings)
        , sender_(sender)
    {
    }
    void configureCloudServices() override { log << "configureCloudServices"; }
    void startAppEventsClient(const QVariantMap& options) override
    {
        // The "from" value is appended to the name, which shows that the options map given to
        // launch reached this step unchanged. For example, launching with { "from": "options" }
        // logs "startAppEventsClient options".
        log << "startAppEventsClient " + options.value("from").toString();
    }
    void delayDeepLinkInitialisation() override { log << "delayDeepLinkInitialisation"; }
    void startDeepLinkSession(const QVariantMap& options) override
    {
        log << "startDeepLinkSession " + options.value("from").toString();
    }
    void startLifecycleObservers() override { log << "startLifecycleObservers"; }
    void recoverInterruptedRecordings() override { log << "recoverInterruptedRecordings"; }
    void migrate() override { log << "migrate"; }
    void registerScreenObservers() override { log << "registerScreenObservers"; }
    void setupPd() override
    {
        log << "setupPd";
        // Counts the messages recorded before this step runs. The test expects 0: nothing may
        // reach the patch before it is opened.
        sendsBeforePatchOpen = int(sender_.messages.size());
    }
    void registerEventService() override { log << "registerEventService"; }
    void loadSettings() override
    {
        log << "loadSettings";
        // The real store's launch calls, sending to a recording patch.
        settings_.setPatch(&PatchSettings::shared());
        settings_.load();
        settings_.setupObservers();
        settings_.importLegacySettings();
    }
    void setupTheme() override { log << "setupTheme"; }
    void startPracticeTracker() override { log << "startPracticeTracker"; }
    void configureReviewPrompt() override { log << "configureReviewPrompt"; }
    void startUpdatePrompt() override { log << "startUpdatePrompt"; }

    // Step names in the order they ran; the test compares the whole list at once.
    QStringList log;
    // Left at -1 unless setupPd runs, so the later check for 0 also proves that the step ran.
    int sendsBeforePatchOpen = -1;

private:
    // Both references must outlive this object; in the test they are locals declared before it.
    Settings& settings_;
    RecordingPdSender& sender_;
};

TEST(LaunchOrder, StepsRunInTheirOrderAndTheSettingsReachAnOpenPatch)
{
    // The defaults and keychain files live in this temporary folder, which QTemporaryDir removes
    // when the test ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UserDefaults defaults(folder.filePath("defaults.json"));
    Keychain keychain("veltoro-launch-test", folder.filePath("keychain.json"));
    Settings settings(defaults, keychain);
    RecordingPdSender sender;
    // Installed before launch, so the messages sent during loadSettings are recorded.
    sender.install();
    RecordingSteps steps(settings, sender);

    EXPECT_TRUE(VeltoroAppDelegate::launch(steps, { { "from", "options" } }));
    EXPECT_EQ(steps.log,
        QStringList({ "configureCloudServices", "startAppEventsClient options", "delayDeepLinkInitialisation",
            "startDeepLinkSession options", "startLifecycleObservers", "recoverInterruptedRecordings", "migrate",
            "registerScreenObservers", "setupPd", "registerEventService", "loadSettings", "setupTheme",
            "startPracticeTracker", "configureReviewPrompt", "startUpdatePrompt" }));
    // No message was sent before setupPd ran.
    EXPECT_EQ(steps.sendsBeforePatchOpen, 0);
    EXPECT_FALSE(sender.messages.empty()) << "loading the settings sent the patch nothing";
}

// Only a string under "~referring_link" sets the user property. A number, a list, a missing key or
// no parameters at all leave every property unset.
TEST(DeepLinkCallback, OnlyATextReferringLinkSetsTheUserProperty)
{
    const struct {
        const char* name;
        std::optional<QVariantMap> parameters;
        std::optional<QString> property;
    } cases[] = {
        { "text", QVariantMap { { "~referring_link", "https://example.org/r/1" } },
            QString("https://example.org/r/1") },
        { "missing", QVariantMap { { "~channel", "mail" } }, std::nullopt },
        { "not text", QVariantMap { { "~referring_link", 42 } }, std::nullopt },
        { "list", QVariantMap { { "~referring_link", QStringList { "a" } } }, std::nullopt },
        { "no parameters", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        // A fresh provider for each case, so the size check counts only this case's properties.
        auto analytics = RecordingAnalyticsProvider::install();
        VeltoroAppDelegate::deepLinkCallback(c.parameters, {});
        EXPECT_EQ(analytics->lastUserProperty("referring_link"), c.property) << c.name;
        // With the size also checked, the callback may set no other property besides this one.
        EXPECT_EQ(analytics->userProperties.size(), c.property ? 1u : 0u) << c.name;
    }
}

} // namespace
