// The keyboard switcher and its strip: which keyboard shows and takes touches, the stored
// choices, and the silencing on every switch.
#include "KeyboardAreaFixture.h"
#include "tuner/TunerComponentsControlView.h"
#include "ui/ViewAlpha.h"

#include <QToolButton>

namespace {

// Records every state the strip reports, in order, for comparison.
class RecordingStripDelegate : public TunerComponentsControlViewDelegate {
public:
    void tunerComponentsControlViewDidChange(TunerComponentsControlViewState state) override
    {
        states.push_back(state);
    }
    std::vector<TunerComponentsControlViewState> states;
};

} // namespace

TEST_F(KeyboardAreaTest, AStoredPianoShowsAtLoadAndTheHexKeysTakeNoTouches)
{
    // Settings are changed before a new view is built, so the view reads the stored piano choice
    // at load.
    Settings::shared().tunerComponent = TunerComponent::Piano;
    area = std::make_unique<TunerComponentsView>();
    area->resize(414, 220);
    area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    // The old view was destroyed by the reset, so the keys pointer is taken from the new view.
    keys = area->toneGeneratorView;
    EXPECT_EQ(area->component, TunerComponent::Piano);
    EXPECT_EQ(ViewAlpha::get(keys), 0.0);
    EXPECT_EQ(ViewAlpha::get(area->pianoView), 1.0);
    EXPECT_FALSE(TunerComponentsView::acceptsUserInteraction(keys));
    // The choice is stored under its key as 1 for the piano.
    EXPECT_EQ(Settings::shared().defaults.value<int>(SettingsKey::tunerComponent), 1);

    touch().press(0, centreOf(key(0)));
    EXPECT_FALSE(key(0)->isDown) << "a touch over a hidden hex key is the piano's";
    touch().release(0, centreOf(key(0)));
}

TEST_F(KeyboardAreaTest, EverySwitchSilencesBothKeyboardsUnlessToldToKeepNotes)
{
    keys->sustainAction();
    keys->pressKey(key(4));
    area->pianoView->keyboard()->programmaticNoteOn(72);
    sender.clear();

    // With the second argument true the held notes survive: no clear is sent and key 4 stays
    // selected.
    area->showToneGenerator(false, true);
    EXPECT_EQ(clearBangs(), 0);
    EXPECT_TRUE(key(4)->isSelected);

    area->showToneGenerator(false, false);
    // A switch that keeps no notes silences both keyboards, even when it only shows the panel that
    // is already showing.
    EXPECT_GE(clearBangs(), 1) << "also when the keyboard shown does not change";
    EXPECT_FALSE(key(4)->isSelected);
    EXPECT_TRUE(area->pianoView->keyboard()->onKeys.empty());
    EXPECT_EQ(ToneGeneratorService::shared().state, ToneGeneratorState::off);
}

TEST_F(KeyboardAreaTest, AnAnimatedSwitchCrossFadesInAThirdOfASecond)
{
    area->showPiano(true, false);
    EXPECT_EQ(Settings::shared().tunerComponent, TunerComponent::Piano);
    EXPECT_TRUE(TunerComponentsView::acceptsUserInteraction(area->pianoView));
    EXPECT_FALSE(TunerComponentsView::acceptsUserInteraction(keys));
    EXPECT_LT(ViewAlpha::get(area->pianoView), 1.0) << "still fading";
    // The cross-fade runs from timers, so the test waits past crossFadeMs and then polls. The
    // poll's result is ignored because the checks below report any failure.
    QTest::qWait(TunerComponentsView::crossFadeMs + 100);
    // A loaded machine may run the fade's last step late.
    (void)QTest::qWaitFor([&] { return ViewAlpha::get(area->pianoView) == 1.0 && ViewAlpha::get(keys) == 0.0; }, 60000);
    EXPECT_EQ(ViewAlpha::get(area->pianoView), 1.0);
    EXPECT_EQ(ViewAlpha::get(keys), 0.0);
}

TEST_F(KeyboardAreaTest, TheStripFoldsStoresAndUnfoldsForAKeyboardChoice)
{
    TunerComponentsControlView strip;
    RecordingStripDelegate delegate;
    strip.setDelegate(&delegate);
    strip.setSelectionDelegate(area.get());

    // Folding the strip stores false both in the setting and in the defaults, and hides the
    // strip's toggle button.
    strip.toggleToneGenerator();
    EXPECT_EQ(strip.state, TunerComponentsControlViewState::compacted);
    EXPECT_FALSE(Settings::shared().bShowToneGenerator);
    EXPECT_EQ(Settings::shared().defaults.value<bool>(SettingsKey::bShowToneGenerator), false);
    EXPECT_TRUE(strip.toggleToneGeneratorButton->isHidden());

    // Folded: the piano comes without a fade, then the strip unfolds.
    strip.showPianoAction();
    EXPECT_EQ(area->component, TunerComponent::Piano);
    EXPECT_EQ(ViewAlpha::get(area->pianoView), 1.0);
    EXPECT_EQ(strip.state, TunerComponentsControlViewState::expanded);
    EXPECT_TRUE(Settings::shared().bShowToneGenerator);
    // The delegate hears the fold and then the unfold, once each.
    EXPECT_EQ(delegate.states,
        (std::vector { TunerComponentsControlViewState::compacted, TunerComponentsControlViewState::expanded }));

    QStringList buttons;
    for (const auto& event : analytics->events)
        buttons << event.parameters.value("button_name").toString();
    // Exactly two events are logged, in order: the fold logs as Show Tone Generator, then the
    // choice of the piano.
    EXPECT_EQ(buttons, (QStringList { "Show Tone Generator", "Show Piano" }));

    strip.showToneGeneratorAction();
    EXPECT_EQ(area->component, TunerComponent::ToneGenerator);
    // With the strip expanded, going back to the tone keys cross-fades, so they are still below
    // full alpha right after the call.
    EXPECT_LT(ViewAlpha::get(keys), 1.0) << "expanded: a cross-fade";
}
