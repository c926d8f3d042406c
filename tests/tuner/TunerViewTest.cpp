// The settings strip: titles that follow the settings, the equal-temperament toggle and the
// volume-trace switch.
#include "tuner/TunerView.h"

#include "TunerFixture.h"
#include "model/Instruments.h"
#include "model/Notation.h"
#include "model/Temperaments.h"
#include "platform/gui/BannerPresenter.h"
#include "support/RecordingAnalyticsProvider.h"
#include "tuner/TuningIndicator.h"
#include "tuner/TuningIndicatorPlotView.h"
#include "ui/ElidingToolButton.h"
#include "ui/ViewAlpha.h"

#include <QLayout>
#include <QTest>
#include <QToolButton>

namespace {

class TunerViewTest : public TunerTest {
protected:
    void TearDown() override { BannerPresenter::shared().dismissCurrent(); }
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
};

Temperament namedTemperament(const QString& name) { return Temperament(name, name, false, QList<double>(12, 0.0)); }

TEST_F(TunerViewTest, ReferencePitchShowsOneDecimal)
{
    TunerView strip;
    EXPECT_EQ(strip.referenceAButton->text(), "A = 440.0");
    Settings::shared().referenceA.setValue(442.5f);
    EXPECT_EQ(strip.referenceAButton->text(), "A = 442.5");
}

TEST_F(TunerViewTest, TemperamentTitleAndToggleFollowTheTemperamentKeyAndSwitch)
{
    Settings& settings = Settings::shared();
    TunerView strip;
    struct Case {
        QString name;
        QString title;
        bool toggleHidden;
    };
    const Case cases[] = {
        { "Equal Temperament", "Equal Temperament", true },
        { "Perfect 5ths", "Perfect 5ths", false },
        { "Werckmeister III", "Werckmeister III (A)", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        settings.temperament.setValue(namedTemperament(c.name));
        EXPECT_EQ(strip.temperamentButton->text(), c.title);
        EXPECT_EQ(strip.equalTemperamentToggleButton->isHidden(), c.toggleHidden);
    }

    settings.temperamentKey.setValue(MusicalKey::BFLAT);
    EXPECT_EQ(strip.temperamentButton->text(), "Werckmeister III (B♭)");
    settings.bUseEqualTemperament.setValue(true);
    EXPECT_EQ(strip.temperamentButton->text(), "Equal Temperament");
    // A key change while the switch is on retitles by the temperament rule.
    settings.temperamentKey.setValue(MusicalKey::C);
    EXPECT_EQ(strip.temperamentButton->text(), "Werckmeister III (C)");
    // A notation change leaves the temperament title as it was.
    settings.tuningNotation.setValue(Notation::French_Sharp);
    EXPECT_EQ(strip.temperamentButton->text(), "Werckmeister III (C)");
}

TEST_F(TunerViewTest, TranspositionAndNotationTitles)
{
    Settings& settings = Settings::shared();
    TunerView strip;
    struct Case {
        Instrument instrument;
        Notation notation;
        QString title;
    };
    const Case cases[] = {
        { Instrument { "", -2 }, Notation::English, "Transposition (B♭)" },
        { Instrument { "", -2 }, Notation::English_Sharp, "Transposition (A♯)" },
        { Instrument { "Clarinet in A", -3 }, Notation::English, "Clarinet in A (A)" },
        { Instrument { "Horn in F", -7 }, Notation::French_Sharp, "Horn in F (Fa)" },
        { Instrument { "", 0 }, Notation::English, "Transposition (C)" },
        { Instrument { "", 11 }, Notation::English, "Transposition (B)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        settings.tuningNotation.setValue(c.notation);
        settings.transposition.setValue(c.instrument);
        EXPECT_EQ(strip.transpositionButton->text(), c.title);
        EXPECT_EQ(strip.notationButton->text(), c.notation.rawValue());
    }
}

TEST_F(TunerViewTest, EqualTemperamentToggleFlipsTheSwitchAndLogs)
{
    TunerView strip;
    strip.equalTemperamentToggleButton->click();
    EXPECT_TRUE(Settings::shared().bUseEqualTemperament.value());
    strip.equalTemperamentToggleButton->click();
    EXPECT_FALSE(Settings::shared().bUseEqualTemperament.value());
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].parameters.value("button_name"), "Toggle Alternative Temperament");
}

// Clicking the toggle retitles the temperament button; the toggle stays under the
// pointer, so a second click on the same spot switches it back. At a phone's width the
// row is full; wider, it has room to spare, which must not move the toggle either.
TEST_F(TunerViewTest, TheEqualTemperamentToggleStaysWhereItIsWhenTheTitleChanges)
{
    Settings& settings = Settings::shared();
    for (const int width : { 390, 700 }) {
        SCOPED_TRACE(width);
        settings.temperament.setValue(namedTemperament("Werckmeister III"));
        settings.bUseEqualTemperament.setValue(false);
        TunerView strip;
        strip.resize(width, 220);
        strip.show();
        QToolButton* toggle = strip.equalTemperamentToggleButton;
        const auto settle = [&strip] {
            strip.layout()->activate();
            QCoreApplication::processEvents();
        };
        settle();
        const QRect off = toggle->geometry();
        const QPoint spot = toggle->mapTo(&strip, toggle->rect().center());
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle();
        EXPECT_EQ(strip.temperamentButton->text(), "Equal Temperament");
        EXPECT_EQ(toggle->geometry(), off);
        EXPECT_EQ(strip.childAt(spot), toggle);
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle();
        EXPECT_FALSE(settings.bUseEqualTemperament.value());
        EXPECT_EQ(toggle->geometry(), off);
    }
}

// A long temperament name in a row without room for it ends in an ellipsis before its key
// (never clipped at both ends); with room it reads whole. The title itself stays whole.
TEST_F(TunerViewTest, ALongTemperamentNameIsCutShortWithAnEllipsis)
{
    Settings& settings = Settings::shared();
    settings.temperament.setValue(namedTemperament("Meantone 1/4 Comma"));
    settings.bUseEqualTemperament.setValue(false);
    for (const int width : { 300, 900 }) {
        SCOPED_TRACE(width);
        TunerView strip;
        strip.resize(width, 220);
        strip.show();
        strip.layout()->activate();
        QCoreApplication::processEvents();
        auto* title = qobject_cast<ElidingToolButton*>(strip.temperamentButton);
        ASSERT_NE(title, nullptr);
        ASSERT_TRUE(title->text().startsWith("Meantone 1/4 Comma"));
        const bool roomy = title->width() >= title->sizeHint().width();
        EXPECT_EQ(roomy, width == 900);
        if (roomy) {
            EXPECT_EQ(title->shownText(), title->text());
        } else {
            const QString kept = QString(QChar(0x2026)) + " (A)";
            EXPECT_TRUE(title->shownText().endsWith(kept)) << title->shownText().toStdString();
            EXPECT_TRUE(title->text().startsWith(title->shownText().chopped(kept.size())));
        }
        // The toggle and the transposition keep their whole width either way.
        EXPECT_GE(strip.equalTemperamentToggleButton->width(), strip.equalTemperamentToggleButton->sizeHint().width());
        EXPECT_GE(strip.transpositionButton->width(), strip.transpositionButton->sizeHint().width());
    }
}

TEST_F(TunerViewTest, VolumeSwitchStoresShowsAndHidesTheEnvelopeOnBothLayouts)
{
    Settings& settings = Settings::shared();
    TunerView strip;
    TuningIndicator* indicator = strip.tuningIndicatorView;
    const auto volumeInTree = [indicator] {
        return std::pair(int(indicator->verticalPlotView->sublayers.indexOf(&indicator->verticalPlotView->volume)),
            int(indicator->horizontalPlotView->sublayers.indexOf(&indicator->horizontalPlotView->volume)));
    };
    EXPECT_DOUBLE_EQ(ViewAlpha::get(strip.drawVolumeButton), 0.2);
    EXPECT_EQ(volumeInTree(), std::pair(-1, -1));

    strip.drawVolumeButton->click();
    EXPECT_TRUE(settings.bDrawTunerVolume);
    EXPECT_EQ(settings.defaults.value<bool>(SettingsKey::bDrawTunerVolume), true);
    EXPECT_DOUBLE_EQ(ViewAlpha::get(strip.drawVolumeButton), 1.0);
    // Beneath the trace, once only.
    EXPECT_EQ(volumeInTree(), std::pair(0, 0));
    indicator->showVolume();
    EXPECT_EQ(indicator->verticalPlotView->sublayers.count(&indicator->verticalPlotView->volume), 1);
    EXPECT_TRUE(BannerPresenter::shared().isShowing());

    strip.drawVolumeButton->click();
    EXPECT_FALSE(settings.bDrawTunerVolume);
    EXPECT_EQ(settings.defaults.value<bool>(SettingsKey::bDrawTunerVolume), false);
    EXPECT_DOUBLE_EQ(ViewAlpha::get(strip.drawVolumeButton), 0.2);
    EXPECT_EQ(volumeInTree(), std::pair(-1, -1));

    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].parameters.value("button_name"), "Toggle Volume Waveform On");
    EXPECT_EQ(analytics->events[1].parameters.value("button_name"), "Toggle Volume Waveform Off");
    EXPECT_EQ(analytics->events[1].parameters.value("page_name"), "Tuner");
}

} // namespace

// At a phone's width, with the toggle shown and a long transposition, every title reads
// whole, "Equal Temperament" too (it once read "Equal Tem…" where "Just / Pure (C)" fitted),
// and the row asks for no more than the strip has (the window never widens).
TEST_F(TunerViewTest, AtAPhonesWidthEveryTitleReadsWholeEqualTemperamentToo)
{
    Settings& settings = Settings::shared();
    settings.temperament.setValue(namedTemperament("Just / Pure"));
    settings.temperamentKey.setValue(MusicalKey::A);
    Instrument concert;
    concert.name = "Concert Instrument";
    settings.transposition.setValue(concert);
    constexpr int phoneStripWidth = 374;
    for (const bool useEqual : { false, true }) {
        SCOPED_TRACE(useEqual ? "equal temperament for now" : "the temperament chosen");
        settings.bUseEqualTemperament.setValue(useEqual);
        TunerView strip;
        strip.resize(phoneStripWidth, 220);
        strip.show();
        strip.layout()->activate();
        QCoreApplication::processEvents();

        EXPECT_LE(strip.minimumSizeHint().width(), phoneStripWidth);
        EXPECT_EQ(strip.width(), phoneStripWidth);
        EXPECT_EQ(strip.temperamentButton->text(), useEqual ? "Equal Temperament" : "Just / Pure (A)");
        for (QToolButton* button : { strip.referenceAButton, strip.temperamentButton,
                 strip.equalTemperamentToggleButton, strip.transpositionButton }) {
            auto* title = qobject_cast<ElidingToolButton*>(button);
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->shownText(), title->text());
        }
    }
    settings.bUseEqualTemperament.setValue(false);
}

namespace {

// What a strip button shows: an eliding title's cut text, any other button's whole text.
QString shownTitle(const QToolButton* button)
{
    if (const auto* title = qobject_cast<const ElidingToolButton*>(button))
        return title->shownText();
    return button->text();
}

// The bracketed end a title keeps when its name is cut: " (A)", " (♯)"; empty for none.
QString keptEnd(const QString& title)
{
    const qsizetype open = title.lastIndexOf(" (");
    return title.endsWith(')') && open > 0 ? title.mid(open) : QString();
}

} // namespace

// Every notation, temperament and transposition, each beside the longest titles of the
// others, from a phone's width up: a title reads whole, or its name is cut at its end with
// an ellipsis and its bracketed end (the key, the sharps or flats) stays; it is never cut at
// its start, and it fits its button. The rows never ask for more than the strip has.
TEST_F(TunerViewTest, EveryTitleReadsWholeOrItsNameEndsInAnEllipsisAtEveryWidth)
{
    Settings& settings = Settings::shared();
    const Notation longNotation = Notation::Moveable_Do_Descending;
    const Temperament longTemperament = Temperaments(Temperaments::SHIFTED_VALLOTTI_YOUNG).temperament();
    const Instrument longInstrument = Instruments(Instruments::Contrabassoon).instrument();
    struct State {
        QString name;
        Notation notation;
        Temperament temperament;
        Instrument transposition;
    };
    std::vector<State> states;
    for (const Notation notation : Notation::allCases())
        states.push_back({ notation.rawValue(), notation, longTemperament, longInstrument });
    for (const Temperaments temperament : Temperaments::allCases())
        states.push_back({ temperament.temperament().name(), longNotation, temperament.temperament(), longInstrument });
    for (const Instruments instrument : Instruments::allCases())
        states.push_back({ instrument.instrument().name, longNotation, longTemperament, instrument.instrument() });
    for (int key = 0; key < 12; ++key)
        states.push_back({ QString("key %1").arg(key), longNotation, longTemperament, Instrument { {}, -key } });
    settings.temperamentKey.setValue(MusicalKey::A);
    settings.bUseEqualTemperament.setValue(false);

    for (const int width : { 374, 390, 414, 440, 470, 500 }) {
        TunerView strip;
        strip.resize(width, 220);
        strip.show();
        for (const State& state : states) {
            SCOPED_TRACE(QString("%1 px, %2").arg(width).arg(state.name).toStdString());
            settings.tuningNotation.setValue(state.notation);
            settings.temperament.setValue(state.temperament);
            settings.transposition.setValue(state.transposition);
            strip.layout()->activate();
            QCoreApplication::processEvents();
            ASSERT_LE(strip.minimumSizeHint().width(), width);
            ASSERT_EQ(strip.width(), width);
            for (const QToolButton* button : { strip.referenceAButton, strip.temperamentButton,
                     strip.equalTemperamentToggleButton, strip.notationButton, strip.transpositionButton }) {
                SCOPED_TRACE(button->objectName().toStdString());
                const QString title = button->text();
                const QString shown = shownTitle(button);
                EXPECT_LE(
                    button->fontMetrics().horizontalAdvance(shown), button->width() - ElidingToolButton::titlePadding)
                    << shown.toStdString();
                if (shown == title)
                    continue;
                const QString end = keptEnd(title);
                ASSERT_TRUE(shown.endsWith(end)) << shown.toStdString() << " lost " << end.toStdString();
                const QString name = shown.chopped(end.size());
                ASSERT_TRUE(name.endsWith(QChar(0x2026))) << shown.toStdString();
                EXPECT_GT(name.size(), 1) << "something of the name is left";
                EXPECT_TRUE(title.startsWith(name.chopped(1))) << shown.toStdString() << " for " << title.toStdString();
            }
        }
    }
}
