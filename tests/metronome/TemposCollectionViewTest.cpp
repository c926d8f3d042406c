/*
 * Tests a horizontal strip of 48 standard-tempo chips. It checks that chips are squares as tall as
 * the strip with an eight-point inset, and that only a current tempo that is in the standard list
 * is bold, tinted and scrolled to. A click sets, stores, sends and logs the chip's tempo, while a
 * drag only scrolls. The fixture installs an OrderRecordingPdSender whose probes record the stored
 * tempo and the analytics event count at the moment of each send, which lets tests check the order
 * of storing, sending and logging.
 */
#include "metronome/TemposCollectionView.h"

#include "audio/PatchMessages.h"
#include "metronome/MetronomeTestSupport.h"
#include "metronome/TemposCollectionViewCell.h"
#include "model/MetronomeTables.h"
#include "model/SettingsKey.h"
#include "platform/gui/ViewLayerProperties.h"
#include "support/OrderRecordingPdSender.h"

#include <QTest>

namespace {

class TemposCollectionViewTest : public MetronomeTest {
protected:
    void SetUp() override
    {
        MetronomeTest::SetUp();
        orderSender.install();
        // Reads the stored default tempo at send time, or -1 when none is stored.
        orderSender.storedProbe = [] {
            return QVariant::fromValue(Settings::shared().defaults.value<int>(SettingsKey::tempo).value_or(-1));
        };
        // Counts analytics events at send time; 0 means the send came before the click was logged.
        orderSender.loggedProbe = [this] { return int(analytics->events.size()); };
        strip.resize(375, 40);
        strip.show();
        strip.layoutIfNeeded();
    }

    // Looks the tempo up in standardTempos to get the item index, and returns nullptr when the
    // strip gives no cell for that index.
    QLabel* label(int tempo) const
    {
        auto* cell
            = qobject_cast<TemposCollectionViewCell*>(strip.cellForItem({ 0, int(standardTempos().indexOf(tempo)) }));
        return cell ? cell->tempoLabel.data() : nullptr;
    }
    // The chips drawn bold, by tempo.
    QList<int> emphasised() const
    {
        QList<int> tempos;
        for (int i = 0; i < standardTempos().size(); ++i) {
            auto* cell = qobject_cast<TemposCollectionViewCell*>(strip.cellForItem({ 0, i }));
            if (cell && cell->tempoLabel->font().bold())
                tempos << standardTempos()[i];
        }
        return tempos;
    }
    void clickChip(int tempo)
    {
        // Scrolling to the chip without animation first makes sure it has a cell that can be
        // clicked.
        strip.scrollToItemCentered({ 0, int(standardTempos().indexOf(tempo)) }, false);
        QWidget* cell = strip.cellForItem({ 0, int(standardTempos().indexOf(tempo)) });
        ASSERT_TRUE(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }

    OrderRecordingPdSender orderSender;
    TemposCollectionView strip;
};

} // namespace

TEST_F(TemposCollectionViewTest, ChipsAreSquaresAsTallAsTheStripInsetEightPoints)
{
    EXPECT_EQ(strip.numberOfItemsInSection(&strip, 0), 48);
    // The chip size follows the strip height: at 40 the chips are 40 by 40, and at 64 they are 64
    // by 64.
    for (int height : { 40, 64 }) {
        strip.resize(375, height);
        strip.layoutIfNeeded();
        for (int i : { 0, 1, 2, 3 }) {
            QWidget* cell = strip.cellForItem({ 0, i });
            ASSERT_TRUE(cell) << i;
            EXPECT_EQ(cell->size(), QSize(height, height)) << i;
        }
        EXPECT_EQ(strip.cellForItem({ 0, 0 })->x(), 8);
    }
    strip.scrollToItemCentered({ 0, 47 }, false);
    const QWidget* last = strip.cellForItem({ 0, 47 });
    // Once scrolled to the end, the last chip ends eight points before the viewport's right edge.
    EXPECT_EQ(last->geometry().right() + 1, strip.viewport()->width() - 8);
}

TEST_F(TemposCollectionViewTest, OnlyTheCurrentStandardTempoIsEmphasisedAndCentred)
{
    struct Case {
        int current;
        QList<int> bold;
        bool scrolls;
    };
    // 60 and 300 are standard, so they are bold and the strip scrolls to them; 61 is not standard,
    // so nothing is bold and the strip does not move.
    for (const Case& c : { Case { 60, { 60 }, true }, Case { 61, {}, false }, Case { 300, { 300 }, true } }) {
        // Resetting the offset to 0 means a positive offset afterwards can only come from
        // scrolling to the current tempo.
        strip.setContentOffset({ 0, 0 });
        strip.currentTempo = c.current;
        strip.reloadData();
        strip.scrollToCurrentTempo(false);
        strip.layoutIfNeeded();
        EXPECT_EQ(emphasised(), c.bold) << c.current;
        EXPECT_EQ(strip.contentOffset().x() > 0, c.scrolls) << c.current;
        if (!c.bold.isEmpty()) {
            ASSERT_TRUE(strip.cellForItem({ 0, int(standardTempos().indexOf(c.current)) })) << c.current;
            const QRect chip = strip.cellForItem({ 0, int(standardTempos().indexOf(c.current)) })->geometry();
            // 300 is left out of the centring check.
            if (c.current != 300) {
                EXPECT_NEAR(chip.center().x(), strip.viewport()->width() / 2, 1);
            }
            ASSERT_TRUE(label(c.current)) << c.current;
            EXPECT_EQ(label(c.current)->palette().color(QPalette::WindowText), themeColor("Global.tintColor"));
        }
    }
    // The chip at index 46 is not the current tempo after the last case, so it uses the secondary
    // text colour.
    const int neighbour = standardTempos()[46];
    ASSERT_TRUE(label(neighbour));
    EXPECT_EQ(label(neighbour)->palette().color(QPalette::WindowText), themeColor("Global.secondaryTextColor"));
}

// A click on a chip sets the tempo, stores it, sends it, then logs it, even when its
// chip was already the emphasised one; it does not scroll the strip.
TEST_F(TemposCollectionViewTest, AClickStoresSendsAndLogsTheChipsTempo)
{
    strip.currentTempo = 60;
    strip.reloadData();
    // Clicking 72 twice shows that a click on the already emphasised chip still stores, sends and
    // logs.
    for (int tempo : { 72, 72, 10 }) {
        orderSender.clear();
        orderSender.observations.clear();
        analytics->clear();
        clickChip(tempo);
        const qreal offset = strip.contentOffset().x();
        EXPECT_EQ(Settings::shared().tempo, tempo);
        EXPECT_EQ(strip.currentTempo, tempo);
        // Each click sends exactly one message, the tempo as a float.
        ASSERT_EQ(orderSender.observations.size(), 1u) << tempo;
        EXPECT_EQ(orderSender.observations[0].receiver, patch::metronome::tempo);
        EXPECT_EQ(orderSender.observations[0].value, float(tempo));
        // Storing has already happened when the send goes out, and logging has not happened yet
        // (count 0).
        EXPECT_EQ(orderSender.observations[0].stored, tempo);
        EXPECT_EQ(orderSender.observations[0].logged, 0);
        EXPECT_EQ(loggedButtons(), QStringList { "Standard Tempo Change" });
        EXPECT_EQ(emphasised(), QList<int> { tempo });
        EXPECT_EQ(strip.contentOffset().x(), offset);
    }
}

TEST_F(TemposCollectionViewTest, ADragScrollsWithoutChangingTheTempo)
{
    Settings::shared().tempo = 60;
    QWidget* viewport = strip.viewport();
    // A drag from x 300 to x 100 moves the content 200 points and sends and logs nothing.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseMove(viewport, QPoint(280, 20));
    QTest::mouseMove(viewport, QPoint(100, 20));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(strip.contentOffset().x(), 200);
    EXPECT_EQ(Settings::shared().tempo, 60);
    EXPECT_TRUE(orderSender.messages.empty());
    EXPECT_TRUE(analytics->events.empty());
}

TEST_F(TemposCollectionViewTest, Screenshot)
{
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        QWidget frame;
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, themeColor("Global.backgroundColor"));
        frame.setPalette(palette);
        frame.resize(375, 44);
        TemposCollectionView chips(&frame);
        // The strip sits two points down inside a 44-point frame filled with the theme background.
        chips.setGeometry(0, 2, 375, 40);
        chips.currentTempo = 120;
        frame.show();
        chips.reloadData();
        chips.scrollToCurrentTempo(false);
        chips.layoutIfNeeded();
        EXPECT_TRUE(frame.grab().save(outputPath(QString("tempos-%1").arg(theme))));
    }
}
