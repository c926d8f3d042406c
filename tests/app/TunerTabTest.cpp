// The application started in its launch order shows the tuner in its first tab, and a tone
// played into the real patch reaches the tuner screen's read-outs and indicator.
#include "app/AppLifecycleService.h"
#include "app/MainWindow.h"
#include "app/VeltoroAppDelegate.h"
#include "audio/AudioService.h"
#include "audio/PdDispatcher.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/gui/ThemeManager.h"
#include "practice/PracticeTrackerService.h"
#include "support/FakeTempoSession.h"
#include "support/SettledAudio.h"
#include "tuner/TunerToneGeneratorViewController.h"
#include "tuner/TunerView.h"
#include "tuner/TuningIndicator.h"

#include <QDir>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int sampleRate = 44100;
constexpr int blockFrames = 441;

TEST(TunerTab, LaunchOrderThenATonePlayedIntoThePatchShowsOnTheTunerScreen)
{
    // A home of its own: the start-up stores settings and makes the recordings folder.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    ASSERT_TRUE(Paths::sessions().startsWith(home.path()));

    AudioService& audio = AudioService::sharedInstance();
    // The factory outlives the test in the process's audio service: it keeps no reference
    // to the test's own variables.
    auto made = std::make_shared<DrivenAudioDevice*>(nullptr);
    audio.setDeviceFactory([made](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
        auto device = std::make_unique<DrivenAudioDevice>(description, options);
        device->setHardwareSampleRate(sampleRate);
        *made = device.get();
        return device;
    });
    audio.setTempoSession(std::make_unique<FakeTempoSession>());
    // The settings as a first start has them, whatever an earlier test of the process left
    // (they outlive the home folder): a transposing instrument would name every note
    // otherwise, and the microphone switch left off would keep the tuner deaf.
    Settings::shared().resetToDefaults();
    Settings::shared().bAudioIn.setValue(true);
    // The stored theme choice is read after the settings have loaded.
    Settings::shared().defaults.set(SettingsKey::bInvertColors, false);

    VeltoroAppDelegate::launch();
    // The recordings scan ran and made the recordings folder.
    EXPECT_TRUE(QDir(Paths::sessions()).exists()) << Paths::sessions().toStdString();
    ASSERT_TRUE(audio.isPatchOpen());
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalDark");

    MainWindow window;
    window.show();
    auto* tuner = qobject_cast<TunerToneGeneratorViewController*>(window.screen(0));
    ASSERT_NE(tuner, nullptr);
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    EXPECT_TRUE(tuner->isAppeared());
    // The tab bar is black across the whole window, with no stub of the window colour.
    {
        const QImage shot = window.grab().toImage();
        const QTabBar* bar = window.tabs()->tabBar();
        const QPoint farRight = window.tabs()->mapTo(
            &window, QPoint(window.tabs()->width() - 2, window.tabs()->height() - bar->height() / 2));
        EXPECT_EQ(QColor(shot.pixel(farRight)), QColor(Qt::black));
    }

    // The microphone step (the stand-in permission is "granted") sets audio up on the loop.
    AppLifecycleService::requestMicrophonePermission();
    QCoreApplication::processEvents();
    settleAudio();
    DrivenAudioDevice* device = *made;
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(audio.isAudioRunning());
    EXPECT_TRUE(device->isInputEnabled());
    // A4 a quarter of a semitone sharp: 440 × 2^(25/1200) = 446.4 Hz. The service first settles
    // on the device's format (it reconfigures on the main loop), and the read-outs and the needle
    // pass throttles of their own on the real clock: the tone goes on, a block at each look, until
    // every read-out and the needle show the reading.
    const double frequency = 440.0 * std::pow(2.0, 25.0 / 1200);
    std::vector<float> input(blockFrames);
    std::vector<float> output(2 * blockFrames);
    double phase = 0;
    uint64_t hostTime = 0;
    const auto playBlock = [&] {
        for (float& sample : input) {
            sample = float(0.4 * std::sin(phase));
            phase += 2 * M_PI * frequency / sampleRate;
        }
        device->cycle(hostTime += 10'000'000, blockFrames, input.data(), 1, output.data(), 2);
        PdDispatcher::shared().poll();
    };
    for (int block = 0; block < sampleRate / blockFrames; ++block)
        playBlock();
    // Out of tune: the needle sits right of the centre, by a quarter of the half range.
    TuningIndicator* indicator = tuner->tunerView->tuningIndicatorView;
    const auto travel = [indicator] { return float(indicator->width()) - 2 * indicator->carrotHeight; };
    const auto needleOff
        = [&] { return std::abs(indicator->verticalTriangleMovingTopLeftConstraint - travel() * 0.75f); };
    const auto shown = [&] {
        return tuner->hertzLabel->text() + ' ' + tuner->centsLabel->text() + ' ' + tuner->noteNameLabel->text()
            + tuner->noteOctaveLabel->text() + " needle "
            + QString::number(indicator->verticalTriangleMovingTopLeftConstraint) + " of " + QString::number(travel());
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            playBlock();
            return std::abs(tuner->hertzLabel->text().toDouble() - frequency) < 0.3
                && std::abs(tuner->centsLabel->text().toDouble() - 25.0) < 0.5 && tuner->noteNameLabel->text() == "A"
                && tuner->noteAccidentalLabel->text().isEmpty() && tuner->noteOctaveLabel->text() == "4"
                && needleOff() < travel() * 0.01f;
        },
        60000))
        << shown().toStdString();

    EXPECT_EQ(tuner->noteNameLabel->text(), "A");
    EXPECT_EQ(tuner->noteAccidentalLabel->text(), "");
    EXPECT_EQ(tuner->noteOctaveLabel->text(), "4");
    EXPECT_NEAR(tuner->centsLabel->text().toDouble(), 25.0, 0.5) << tuner->centsLabel->text().toStdString();
    EXPECT_TRUE(tuner->centsLabel->text().startsWith('+'));
    EXPECT_NEAR(tuner->hertzLabel->text().toDouble(), frequency, 0.3);
    EXPECT_NEAR(indicator->verticalTriangleMovingTopLeftConstraint, travel() * 0.75f, travel() * 0.01f);

    audio.stopAudio();
    settleAudio();
    // The launch's practice counter ticks no further into later tests' databases.
    if (PracticeTrackerService::shared().isRunning())
        PracticeTrackerService::shared().setIsRunning(false);
}

} // namespace
