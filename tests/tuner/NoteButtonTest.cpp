// Note keys and the colour helpers their labels use.
#include "TunerTestSupport.h"
#include "model/Settings.h"
#include "platform/gui/ThemeManager.h"
#include "tuner/ColorExtension.h"
#include "tuner/HexNoteButton.h"
#include "tuner/RectNoteButton.h"
#include "ui/FittingLabel.h"

#include <gtest/gtest.h>

namespace {

// The 1e-3 tolerance absorbs the rounding of the components QColor stores.
void expectComponents(const QColor& color, qreal red, qreal green, qreal blue, qreal alpha)
{
    EXPECT_NEAR(color.redF(), red, 1e-3);
    EXPECT_NEAR(color.greenF(), green, 1e-3);
    EXPECT_NEAR(color.blueF(), blue, 1e-3);
    EXPECT_NEAR(color.alphaF(), alpha, 1e-3);
}

class ThemedKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The light theme and English notation are set before each test, so theme colours and the
        // C♯/D♭ labels are known.
        ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
        Settings::shared().tuningNotation.setValue(Notation::English);
    }
    // A missing key becomes an invalid colour, which will not match a themed fill.
    static QColor themeColor(const char* keyPath) { return ThemeManager::shared().color(keyPath).value_or(QColor()); }
};

class RecordingKeyDelegate : public HexNoteButtonDelegate {
public:
    // The calls are recorded in order, so a test can check that rolling over a key presses it once
    // and releases it once.
    void pressKey(HexNoteButton*) override { calls << "press"; }
    void releaseKey(HexNoteButton*) override { calls << "release"; }
    QStringList calls;
};

} // namespace

TEST(ColorExtension, ContrastingTextColorFollowsLumaAboveSixTenths)
{
    struct Case {
        QColor background;
        QColor text;
    };
    // The luma weights are 0.2126 for red and 0.7152 for green. Grey at exactly 0.6 still gets
    // white, so black text needs luma strictly above 0.6. An invalid colour gets white.
    const Case cases[] {
        { QColor::fromRgbF(1, 1, 1), Qt::black },
        { QColor::fromRgbF(0, 1, 0), Qt::black }, // luma 0.7152
        { QColor::fromRgbF(1, 0, 0), Qt::white }, // luma 0.2126
        { QColor::fromRgbF(0.6, 0.6, 0.6), Qt::white }, // exactly 0.6
        { QColor(), Qt::white },
    };
    for (const Case& c : cases)
        EXPECT_EQ(contrastingTextColor(c.background), c.text) << c.background.name().toStdString();
    // A patterned brush counts as black and so gets white text; a solid white brush gets black.
    EXPECT_EQ(contrastingTextColor(QBrush(Qt::white, Qt::Dense4Pattern)), QColor(Qt::white))
        << "a pattern counts as black";
    EXPECT_EQ(contrastingTextColor(QBrush(Qt::white)), QColor(Qt::black));
}

TEST(ColorExtension, AdjustShiftsEachComponentWithinZeroToOne)
{
    // 0.1 − 0.2 clamps to 0 and alpha is left alone. In the next line, 0.9 + 0.3 clamps to 1.
    // lighter with −0.1 raises grey 0.5 to 0.6, and darker with 0.1 lowers it to 0.4.
    expectComponents(adjust(QColor::fromRgbF(0.1, 0.5, 1.0, 0.8), -0.2), 0, 0.3, 0.8, 0.8);
    expectComponents(adjust(QColor::fromRgbF(0.9, 0.2, 0, 1), 0.3), 1, 0.5, 0.3, 1);
    expectComponents(lighter(QColor::fromRgbF(0.5, 0.5, 0.5), -0.1), 0.6, 0.6, 0.6, 1);
    expectComponents(darker(QColor::fromRgbF(0.5, 0.5, 0.5), 0.1), 0.4, 0.4, 0.4, 1);
    EXPECT_FALSE(adjust(QColor(), 0.2).isValid()) << "an unreadable colour comes back as it was";
}

TEST_F(ThemedKeys, NoteNumberRelabelsWithThePitchClassNames)
{
    HexNoteButton key;
    // 61 mod 12 = 1, the pitch class labelled C♯ with its equivalent D♭.
    key.setNoteNumber(61);
    EXPECT_EQ(key.noteLabel->text(), QString("C♯"));
    EXPECT_EQ(key.noteEquivalentLabel->text(), QString("D♭"));
    // The number is stored, but the labels keep the last readable note.
    key.setNoteNumber(-1);
    EXPECT_EQ(key.noteLabel->text(), QString("C♯")) << "a negative number relabels nothing";
    EXPECT_EQ(key.noteNumber(), -1);
    EXPECT_EQ(key.noteLabel->minimumScaleFactor, 0.5);
    EXPECT_TRUE(key.noteEquivalentLabel->adjustsFontSizeToFitWidth);
}

TEST_F(ThemedKeys, ActiveNotesSelectTheKeyWhileAnyIsHeld)
{
    HexNoteButton key;
    key.resize(60, 70);
    key.show();
    // While either note is held the key stays selected. Removing a note not held returns false and
    // changes nothing.
    key.appendActiveNote(60);
    key.appendActiveNote(72);
    EXPECT_TRUE(key.isSelected);
    EXPECT_EQ(key.backgroundLayer.fillColor, themeColor("ToneGenerator.noteSelectedColor"));
    EXPECT_TRUE(key.removeActiveNote(60));
    EXPECT_FALSE(key.removeActiveNote(61));
    EXPECT_TRUE(key.isSelected);
    EXPECT_TRUE(key.removeActiveNote(72));
    EXPECT_FALSE(key.isSelected);
    EXPECT_EQ(key.backgroundLayer.fillColor, themeColor("ToneGenerator.noteColor"));

    // A key that is down keeps the selected fill even after its last active note goes.
    key.isDown = true;
    key.appendActiveNote(60);
    key.removeActiveNote(60);
    EXPECT_EQ(key.backgroundLayer.fillColor, themeColor("ToneGenerator.noteSelectedColor")) << "still down";
}

TEST_F(ThemedKeys, RollingOverAKeyPressesItThroughItsDelegateOnly)
{
    QWidget panel;
    panel.resize(100, 100);
    auto* key = new HexNoteButton(&panel);
    key->setGeometry(0, 0, 60, 70);
    panel.show();
    // The inside point is near the centre of the 60×70 key; the outside point lies on the panel
    // beyond it.
    const QPointF inside = key->mapToGlobal(QPointF(29, 34)), outside = key->mapToGlobal(QPointF(90, 90));
    const QEventPoint onKey(1, QEventPoint::State::Updated, inside, inside);
    const QEventPoint offKey(1, QEventPoint::State::Updated, outside, outside);

    // With no delegate, the key still tracks the touch and shows it down. Leaving the key returns
    // false.
    EXPECT_TRUE(key->trackTouch(onKey)) << "no delegate: the key still shows the touch";
    EXPECT_TRUE(key->isDown);
    EXPECT_FALSE(key->trackTouch(offKey));

    RecordingKeyDelegate delegate;
    key->setDelegate(&delegate);
    // Two updates on the key give one press, because only a change between on and off reaches the
    // delegate.
    key->trackTouch(onKey);
    key->trackTouch(onKey);
    key->trackTouch(offKey);
    EXPECT_EQ(delegate.calls, (QStringList { "press", "release" }));
}

TEST_F(ThemedKeys, RectNoteButtonLabelsContrastWithTheirFill)
{
    RectNoteButton key;
    key.resize(50, 120);
    key.fillColor = "Piano.whiteNoteColor";
    key.selectedFillColor = "Global.textColor";
    key.updateFill();
    // The labels sit at the key's bottom: noteLabel is 20 high and ends 4 above the edge, and the
    // equivalent label sits 20 above it.
    EXPECT_EQ(key.noteLabel()->geometry(), QRect(0, 120 - 24, 50, 20));
    EXPECT_EQ(key.noteEquivalentLabel()->geometry(), QRect(0, 120 - 44, 50, 20));
    EXPECT_EQ(key.noteLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_NEAR(key.noteEquivalentLabel()->palette().color(QPalette::WindowText).alphaF(), 0.5, 0.01);
    key.isSelected = true;
    key.updateFill();
    // The selected fill, Global.textColor, is dark in the light theme, so the label turns white.
    EXPECT_EQ(key.noteLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));

    // The dark theme's text colour is light: the labels follow their fill there.
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalDark"));
    // Loading a theme recolours the label with no call to updateFill.
    EXPECT_EQ(key.noteLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
    EXPECT_EQ(key.noteLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
}
