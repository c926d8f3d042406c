// The tone generator, metronome, recording and audio settings for a person to look at:
// each form pushed from a settings list, the tone generator and metronome forms in their
// screens' cards, and the tempo-session screen, in both themes. PNGs under the build
// folder's tests/output/settings.
#include "SettingsSubFormFixture.h"
#include "audio/AudioService.h"
#include "audio/PdDispatcher.h"
#include "metronome/MetronomeViewController.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/gui/ButtonRow.h"
#include "settings/SettingsInputViewController.h"
#include "settings/SettingsMetronomeViewController.h"
#include "settings/SettingsSessionsViewController.h"
#include "settings/SettingsToneGeneratorViewController.h"
#include "support/Eventually.h"
#include "support/FakeTempoSession.h"
#include "support/ScreenshotPath.h"
#include "support/SettledAudio.h"
#include "tuner/TunerComponentsControlView.h"
#include "tuner/TunerToneGeneratorViewController.h"

#include <QDir>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {

// Runs the audio service on driven devices and a fake tempo session, with reverb on at 0.4 and
// metronome flash on, so these settings show in every picture.
class AudioSettingsScreenshots : public SettingsSubFormTest {
protected:
    void SetUp() override
    {
        SettingsSubFormTest::SetUp();
        AudioService& service = AudioService::sharedInstance();
        // Every device the service makes lists one input and one output name, so the audio form
        // shows those names rather than the machine's.
        service.setDeviceFactory([](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            auto made = std::make_unique<DrivenAudioDevice>(description, options);
            made->setDevices({ "Built-in Microphone" }, { "Built-in Speakers" });
            return made;
        });
        service.setTempoSession(std::make_unique<FakeTempoSession>());
        service.setupPd();
        service.setupAudio(true);
        settleAudio();
        // The input form is told no recording is under way; TearDown removes the probe.
        SettingsInputViewController::setRecordingProbe([] { return false; });
        Settings& settings = Settings::shared();
        settings.bRecordWithReverb = true;
        settings.recordingReverb = 0.4f;
        settings.bMetronomeFlash.setValue(true);
    }
    void TearDown() override
    {
        // After stopping and settling, the dispatcher is polled once more so its pending messages
        // are handled before the base fixture tears down.
        AudioService::sharedInstance().stopAudio();
        settleAudio();
        PdDispatcher::shared().poll();
        SettingsInputViewController::setRecordingProbe({});
        SettingsSubFormTest::TearDown();
    }

    // The form pushed from the settings tab's list.
    void savePushed(const std::function<ViewController*()>& make, const QString& name)
    {
        // A root titled Settings sits beneath the pushed form, as when it is reached from the
        // settings list.
        auto* settingsRoot = new ViewController;
        NavigationItem::of(settingsRoot)->setTitle("Settings");
        NavigationController pushedFrom(settingsRoot);
        pushedFrom.resize(390, 844);
        pushedFrom.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pushedFrom));
        pushedFrom.beginAppearanceTransition(true, false);
        pushedFrom.endAppearanceTransition();
        ViewController* screen = make();
        pushedFrom.pushViewController(screen, false);
        // A short wait lets the pushed form lay out and paint before the grab.
        QTest::qWait(20);
        ASSERT_TRUE(pushedFrom.grab().save(screenshotPath("settings", name)));
        // The metronome form alone gets a second picture, after its last row is selected and 400
        // ms have passed.
        if (auto* metronome = qobject_cast<SettingsMetronomeViewController*>(screen)) {
            metronome->form()->allRows().last()->didSelect();
            QTest::qWait(400);
            ASSERT_TRUE(pushedFrom.grab().save(screenshotPath("settings", name + "-sync")));
        }
    }
};

TEST_F(AudioSettingsScreenshots, EveryFormInBothThemes)
{
    // false and true give the two themes; themeName turns each into the suffix of its file names.
    for (bool invert : { false, true }) {
        VeltoroThemeManager().setup(invert, 844);
        const QString theme = VeltoroThemeManager::themeName(invert);
        savePushed([] { return new SettingsToneGeneratorViewController; }, "tone-generator-form-" + theme);
        savePushed([] { return new SettingsMetronomeViewController; }, "metronome-form-" + theme);
        savePushed([] { return new SettingsSessionsViewController; }, "sessions-form-" + theme);
        savePushed([] { return new SettingsInputViewController; }, "audio-form-" + theme);

        // The card's form factory is installed only for this block and reset right after it.
        TunerToneGeneratorViewController::setToneGeneratorSettingsForm(
            [] { return new SettingsToneGeneratorViewController; });
        {
            // Scoped, so the tuner screen is destroyed before the metronome screen is built.
            TunerToneGeneratorViewController tuner;
            tuner.resize(390, 844);
            tuner.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&tuner));
            tuner.beginAppearanceTransition(true, false);
            tuner.endAppearanceTransition();
            tuner.tunerComponentsControlView->toneGeneratorSettingsButton->click();
            // Polls up to 60 s for the card to be presented, then waits 400 ms before the grab.
            ASSERT_EVENTUALLY(tuner.presentedSettings() != nullptr, 60000);
            QTest::qWait(400);
            ASSERT_TRUE(tuner.grab().save(screenshotPath("settings", "tone-generator-form-card-" + theme)));
        }
        TunerToneGeneratorViewController::setToneGeneratorSettingsForm({});

        // Same pattern as the tuner: the settings factory is installed for the block and cleared
        // after it.
        MetronomeViewController::setSettingsForm([] { return new SettingsMetronomeViewController; });
        {
            MetronomeViewController metronome;
            metronome.resize(390, 844);
            metronome.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&metronome));
            metronome.beginAppearanceTransition(true, false);
            metronome.endAppearanceTransition();
            metronome.settingsButton->click();
            ASSERT_EVENTUALLY(metronome.presentedViewController() != nullptr, 60000);
            QTest::qWait(400);
            ASSERT_TRUE(metronome.grab().save(screenshotPath("settings", "metronome-form-card-" + theme)));
        }
        MetronomeViewController::setSettingsForm({});
    }
}

} // namespace
