// The two onboarding pages that change settings: the instrument grid (cell texts, sizes,
// look, entrance, edge fade, choosing and skipping) and the skill level (title, width,
// dampening sent and stored, entrance).
#include "OnboardingTestSupport.h"
#include "app/OnboardingCompleteViewController.h"
#include "app/OnboardingEntrance.h"
#include "app/OnboardingExperienceLevelViewController.h"
#include "app/OnboardingInstrumentCell.h"
#include "app/OnboardingInstrumentViewController.h"
#include "app/OnboardingWelcomeViewController.h"
#include "app/RaisedButton.h"
#include "audio/PatchMessages.h"
#include "model/Instruments.h"
#include "model/SettingsKey.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QTest>

namespace {

using namespace std::chrono_literals;
using Destination = OnboardingNavigator::Destination;

class OnboardingChoicesTest : public OnboardingTest {
protected:
    // The cases change shared settings: later tests of the process find them as they were.
    ~OnboardingChoicesTest() override
    {
        // Settings are restored field by field. The transposition, notation and width go back
        // through setValue, while tuningDampening is a plain int, so it is assigned directly.
        Settings& settings = Settings::shared();
        settings.transposition.setValue(savedTransposition_);
        settings.tuningNotation.setValue(savedNotation_);
        settings.tuningWidth.setValue(savedWidth_);
        settings.tuningDampening = savedDampening_;
    }

    // Starts onboarding and jumps straight to the wanted page. With false the page is on top at
    // once, so no settle is needed. The result comes from top<Page>(), which the tests assert is
    // non-null before using it.
    template <typename Page> Page* show(Destination destination)
    {
        start();
        navigator()->navigate(destination, false);
        return top<Page>();
    }
    // Gives the full Instrument of a preset, so tests compare whole values rather than names.
    static Instrument preset(Instruments::Value value) { return Instruments(value).instrument(); }

private:
    // These default member initializers run when gtest constructs the fixture, which is before
    // SetUp and before the test body. They therefore capture the settings as earlier tests left
    // them.
    const Instrument savedTransposition_ = Settings::shared().transposition.value();
    const Notation savedNotation_ = Settings::shared().tuningNotation.value();
    const int savedWidth_ = Settings::shared().tuningWidth.value();
    const int savedDampening_ = Settings::shared().tuningDampening;
};

TEST_F(OnboardingChoicesTest, CellTextsNameTheKeyOnlyForInstrumentsKnownByIt)
{
    const struct {
        Instruments::Value preset;
        const char* english;
        const char* fixedDoFlat;
    } cases[] = {
        { Instruments::ConcertInstrument, "Concert Instrument", "Concert Instrument" },
        { Instruments::Voice, "Voice", "Voice" },
        { Instruments::EFlatClarinet, "E♭ Clarinet", "Mi♭ Clarinet" },
        { Instruments::BFlatClarinet, "B♭ Clarinet", "Si♭ Clarinet" },
        { Instruments::AClarinet, "A Clarinet", "La Clarinet" },
        { Instruments::EnglishHorn, "F English Horn", "Fa English Horn" },
        { Instruments::BFlatTrumpet, "B♭ Trumpet", "Si♭ Trumpet" },
        // Transposing, yet named alone.
        { Instruments::AltoFluteG, "Alto Flute", "Alto Flute" },
        { Instruments::BassClarinet, "Bass Clarinet", "Bass Clarinet" },
        { Instruments::SopranoSax, "Soprano Sax", "Soprano Sax" },
        { Instruments::AltoSax, "Alto Sax", "Alto Sax" },
        { Instruments::TenorSax, "Tenor Sax", "Tenor Sax" },
        { Instruments::BaritoneSax, "Baritone Sax", "Baritone Sax" },
        { Instruments::FrenchHorn, "French Horn", "French Horn" },
        { Instruments::Piano, "Piano", "Piano" },
    };
    // The notation is a shared setting that cellText reads on every call. Switching it here
    // changes the expected text with no page involved.
    for (Notation notation : { Notation::English, Notation::Fixed_Do_Flat }) {
        Settings::shared().tuningNotation.setValue(notation);
        for (const auto& c : cases) {
            // Only instruments known by their key get the key spelled in the chosen notation, for
            // example "B♭" in English and "Si♭" in fixed-do. Transposing instruments named alone
            // keep the same text in both notations.
            const QString expected = QString::fromUtf8(notation == Notation::English ? c.english : c.fixedDoFlat);
            EXPECT_EQ(OnboardingInstrumentViewController::cellText(c.preset), expected) << int(c.preset);
        }
    }
}

TEST_F(OnboardingChoicesTest, TheGridShowsEveryPresetInTwoColumnsOfPills)
{
    auto* page = show<OnboardingInstrumentViewController>(Destination::instrument);
    ASSERT_TRUE(page);
    EXPECT_EQ(logged().last(), "view:Onboarding Instrument");
    CollectionView& grid = *page->collectionView;
    EXPECT_EQ(grid.numberOfSections(), 1);
    // The grid holds one section with a fixed count of 42 items. Scroll bars are off in both
    // directions.
    EXPECT_EQ(grid.numberOfItemsInSection(0), 42);
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // The size of an item follows the grid's width.
    const struct {
        int width;
        QSizeF item;
    } sizes[] = { { 300, { 135, 56 } }, { 390, { 180, 56 } }, { 301, { 135, 56 } }, { 30, { 0, 56 } } };
    for (const auto& s : sizes) {
        // The frame is added on both sides so the area left for items is exactly s.width.
        grid.setFixedWidth(s.width + grid.frameWidth() * 2);
        // The layout argument is nullptr and the item is arbitrary, because the size depends only
        // on the grid's width.
        EXPECT_EQ(page->sizeForItem(&grid, nullptr, IndexPath { 0, 7 }), s.item) << s.width;
    }
    // setFixedWidth pinned both the minimum and the maximum, so both are released before the
    // layout check.
    grid.setMinimumWidth(0);
    grid.setMaximumWidth(QWIDGETSIZE_MAX);

    settle();
    grid.setFixedWidth(300);
    // Without a layout pass, cellForItem may find no cell for the index.
    grid.layoutIfNeeded();
    auto* first = qobject_cast<OnboardingInstrumentCell*>(grid.cellForItem(IndexPath { 0, 0 }));
    auto* second = qobject_cast<OnboardingInstrumentCell*>(grid.cellForItem(IndexPath { 0, 1 }));
    auto* third = qobject_cast<OnboardingInstrumentCell*>(grid.cellForItem(IndexPath { 0, 2 }));
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->textLabel->text(), "Concert Instrument");
    EXPECT_EQ(second->textLabel->text(), "Voice");
    EXPECT_EQ(first->geometry().size(), QSize(135, 56));
    EXPECT_EQ(first->geometry().top(), second->geometry().top()) << "two columns";
    // QRect::right() and bottom() are inclusive, hence the −1. What remains is the 10-point gap
    // between columns and between rows.
    EXPECT_EQ(second->geometry().left() - first->geometry().right() - 1, 10);
    EXPECT_EQ(third->geometry().top() - first->geometry().bottom() - 1, 10);
    // Adding the content offset turns the cell's position into content coordinates. This makes the
    // check independent of scrolling and yields the insets: 10 at the left and 16 at the top.
    EXPECT_EQ(first->geometry().topLeft() + grid.contentOffset().toPoint(), QPoint(10, 16)) << "content insets";

    // Bold white 14-point text on the theme's tint.
    EXPECT_EQ(first->tintColor(), QColor("#0B62C4"));
    EXPECT_TRUE(first->textLabel->font().bold());
    EXPECT_EQ(first->textLabel->font().pointSize(), 14);
    EXPECT_EQ(first->textLabel->palette().color(first->textLabel->foregroundRole()), QColor(Qt::white));
    const QImage picture = first->grab().toImage();
    // (12, 24) lies just inside the pill's left end at mid-height, so it must already be the tint.
    // The corner pixel (0, 0) must be transparent because the ends are rounded.
    EXPECT_EQ(picture.pixelColor(12, 24), QColor("#0B62C4")) << "the pill fills the cell's width";
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "a rounded end";
}

TEST_F(OnboardingChoicesTest, TheGridRisesIntoPlaceAndFadesAtItsEdges)
{
    auto* page = show<OnboardingInstrumentViewController>(Destination::instrument);
    ASSERT_TRUE(page);
    QWidget& grid = *page->collectionView;
    QWidget& holder = *page->collectionViewHolder;

    const struct {
        std::chrono::milliseconds at;
        double alphaMin, alphaMax;
        int offsetMin, offsetMax;
    } steps[] = {
        { 0ms, 0, 0, 100, 100 }, { 290ms, 0, 0, 100, 100 }, // waiting
        { 500ms, 0.2, 0.95, 5, 80 }, // moving
        { 700ms, 1, 1, 0, 0 }, // in place
    };
    auto elapsed = 0ms;
    for (const auto& step : steps) {
        // The step times are absolute, so the clock advances only by the gap since the previous
        // step (for example 500 − 290 = 210 ms).
        clock.advance(step.at - elapsed);
        elapsed = step.at;
        // The offset is how far the grid still sits below the top of its holder. It starts at 100
        // and reaches 0 when the grid is in place.
        const int offset = grid.geometry().top() - holder.rect().top();
        EXPECT_GE(ViewAlpha::get(&grid), step.alphaMin) << step.at.count();
        EXPECT_LE(ViewAlpha::get(&grid), step.alphaMax) << step.at.count();
        EXPECT_GE(offset, step.offsetMin) << step.at.count();
        EXPECT_LE(offset, step.offsetMax) << step.at.count();
    }
    // After the entrance, the grid occupies exactly its holder's rectangle.
    EXPECT_EQ(grid.geometry(), holder.rect());

    // The edge fade is laid anew over the holder's whole height whenever it changes size.
    for (int height : { 500, 320 }) {
        holder.setFixedHeight(height);
        // The fade is an opacity mask on the holder, not on the grid, so it stays put while the
        // grid moves.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(holder.graphicsEffect());
        ASSERT_TRUE(effect);
        // opacityMask() is a QBrush. Its gradient is taken to be linear here, and the cast is only
        // used after the null check.
        const auto* gradient = static_cast<const QLinearGradient*>(effect->opacityMask().gradient());
        ASSERT_TRUE(gradient);
        // The gradient spans the holder's full new height, so it is rebuilt on each resize rather
        // than scaled.
        EXPECT_EQ(gradient->finalStop().y() - gradient->start().y(), height);
        // The ends are transparent and the middle 90% is opaque. A 500-point holder fades over 25
        // points at the top and at the bottom; a 320-point holder fades over 16.
        const QGradientStops expected { { 0, Qt::transparent }, { 0.05, Qt::black }, { 0.95, Qt::black },
            { 1, Qt::transparent } };
        EXPECT_EQ(gradient->stops(), expected);
        EXPECT_EQ(grid.geometry(), holder.rect()) << "the grid fills its holder";
    }
}

TEST_F(OnboardingChoicesTest, APresetBecomesTheWholeTranspositionAndSkipKeepsIt)
{
    // This non-preset starting value differs from every preset, so a partly copied preset would
    // not compare equal.
    const Instrument byKey { QString(), 3, InstrumentType::Other, ClefType::Treble };
    for (const Instruments::Value chosen : { Instruments::BFlatTrumpet, Instruments::Viola, Instruments::Piano }) {
        Settings::shared().transposition.setValue(byKey);
        auto* page = show<OnboardingInstrumentViewController>(Destination::instrument);
        ASSERT_TRUE(page);
        analytics->clear();
        // The item index is the enum value itself. This relies on the grid listing presets in
        // Instruments order.
        page->didSelectItem(IndexPath { 0, int(chosen) });
        // Every field of the transposition is replaced, not just the name.
        EXPECT_EQ(Settings::shared().transposition.value(), preset(chosen)) << int(chosen);
        EXPECT_EQ(logged().first(), "Instrument@Onboarding Instrument");
        EXPECT_TRUE(top<OnboardingExperienceLevelViewController>());
        // Deleting the navigation screen and calling SetUp again gives each case a fresh
        // onboarding stack in the same fixture.
        delete navigation.data();
        SetUp();
    }

    Settings::shared().transposition.setValue(byKey);
    auto* page = show<OnboardingInstrumentViewController>(Destination::instrument);
    QTest::mouseClick(page->skipButton, Qt::LeftButton);
    // Skip leaves the earlier transposition untouched and still moves on to the skill page.
    EXPECT_EQ(Settings::shared().transposition.value(), byKey);
    EXPECT_TRUE(logged().contains("Skip@Onboarding Instrument"));
    EXPECT_TRUE(top<OnboardingExperienceLevelViewController>());
}

TEST_F(OnboardingChoicesTest, TheTitleNamesTheInstrumentUnlessNoneWasChosen)
{
    const QString question = "What's your skill level?";
    const struct {
        Instrument transposition;
        // The title names the instrument only when the transposition differs from the Concert
        // Instrument preset and has a name. The concert preset, an empty Instrument and a nameless
        // one all get just the question. A copy named "Concert Instrument" with another
        // transposition is named, in lower case.
        QString title;
    } cases[] = {
        { preset(Instruments::BFlatTrumpet), "I \u2764 the trumpet.\n" + question },
        { preset(Instruments::FrenchHorn), "I \u2764 the french horn.\n" + question },
        { preset(Instruments::Voice), "I \u2764 the voice.\n" + question },
        { preset(Instruments::ConcertInstrument), question },
        { Instrument(), question },
        { Instrument { QString(), -2, InstrumentType::Other, ClefType::Treble }, question },
        // Same name, yet not the preset: it is named.
        { Instrument { "Concert Instrument", 2, InstrumentType::Other, ClefType::Treble },
            "I \u2764 the concert instrument.\n" + question },
    };
    for (const auto& c : cases) {
        Settings::shared().transposition.setValue(c.transposition);
        auto* page = show<OnboardingExperienceLevelViewController>(Destination::experienceLevel);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->titleLabel->text(), c.title);
        EXPECT_EQ(logged().last(), "view:Onboarding Experience");
        // Read once: a later change does not reach the title.
        Settings::shared().transposition.setValue(preset(Instruments::Tuba));
        EXPECT_EQ(page->titleLabel->text(), c.title);
        delete navigation.data();
        SetUp();
    }
}

TEST_F(OnboardingChoicesTest, ALevelSetsTheWidthAndSendsAndStoresTheDampening)
{
    const struct {
        const char* level;
        Instruments::Value instrument;
        // Width follows the level alone: 10, 6 or 2. Dampening follows the level (400, 350, 300)
        // except for Voice, which gets 750 at every level.
        int width;
        int dampening;
    } cases[] = {
        { "Beginner", Instruments::BFlatTrumpet, 10, 400 },
        { "Intermediate", Instruments::BFlatTrumpet, 6, 350 },
        { "Advanced", Instruments::BFlatTrumpet, 2, 300 },
        { "Beginner", Instruments::Voice, 10, 750 },
        { "Intermediate", Instruments::Voice, 6, 750 },
        { "Advanced", Instruments::Voice, 2, 750 },
        { "Advanced", Instruments::ConcertInstrument, 2, 300 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + std::to_string(int(c.instrument)));
        Settings& settings = Settings::shared();
        settings.transposition.setValue(preset(c.instrument));
        // 99 matches no level, so a page that failed to write the width would be caught.
        settings.tuningWidth.setValue(99);
        auto* page = show<OnboardingExperienceLevelViewController>(Destination::experienceLevel);
        ASSERT_TRUE(page);
        analytics->clear();
        sender.clear();
        // The button is picked by level name, and its text is checked against that name before
        // clicking.
        RaisedButton* button = QString(c.level) == "Beginner" ? page->beginnerButton.data()
            : QString(c.level) == "Intermediate"              ? page->intermediateButton.data()
                                                              : page->advancedButton.data();
        EXPECT_EQ(button->text(), c.level);
        QTest::mouseClick(button, Qt::LeftButton);

        EXPECT_EQ(settings.tuningWidth.value(), c.width);
        EXPECT_EQ(settings.tuningDampening, c.dampening);
        // The dampening must be in the live setting, in the stored defaults under its key, and in
        // exactly one float message to the tuner patch.
        EXPECT_EQ(settings.defaults.value<int>(SettingsKey::tuningDampening), c.dampening);
        const auto sent = sender.to(patch::tuner::tuningDampening);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, RecordingPdSender::Kind::Float);
        EXPECT_FLOAT_EQ(sent[0].values.at(0), float(c.dampening));
        ASSERT_FALSE(logged().isEmpty());
        EXPECT_EQ(logged().first(), QString(c.level) + "@Onboarding Experience");
        EXPECT_TRUE(top<OnboardingCompleteViewController>());
        delete navigation.data();
        SetUp();
    }
}

TEST_F(OnboardingChoicesTest, TheLevelButtonsRiseIntoPlaceOnTheTint)
{
    auto* page = show<OnboardingExperienceLevelViewController>(Destination::experienceLevel);
    ASSERT_TRUE(page);
    for (RaisedButton* button :
        { page->beginnerButton.data(), page->intermediateButton.data(), page->advancedButton.data() }) {
        EXPECT_EQ(button->backgroundColor(), QColor("#0B62C4"));
        EXPECT_EQ(button->shadowOffsetX(), 0);
        EXPECT_EQ(button->shadowOffsetY(), 2);
        EXPECT_DOUBLE_EQ(button->shadowOpacity(), 0.2);
    }
    QWidget& stack = *page->buttonStackView;
    // The button stack follows the same timeline as the grid: hidden and 100 points down until at
    // least 290 ms, then fully shown and in place by 700 ms.
    EXPECT_EQ(ViewAlpha::get(&stack), 0.0);
    EXPECT_EQ(page->entrance()->offset(), 100);
    clock.advance(290ms);
    EXPECT_EQ(ViewAlpha::get(&stack), 0.0);
    EXPECT_EQ(page->entrance()->offset(), 100);
    clock.advance(410ms);
    EXPECT_EQ(ViewAlpha::get(&stack), 1.0);
    EXPECT_EQ(page->entrance()->offset(), 0);
    // Once in place, the stack fills its parent.
    EXPECT_EQ(stack.geometry(), stack.parentWidget()->rect());
}

} // namespace
