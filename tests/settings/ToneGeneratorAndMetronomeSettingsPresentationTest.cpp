// The tuner screen's tone-generator button and the metronome screen's settings button
// present their forms at the root of a navigation screen in a card; the close buttons
// dismiss them and log their events.
#include "SettingsSubFormFixture.h"
#include "audio/AudioService.h"
#include "metronome/MetronomeViewController.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/LinkSettingsViewController.h"
#include "settings/SettingsMetronomeViewController.h"
#include "settings/SettingsToneGeneratorViewController.h"
#include "support/FakeTempoSession.h"
#include "tuner/TunerComponentsControlView.h"
#include "tuner/TunerToneGeneratorViewController.h"

#include <QToolButton>

namespace {

// Gives the audio service a fake tempo session. TearDown clears both static form factories so that
// later tests don't present these forms.
class SettingsPresentationTest : public SettingsSubFormTest {
protected:
    void SetUp() override
    {
        SettingsSubFormTest::SetUp();
        AudioService::sharedInstance().setTempoSession(std::make_unique<FakeTempoSession>());
    }
    void TearDown() override
    {
        TunerToneGeneratorViewController::setToneGeneratorSettingsForm({});
        MetronomeViewController::setSettingsForm({});
        SettingsSubFormTest::TearDown();
    }

    // The screen gets a fixed 390 × 780 size and runs a full appearance transition, so its
    // appearance code runs as on screen. The card sizes depend on this size.
    template <typename Screen> void appear(Screen& screen)
    {
        screen.setTransitionScheduler(clock);
        screen.resize(390, 780);
        screen.show();
        screen.beginAppearanceTransition(true, false);
        screen.endAppearanceTransition();
    }

    // The close button of the card's root form.
    static QToolButton* closeButton(NavigationController* card) { return card->findChild<QToolButton*>("close"); }
};

TEST_F(SettingsPresentationTest, TheToneGeneratorButtonPresentsItsFormInACard)
{
    TunerToneGeneratorViewController::setToneGeneratorSettingsForm(
        [] { return new SettingsToneGeneratorViewController; });
    TunerToneGeneratorViewController tuner;
    appear(tuner);
    QToolButton* button = tuner.tunerComponentsControlView->toneGeneratorSettingsButton;
    ASSERT_TRUE(button->isEnabled());
    analytics->clear();

    button->click();
    settle();
    auto* card = qobject_cast<NavigationController*>(tuner.presentedSettings());
    ASSERT_NE(card, nullptr);
    card->setTransitionScheduler(clock);
    // 374 × 546 is min(390 − 16, 400) by int(780 × 0.7), the same numbers the metronome test
    // derives.
    EXPECT_EQ(card->size(), QSize(374, 546));
    auto* form = qobject_cast<SettingsToneGeneratorViewController*>(card->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(card->titleLabel()->text(), "Tone Generator Settings");
    // The click is logged before the form's page view.
    EXPECT_EQ(eventNames(),
        QStringList({ "button_clicked:Show Tone Generator Settings", "page_viewed:Tone Generator Settings" }));

    // The waveform list pushes inside the card.
    form->form()->rowBy<PushRow<QString>>("Sound")->didSelect();
    settle();
    EXPECT_NE(card->topViewController(), form);
    // The pushed list must stay inside the card.
    EXPECT_TRUE(card->isAncestorOf(card->topViewController()));
    card->popViewController(false);
    settle();

    ASSERT_NE(closeButton(card), nullptr);
    analytics->clear();
    closeButton(card)->click();
    settle();
    EXPECT_EQ(tuner.presentedSettings(), nullptr);
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Close Tone Generator Settings" }));
}

TEST_F(SettingsPresentationTest, TheMetronomeSettingsButtonPresentsItsFormInACard)
{
    MetronomeViewController::setSettingsForm([] { return new SettingsMetronomeViewController; });
    MetronomeViewController metronome;
    appear(metronome);
    ASSERT_TRUE(metronome.settingsButton->isEnabled());
    analytics->clear();

    metronome.settingsButton->click();
    settle();
    auto* card = qobject_cast<NavigationController*>(metronome.presentedViewController());
    ASSERT_NE(card, nullptr);
    card->setTransitionScheduler(clock);
    // For this size: min(374, 400) = 374 wide and int(546.0) = 546 high.
    EXPECT_EQ(card->size(), QSize(std::min(metronome.width() - 16, 400), int(metronome.height() * 0.7)));
    auto* form = qobject_cast<SettingsMetronomeViewController*>(card->topViewController());
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->form(), nullptr) << "built on its appearance";
    EXPECT_EQ(card->titleLabel()->text(), "Metronome Settings");
    QStringList shown = eventNames();
    // Sorted so that the check ignores the order of the two events.
    shown.sort();
    EXPECT_EQ(shown, QStringList({ "button_clicked:Show Metronome Settings", "page_viewed:Metronome Settings" }));

    // The tempo-session screen pushes inside the card.
    form->form()->allRows().last()->didSelect();
    settle();
    EXPECT_NE(qobject_cast<LinkSettingsViewController*>(card->topViewController()), nullptr);
    card->popViewController(false);
    settle();

    ASSERT_NE(closeButton(card), nullptr);
    analytics->clear();
    closeButton(card)->click();
    settle();
    // Closing removes the presented card and logs only its close event.
    EXPECT_EQ(metronome.presentedViewController(), nullptr);
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Close Metronome Settings" }));
}

} // namespace
