// The tuner screen presents the tuner settings form at the root of a navigation screen in
// a card, so the form's lists push inside the card; its close button dismisses it.
#include "TunerSettingsFixture.h"
#include "tuner/TunerToneGeneratorViewController.h"
#include "tuner/TunerView.h"

#include <QToolButton>

// A factory is installed so the tuner's settings button builds this form; it is cleared to empty
// at the end.
TEST_F(TunerSettingsTest, TheTunerScreenPresentsTheFormInACardWhereListsPush)
{
    TunerToneGeneratorViewController::setTunerSettingsForm([] { return new SettingsTunerViewController; });
    TunerToneGeneratorViewController tuner;
    tuner.setTransitionScheduler(clock);
    tuner.resize(390, 780);
    tuner.show();
    // The appearance transition is run by hand, which the settings button needs before it is
    // enabled.
    tuner.beginAppearanceTransition(true, false);
    tuner.endAppearanceTransition();
    ASSERT_TRUE(tuner.tunerView->settingsButton->isEnabled());
    analytics->clear();

    tuner.tunerView->settingsButton->click();
    settle();
    auto* card = qobject_cast<NavigationController*>(tuner.presentedSettings());
    ASSERT_NE(card, nullptr);
    card->setTransitionScheduler(clock);
    EXPECT_EQ(card->size(), QSize(374, 546)) << "min(390 - 16, 400) by 0.7 of 780";
    auto* form = qobject_cast<SettingsTunerViewController*>(card->topViewController());
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->form(), nullptr) << "built on its appearance";
    EXPECT_EQ(card->titleLabel()->text(), "Tuner Settings");
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Show Tuner Settings", "page_viewed:Tuner Settings" }));

    // Selecting Notation pushes its list inside the card, not over the tuner; the list is then
    // popped without animation.
    form->form()->rowBy<PushRow<QString>>("Notation")->didSelect();
    settle();
    ViewController* list = card->topViewController();
    EXPECT_NE(list, form);
    EXPECT_TRUE(card->isAncestorOf(list));
    card->popViewController(false);
    settle();

    // The close button is found by its object name; after analytics is cleared, its click must log
    // only the close event and dismiss the card.
    auto* close = card->findChild<QToolButton*>("close");
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->icon().isNull()) << "the \"close\" image";
    analytics->clear();
    close->click();
    settle();
    EXPECT_EQ(tuner.presentedSettings(), nullptr);
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Close Tuner Settings" }));
    TunerToneGeneratorViewController::setTunerSettingsForm({});
}
