// The metronome's settings: the three click-sound lists, the volume, the beat flash and
// its location, and the way to the network tempo session's screen and back.
#include "settings/SettingsMetronomeViewController.h"

#include "SettingsSubFormFixture.h"
#include "audio/AudioService.h"
#include "audio/PatchMessages.h"
#include "model/MetronomeTables.h"
#include "model/SettingsKey.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/LinkSettingsViewController.h"
#include "platform/gui/SegmentedRow.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"
#include "support/FakeTempoSession.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

// Before each test the fixture resets the three click sounds to their table fallbacks, sets full
// volume, turns the flash on at location 1 and installs a fresh FakeTempoSession. Every test
// therefore starts from the same stored state, whatever the previous test changed in the shared
// Settings.
class MetronomeSettingsTest : public SettingsSubFormTest {
protected:
    void SetUp() override
    {
        SettingsSubFormTest::SetUp();
        Settings& settings = Settings::shared();
        settings.beat1AccentSound = SettingsTable::beat1AccentSound.fallback;
        settings.nonAccentSound = SettingsTable::nonAccentSound.fallback;
        settings.accentSound = SettingsTable::accentSound.fallback;
        settings.metronomeVolume = 1.0f;
        settings.bMetronomeFlash.setValue(true);
        // Location 1 is only the baseline: the flash test stores 2 and the out-of-range test
        // stores 3 before opening the screen.
        settings.metronomeFlashLocation = 1;
        // The pointer is taken before the move because AudioService owns the fake afterwards.
        // Tests use `session` to read `enabled` and to set `peers`.
        auto fake = std::make_unique<FakeTempoSession>();
        session = fake.get();
        AudioService::sharedInstance().setTempoSession(std::move(fake));
    }

    // The row is looked up again on every call, so after openScreen builds a new form it returns
    // that form's row, not one from an earlier screen.
    SegmentedRow<QString>* location() const { return form().rowBy<SegmentedRow<QString>>("Flash Location"); }

    FakeTempoSession* session = nullptr;
};

// The fallback indices from SetUp must show as Classic 3, Classic 1 and Classic 2, under three
// sections in the order Audio, Flash, Sync.
TEST_F(MetronomeSettingsTest, TheDefaultsShowTheirSoundNames)
{
    openScreen<SettingsMetronomeViewController>();
    EXPECT_EQ(navigation->titleLabel()->text(), "Metronome Settings");
    QStringList headers;
    for (FormSection* section : form().sections())
        headers << section->headerTitle();
    EXPECT_EQ(headers, QStringList({ "Audio", "Flash", "Sync" }));
    EXPECT_EQ(row<PushRow<QString>>("Downbeat Accent Sound")->value(), "Classic 3");
    EXPECT_EQ(row<PushRow<QString>>("Subdivision Sound")->value(), "Classic 1");
    EXPECT_EQ(row<PushRow<QString>>("Subdivision Accent Sound")->value(), "Classic 2");
}

TEST_F(MetronomeSettingsTest, EachSoundRowStoresSendsAndLogsTheChosenSound)
{
    // Each case ties a row title to the Settings member it writes (a pointer to member), the
    // defaults key it stores under, the patch receiver it sends to, and the analytics event it
    // logs.
    struct Case {
        const char* title;
        int Settings::*member;
        QString key;
        const char* receiver;
        const char* event;
    };
    const Case cases[] = {
        { "Downbeat Accent Sound", &Settings::beat1AccentSound, SettingsKey::beat1AccentSound,
            patch::metronome::beat1AccentSound, "metronome_beat1_changed" },
        { "Subdivision Sound", &Settings::nonAccentSound, SettingsKey::nonAccentSound, patch::metronome::nonAccentSound,
            "metronome_nonaccent_changed" },
        { "Subdivision Accent Sound", &Settings::accentSound, SettingsKey::accentSound, patch::metronome::accentSound,
            "metronome_accent_changed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The screen is reopened for each case, so every selector starts from a freshly built
        // form.
        openScreen<SettingsMetronomeViewController>();
        SelectorViewController<QString>* list = open(row<PushRow<QString>>(c.title));
        ASSERT_NE(list, nullptr);
        // The selector must offer exactly the clickSoundNames() entries in a single section titled
        // like the row it came from.
        EXPECT_EQ(list->optionRows().size(), clickSoundNames().size());
        ASSERT_EQ(list->form()->sections().size(), 1);
        EXPECT_EQ(list->form()->section(0)->headerTitle(), c.title);
        // Clearing here leaves only the choice's own event and the page view on return to be
        // counted.
        analytics->clear();
        choose(list, "Cowbell 1");

        Settings& settings = Settings::shared();
        // "Cowbell 1" is stored as index 9. The same 9 goes to the patch receiver as the float
        // 9.0, while the event carries the name rather than the number.
        EXPECT_EQ(settings.*c.member, 9);
        EXPECT_EQ(settings.defaults.value<int>(c.key), 9);
        const auto sent = sender.to(c.receiver);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FLOAT_EQ(sent[0].values.at(0), 9.0f);
        const auto logged = events(c.event);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].parameters.value("value").toString(), "Cowbell 1");
        // Back on the form, rebuilt: it shows the new sound.
        EXPECT_EQ(navigation->topViewController(), shown);
        EXPECT_EQ(row<PushRow<QString>>(c.title)->value(), "Cowbell 1");
        EXPECT_EQ(events("page_viewed").size(), 1u) << "the form's own page view on its return";
        // The member goes back to 0 so the shared Settings does not carry the chosen 9 into later
        // cases.
        settings.*c.member = 0;
    }
}

TEST_F(MetronomeSettingsTest, TheFlashLocationFollowsTheFlashSwitch)
{
    // Stored location 2 reads "Bottom" and is segment 2. Hiding and reshowing the row below must
    // not change it.
    Settings::shared().metronomeFlashLocation = 2;
    openScreen<SettingsMetronomeViewController>();
    ASSERT_TRUE(isShown("Visual Flash"));
    ASSERT_NE(location(), nullptr);
    EXPECT_FALSE(location()->isHidden());
    EXPECT_EQ(location()->value(), "Bottom");

    auto* flash = form().rowBy<SwitchRow>("Visual Flash");
    // The first click turns the flash off, hides the location row and logs the new value false.
    flash->cell()->switchControl()->click();
    EXPECT_FALSE(Settings::shared().bMetronomeFlash.value());
    EXPECT_TRUE(location()->isHidden());
    ASSERT_EQ(events("metronome_flash_changed").size(), 1u);
    EXPECT_EQ(events("metronome_flash_changed")[0].parameters.value("value").toBool(), false);

    flash->cell()->switchControl()->click();
    EXPECT_TRUE(Settings::shared().bMetronomeFlash.value());
    EXPECT_FALSE(location()->isHidden());
    // The row comes back on segment 2, so switching the flash off left the stored location alone.
    EXPECT_EQ(location()->cell()->selectedSegment(), 2);

    // Segment 0 is written to both Settings and defaults and is logged by its name, "Full Screen".
    location()->cell()->segments().at(0)->click();
    EXPECT_EQ(Settings::shared().metronomeFlashLocation, 0);
    EXPECT_EQ(Settings::shared().defaults.value<int>(SettingsKey::metronomeFlashLocation), 0);
    ASSERT_EQ(events("metronome_flash_type_changed").size(), 1u);
    EXPECT_EQ(events("metronome_flash_type_changed")[0].parameters.value("value").toString(), "Full Screen");

    // Off when the form is built: no location row until the flash is on.
    Settings::shared().bMetronomeFlash.setValue(false);
    openScreen<SettingsMetronomeViewController>();
    EXPECT_TRUE(location()->isHidden());
}

// Location 3 and sounds 40 and -1 lie outside their lists. They show no choice (segment -1, empty
// detail text), and merely opening the screen neither rewrites the stored 3 nor sends or logs
// anything.
TEST_F(MetronomeSettingsTest, StoredValuesOutsideTheListsShowNothingChosen)
{
    Settings& settings = Settings::shared();
    settings.metronomeFlashLocation = 3;
    settings.accentSound = 40;
    settings.nonAccentSound = -1;
    openScreen<SettingsMetronomeViewController>();
    EXPECT_FALSE(location()->value().has_value());
    EXPECT_EQ(location()->cell()->selectedSegment(), -1);
    EXPECT_FALSE(row<PushRow<QString>>("Subdivision Accent Sound")->value().has_value());
    EXPECT_EQ(row<PushRow<QString>>("Subdivision Accent Sound")->cell()->detailTextLabel()->text(), "");
    EXPECT_FALSE(row<PushRow<QString>>("Subdivision Sound")->value().has_value());
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_TRUE(sender.messages.empty()) << "showing stores and sends nothing";
    EXPECT_EQ(settings.metronomeFlashLocation, 3);
}

TEST_F(MetronomeSettingsTest, VolumeReachesThePatchWithoutAnEvent)
{
    openScreen<SettingsMetronomeViewController>();
    SliderRow* volume = row<SliderRow>("Volume");
    ASSERT_NE(volume, nullptr);
    // Moving the slider stores 0.45 in Settings and defaults and sends the same value to the
    // volume receiver, but unlike the other rows it logs no analytics event.
    volume->setValue(0.45);
    EXPECT_FLOAT_EQ(Settings::shared().metronomeVolume, 0.45f);
    EXPECT_FLOAT_EQ(*Settings::shared().defaults.value<float>(SettingsKey::metronomeVolume), 0.45f);
    const auto sent = sender.to(patch::metronome::metronomeVolume);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FLOAT_EQ(sent[0].values.at(0), 0.45f);
    EXPECT_TRUE(analytics->events.empty());
}

// The sync row's title shows the session's enabled state. Selecting it pushes the link screen,
// whose page view is the first event logged.
TEST_F(MetronomeSettingsTest, TheSyncRowOpensTheTempoSessionScreenAndShowsItsStateOnReturn)
{
    openScreen<SettingsMetronomeViewController>();
    EXPECT_TRUE(isShown("Sync Metronomes (Disabled)"));
    row<ButtonRow>("Sync Metronomes (Disabled)")->didSelect();
    settle();
    auto* link = qobject_cast<LinkSettingsViewController*>(navigation->topViewController());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(eventNames().first(), "page_viewed:Ableton Sync");
    EXPECT_FALSE(link->enabledSwitch()->isChecked());

    link->enabledSwitch()->click();
    EXPECT_TRUE(session->enabled);
    EXPECT_EQ(link->peersLabel()->text(), "Connected to 0 apps");
    // The peers label refreshes only after settle() lets time pass. It says "apps" for 0 and 2 but
    // "app" for 1.
    session->peers = 2;
    settle(); // a second passes
    EXPECT_EQ(link->peersLabel()->text(), "Connected to 2 apps");
    session->peers = 1;
    settle();
    EXPECT_EQ(link->peersLabel()->text(), "Connected to 1 app");

    // Popping back rebuilds the sync row, and its title now reads Enabled.
    navigation->popViewController(false);
    settle();
    EXPECT_TRUE(isShown("Sync Metronomes (Enabled)"));

    // Switching it off again there reads "Disabled" on the way back.
    row<ButtonRow>("Sync Metronomes (Enabled)")->didSelect();
    settle();
    link = qobject_cast<LinkSettingsViewController*>(navigation->topViewController());
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->enabledSwitch()->isChecked());
    link->enabledSwitch()->click();
    EXPECT_FALSE(session->enabled);
    // With the session switched off the label shows "Not connected" rather than a peer count.
    EXPECT_EQ(link->peersLabel()->text(), "Not connected");
    navigation->popViewController(false);
    settle();
    EXPECT_TRUE(isShown("Sync Metronomes (Disabled)"));
}

TEST_F(MetronomeSettingsTest, WithoutATempoSessionTheSyncRowOpensNothing)
{
    // With no tempo session, selecting the row stays on the same screen and logs nothing.
    AudioService::sharedInstance().setTempoSession(nullptr);
    openScreen<SettingsMetronomeViewController>();
    row<ButtonRow>("Sync Metronomes (Disabled)")->didSelect();
    settle();
    EXPECT_EQ(navigation->topViewController(), shown);
    EXPECT_TRUE(analytics->events.empty());
    // A new fake is installed afterwards so the shared AudioService is not left without a tempo
    // session.
    AudioService::sharedInstance().setTempoSession(std::make_unique<FakeTempoSession>());
}

} // namespace
