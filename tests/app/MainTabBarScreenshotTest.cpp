// Renders the main window with each tab selected, while recording and during a beat flash,
// at phone and tablet width in both themes, for a person to look at.
#include "ThemedMainWindowFixture.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "model/Settings.h"
#include "support/ScreenshotPath.h"

#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Fake recorder whose toggle always succeeds and just flips a flag, so the tab bar can show its
// recording state without real audio; the completion callback is dropped.
class StartingRecorder : public MainTabBarController::Recorder {
public:
    bool toggleRecording() override
    {
        recording = !recording;
        return true;
    }
    bool isRecording() const override { return recording; }
    void setOnRecordComplete(std::function<void(const QString&)>) override { }
    bool recording = false;
};

class MainTabBarScreenshotTest : public ThemedMainWindowTest {
protected:
    // Settings is a shared singleton, so the flash option is switched off here as well, letting a
    // test that fails midway leave no flash on for later tests.
    void TearDown() override
    {
        window_.reset();
        Settings::shared().bMetronomeFlash.setValue(false);
        ThemedMainWindowTest::TearDown();
    }

    void build(bool invert, QSize size) { buildWindow(invert, size, recorder_); }

    // Waits 30 ms so pending events can run before grabbing, then fails the test if the grab is
    // empty or the file cannot be written.
    void save(const QString& name)
    {
        QTest::qWait(30);
        const QImage image = window_->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(screenshotPath("app", name)));
    }

    StartingRecorder recorder_;
};

TEST_F(MainTabBarScreenshotTest, TabsRecordingAndFlashAtPhoneAndTabletWidthInBothThemes)
{
    const char* const tabNames[] = { "tuner", "metronome", "recorder", "settings" };
    struct Width {
        const char* name;
        QSize size;
    };
    // Two widths times two themes give four window builds, each saving four tab shots and three
    // state shots, so 28 images in all.
    for (const Width& width : { Width { "phone", QSize(390, 844) }, Width { "tablet", QSize(1024, 768) } }) {
        for (bool invert : { true, false }) {
            const QString suffix = QStringLiteral("%1-%2").arg(width.name, invert ? "light" : "dark");
            SCOPED_TRACE(suffix.toStdString());
            build(invert, width.size);
            for (int tab = 0; tab < 4; ++tab) {
                tabBar()->setSelectedIndex(tab);
                save(QStringLiteral("main-tabs-%1-%2").arg(tabNames[tab], suffix));
            }

            tabBar()->setSelectedIndex(MainTabBarController::metronomeTab);
            // recorder_ outlives each window, so its flag is cleared first and the toggle in
            // startRecording always turns recording on.
            recorder_.recording = false;
            tabBar()->startRecording();
            // The pulse at its brightest.
            clock_.advance(500ms);
            save("main-tabs-recording-" + suffix);

            Settings& settings = Settings::shared();
            settings.bMetronomeFlash.setValue(true);
            settings.metronomeFlashLocation = 0;
            settings.bAccentBeatOne = true;
            // processEvents after each delivery lets the queued beat reach the window before the
            // grab, so the flash is in the image.
            PdDispatcher::shared().deliverFloat(patch::metronome::downbeat, 1);
            QCoreApplication::processEvents();
            save("main-tabs-flash-downbeat-" + suffix);
            clock_.advance(100ms);
            PdDispatcher::shared().deliverFloat(patch::metronome::downbeat, 2);
            QCoreApplication::processEvents();
            save("main-tabs-flash-beat-" + suffix);
            clock_.advance(100ms);
            settings.bMetronomeFlash.setValue(false);
            tabBar()->stopRecordingFromTab();
            // Flash and recording are stopped before the window is destroyed, so the next width or
            // theme starts without that state.
            window_.reset();
        }
    }
}

} // namespace
