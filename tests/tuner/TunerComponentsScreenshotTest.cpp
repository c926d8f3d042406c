// Renders the tone-generator strip over the hexagonal keys and over the piano, in both
// themes, with a few keys held, for a person to look at.
#include "TunerTestSupport.h"
#include "model/Settings.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "support/RecordingPdSender.h"
#include "support/ScreenshotPath.h"
#include "tuner/HexNoteButton.h"
#include "tuner/PianoKeyboardView.h"
#include "tuner/PianoView.h"
#include "tuner/ToneGenerator.h"
#include "tuner/TunerComponentsControlView.h"
#include "tuner/TunerComponentsView.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The strip over the keyboard area, as the tuner screen stacks them.
class KeyboardArea : public QWidget {
public:
    // The strip's selection delegate is the keyboard area, so a choice on the strip switches the
    // keyboard shown below it.
    KeyboardArea()
    {
        ThemeBinding::backgroundColor(this, "Global.backgroundColor");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        strip = new TunerComponentsControlView;
        components = new TunerComponentsView;
        strip->setSelectionDelegate(components);
        layout->addWidget(strip);
        // The stretch of 1 lets the keyboard area take all the height the strip does not use.
        layout->addWidget(components, 1);
        resize(414, 260);
    }
    TunerComponentsControlView* strip;
    TunerComponentsView* components;
};

// The test parameter is the name of the theme to load.
class TunerComponentsScreenshot : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // The recording sender is installed before any widget exists, so the notes pressed in the
        // test reach it.
        sender.install();
        ASSERT_TRUE(ThemeManager::shared().loadTheme(GetParam()));
        // English notation is fixed so that both images show the same key names.
        Settings::shared().tuningNotation.setValue(Notation::English);
    }
    RecordingPdSender sender;
};

} // namespace

TEST_P(TunerComponentsScreenshot, KeysAndPiano)
{
    KeyboardArea area;
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

    area.components->showToneGenerator(false, false);
    ToneGenerator* keys = area.components->toneGeneratorView;
    // Sustain holds the three pressed keys, so they stay lit for the image.
    keys->sustainAction();
    keys->pressKey(keys->note1Button);
    keys->pressKey(keys->note5Button);
    keys->pressKey(keys->note8Button);
    QApplication::processEvents();
    // The saved file name ends with the theme name, so the two runs do not overwrite each other.
    EXPECT_TRUE(area.grab().save(screenshotPath("tuner", QString("keys-%1").arg(GetParam()))));

    area.components->showPiano(false, false);
    PianoView* piano = area.components->pianoView;
    piano->keyboard()->programmaticNoteOn(60);
    piano->keyboard()->programmaticNoteOn(64);
    piano->keyboard()->programmaticNoteOn(67);
    // The wait lets the navigator settle before the grab.
    QTest::qWait(600); // the navigator centres half a second after set-up
    EXPECT_TRUE(area.grab().save(screenshotPath("tuner", QString("piano-%1").arg(GetParam()))));
}

INSTANTIATE_TEST_SUITE_P(Themes, TunerComponentsScreenshot, ::testing::Values("OriginalLight", "OriginalDark"));
