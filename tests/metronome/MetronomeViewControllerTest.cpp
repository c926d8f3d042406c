// The metronome screen: set-up, the order every setting is written in, the tempo marking,
// the network-tempo floor alert, start and stop, the flash setting, the accent, the typed
// tempo card, and what it does with the patch's reports (beat, flash, tempo, state).
#include "metronome/MetronomeViewController.h"

#include "audio/AudioService.h"
#include "audio/PatchMessages.h"
#include "audio/PatchSettings.h"
#include "audio/PdDispatcher.h"
#include "metronome/MetronomeTestSupport.h"
#include "metronome/SubdivisionView.h"
#include "metronome/TempoEnterViewController.h"
#include "metronome/TemposCollectionView.h"
#include "metronome/TemposCollectionViewCell.h"
#include "model/MetronomeTables.h"
#include "model/SettingsKey.h"
#include "model/TempoMarking.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/ColorUtilities.h"
#include "platform/gui/FormCardScreen.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/ViewLayerProperties.h"
#include "support/Eventually.h"
#include "support/FakeTempoSession.h"
#include "support/OrderRecordingPdSender.h"
#include "support/RecordingAlertPresenter.h"
#include "ui/FittingLabel.h"
#include "ui/MiniControlPlusMinusView.h"
#include "ui/PlayPauseButton.h"
#include "ui/StepperButton.h"
#include "ui/ViewAlpha.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Builds a fresh MetronomeViewController inside a bare window, with every setting at a known
// value, the order-recording sender installed, and the virtual clock driving both the screen's
// timers and its transitions, so tests move time forward only by hand.
class MetronomeScreenTest : public MetronomeTest {
protected:
    void SetUp() override
    {
        MetronomeTest::SetUp();
        BannerPresenter::shared().dismissCurrent();
        Settings& settings = Settings::shared();
        settings.setPatch(&PatchSettings::shared());
        // Tempo 60, four beats, subdivision four, accent on and flash location 0 are the starting
        // values the first-display test expects.
        settings.assign(SettingsTable::tempo, settings.tempo, 60);
        settings.assign(SettingsTable::beatsPerMeasure, settings.beatsPerMeasure, 4);
        settings.assign(SettingsTable::subdivision, settings.subdivision, 4);
        settings.assign(SettingsTable::bAccentBeatOne, settings.bAccentBeatOne, true);
        settings.assign(SettingsTable::metronomeFlashLocation, settings.metronomeFlashLocation, 0);
        settings.bMetronomeFlash.setValue(false);
        // A tempo session that is neither enabled nor connected, so no network-tempo alert comes
        // unless a test sets one up.
        setLink(false, false);
        orderSender.install();
        // For each send, the order sender records how many analytics events exist at that moment;
        // the ordering test compares this count with the one taken before the action.
        orderSender.loggedProbe = [this] { return int(analytics->events.size()); };
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        makeScreen();
        // Cleared last, so that events logged while building the screen do not reach the tests;
        // the first-display test rebuilds the screen for that reason.
        analytics->clear();
    }
    void TearDown() override
    {
        // The QPointer is null if a test has already deleted the screen, and deleting null does
        // nothing.
        delete screen.data();
        // These are static or shared state that outlive the screen, so the settings-form factory,
        // the patch and the tempo session are reset for the next test.
        MetronomeViewController::setSettingsForm({});
        Settings::shared().setPatch(nullptr);
        AudioService::sharedInstance().setTempoSession(nullptr);
        BannerPresenter::shared().dismissCurrent();
    }

    void makeScreen(QSize size = QSize(390, 780))
    {
        // Any earlier screen goes first, so the window's layout holds only one screen.
        delete screen.data();
        screen = new MetronomeViewController;
        // Both schedulers are the virtual clock, so stepper repeats, flashes and card animations
        // advance only through clock.advance.
        screen->setScheduler(clock);
        screen->setTransitionScheduler(clock);
        window.layout()->addWidget(screen);
        window.resize(size);
        // Loads the view without showing it; tests that need layout and the strip's centring call
        // showScreen.
        screen->loadViewIfNeeded();
    }
    // Shown, laid out, and through the first turn of the loop (the strip centres then).
    void showScreen()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        // A single pass of the event loop, during which the strip centres on the current tempo.
        QCoreApplication::processEvents();
    }

    static void setLink(bool enabled, bool connected)
    {
        // A fresh fake session on each call; peers are 2 when connected and 0 otherwise, and
        // active is always true.
        auto session = std::make_unique<FakeTempoSession>();
        session->enabled = enabled;
        session->active = true;
        session->peers = connected ? 2 : 0;
        AudioService::sharedInstance().setTempoSession(std::move(session));
    }
    // The stored value of a key, as the sender sees it at each send.
    void probeStored(const QString& key)
    {
        // Reads the stored value at the moment of each send; -1 marks a key that has no stored
        // value.
        orderSender.storedProbe = [key] { return Settings::shared().defaults.value<int>(key).value_or(-1); };
    }
    static int storedTempo() { return Settings::shared().defaults.value<int>(SettingsKey::tempo).value_or(-1); }
    static void report(const char* source, float value)
    {
        // Delivers the float as the patch would, then runs the event loop, because delivery only
        // queues the handling (see the test on waiting work).
        PdDispatcher::shared().deliverFloat(source, value);
        QCoreApplication::processEvents();
    }
    // One click on a stepper's plus or minus button.
    static void step(MiniControlPlusMinusView* stepper, bool plus)
    {
        QTest::mouseClick(plus ? stepper->plusBtn : stepper->minusBtn, Qt::LeftButton);
    }
    void clickChip(int tempo)
    {
        TemposCollectionView* strip = screen->temposCollectionView;
        // The chip's position in the standard tempo table; the strip is scrolled there without
        // animation so that the cell exists and can be clicked at its centre.
        const int position = int(standardTempos().indexOf(tempo));
        strip->scrollToItemCentered({ 0, position }, false);
        QWidget* cell = strip->cellForItem({ 0, position });
        ASSERT_TRUE(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }
    // A long press on the tap button.
    void longPressTap()
    {
        QTest::mousePress(screen->tempoTapButton, Qt::LeftButton);
        // 500 ms on the virtual clock between press and release makes this a long press, with no
        // real time passing.
        clock.advance(500ms);
        QTest::mouseRelease(screen->tempoTapButton, Qt::LeftButton);
    }
    void typeTempo(const QString& text)
    {
        longPressTap();
        // 300 ms lets the card's presentation finish on the virtual clock before the card is
        // looked up.
        clock.advance(300ms);
        auto* card = qobject_cast<TempoEnterViewController*>(screen->presentedViewController());
        ASSERT_TRUE(card);
        card->textField->setText(text);
        card->saveButton->click();
        clock.advance(300ms);
        // Runs deferred deletes so that the dismissed card is gone before the next step looks at
        // presentedViewController.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::vector<float> sentTo(const std::string& receiver) const
    {
        std::vector<float> values;
        for (const RecordingPdSender::Message& message : orderSender.to(receiver))
            values.push_back(message.values.empty() ? NAN : message.values[0]);
        return values;
    }
    static QColor background(const QWidget* view) { return view->palette().color(QPalette::Window); }
    // The views that flash on location 0.
    std::vector<QWidget*> flashViews() const
    {
        // At location 1 only centerView flashes and at location 2 none do, as the flash test's
        // cases expect.
        return { screen.data(), screen->tempoMarkingView, screen->temposCollectionView, screen->centerView };
    }
    std::optional<QString> banner() const
    {
        const BannerWindow* window = BannerPresenter::shared().currentWindow();
        const auto* view = window ? qobject_cast<NotificationMessageView*>(window->view()) : nullptr;
        if (!view)
            return std::nullopt;
        // Title and description joined by a colon and a space, matching expected text such as
        // "Enabled: Accent Downbeat".
        return view->titleLabel()->text() + ": " + view->descriptionLabel()->text();
    }
    // Horizontal distance of a chip's centre from the strip's centre.
    int chipOffCentre(int tempo) const
    {
        const QWidget* cell = screen->temposCollectionView->cellForItem({ 0, int(standardTempos().indexOf(tempo)) });
        // 9999 stands for a chip that is not laid out, far beyond the one-pixel tolerance the
        // tests allow.
        if (!cell)
            return 9999;
        // Measured against half the viewport's width: a chip centred at x 190 in a viewport 374
        // wide is off by 3.
        return std::abs(cell->geometry().center().x() - screen->temposCollectionView->viewport()->width() / 2);
    }

    VirtualScheduler clock;
    OrderRecordingPdSender orderSender;
    // Alerts are recorded here instead of being shown; the alert screenshot test swaps in a
    // presenter that shows them and then sets this one back.
    RecordingAlertPresenter alerts;
    QWidget window;
    // The layout puts the screen inside window; the QPointer turns null once the screen is
    // deleted, so TearDown and makeScreen can delete it again without harm.
    QPointer<MetronomeViewController> screen;
};

} // namespace

TEST_F(MetronomeScreenTest, FirstDisplayShowsTheStoredTempoEverywhereAndSendsNothing)
{
    // Clears and then rebuilds, because the fixture's own screen logged before analytics was
    // cleared, and here the set-up's own logging is under test.
    analytics->clear();
    makeScreen();
    showScreen();
    EXPECT_EQ(screen->tempoMarkingLabel->text(), "Larghetto");
    EXPECT_EQ(screen->tempoMarkingDescriptionLabel->text(), "rather broadly");
    EXPECT_EQ(screen->tempoControlView->currentValue(), 60);
    EXPECT_EQ(screen->tempoControlView->valueLabel->text(), "60");
    EXPECT_EQ(screen->temposCollectionView->currentTempo, 60);
    // Within one pixel of centre after showScreen's single pass of the event loop.
    EXPECT_LE(chipOffCentre(60), 1);
    const TemposCollectionViewCell* chip = qobject_cast<TemposCollectionViewCell*>(
        screen->temposCollectionView->cellForItem({ 0, int(standardTempos().indexOf(60)) }));
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->tempoLabel->font().bold());

    struct Stepper {
        MiniControlPlusMinusView* view;
        QString caption;
        int min, max, value;
    };
    for (const Stepper& s : { Stepper { screen->tempoControlView, "TEMPO", 1, 400, 60 },
             Stepper { screen->beatsPerMeasureControlView, "BEATS", 1, 16, 4 },
             Stepper { screen->subdivisionPerMeasureControlView, "SUBDIVISION", 1, 8, 4 } }) {
        SCOPED_TRACE(s.caption.toStdString());
        EXPECT_EQ(s.view->textLabel->text(), s.caption);
        EXPECT_EQ(s.view->min, s.min);
        EXPECT_EQ(s.view->max, s.max);
        EXPECT_EQ(s.view->currentValue(), s.value);
        EXPECT_EQ(s.view->delegate(), screen.data());
    }
    // Four slots show, all normal; the beat label fits itself.
    for (int n = 1; n <= 8; ++n) {
        // With subdivision 4, slots 1 to 4 show and slots 5 to 8 are hidden.
        EXPECT_EQ(screen->subdivisionView->subdivisionButtons[n - 1]->isHidden(), n > 4) << n;
        EXPECT_EQ(screen->subdivisionView->subdivisionButtons[n - 1]->subDivisionState, SubdivisionButtonState::normal);
    }
    EXPECT_DOUBLE_EQ(screen->beatValueLabel->minimumScaleFactor, 0.1);
    EXPECT_TRUE(screen->beatValueLabel->adjustsFontSizeToFitWidth);
    EXPECT_DOUBLE_EQ(ViewAlpha::get(screen->accentButton), 1.0);
    // Alpha 1.0 reads as on and 0.2 as off: the accent starts on and the flash starts off.
    EXPECT_DOUBLE_EQ(ViewAlpha::get(screen->flashButton), 0.2);
    // No settings form yet: the button is off.
    EXPECT_FALSE(screen->settingsButton->isEnabled());

    // The set-up logs the flash setting once, then the appearance its page.
    ASSERT_EQ(analytics->events.size(), 2u);
    // The set-up logs the flash state before the appearance logs the page view, so the order is
    // fixed.
    EXPECT_EQ(analytics->events[0].parameters.value("button_name"), "Flash Metronome Off");
    EXPECT_EQ(analytics->events[1].name, "page_viewed");
    EXPECT_EQ(analytics->events[1].parameters.value("page_name"), "Metronome");
    // First display sends nothing to the patch.
    EXPECT_TRUE(orderSender.messages.empty());
}

TEST_F(MetronomeScreenTest, AStoredTempoThatIsNoStandardTempoEmphasisesNoChipAndDoesNotScroll)
{
    Settings& settings = Settings::shared();
    // The test takes 61 as a tempo missing from the standard table, so no chip may be bold and the
    // strip stays at offset 0.
    settings.assign(SettingsTable::tempo, settings.tempo, 61);
    makeScreen();
    showScreen();
    for (int i = 0; i < standardTempos().size(); ++i) {
        // Only laid-out chips are checked; cellForItem gives null for the rest.
        auto* chip = qobject_cast<TemposCollectionViewCell*>(screen->temposCollectionView->cellForItem({ 0, i }));
        if (chip) {
            EXPECT_FALSE(chip->tempoLabel->font().bold()) << standardTempos()[i];
        }
    }
    EXPECT_EQ(screen->temposCollectionView->contentOffset(), QPointF(0, 0));
}

// Every way a tempo reaches the screen ends with the patch's report (or the stored tempo
// at start): the strip then emphasises that chip and centres it, also when the screen was
// hidden at the time or the strip changes size afterwards.
TEST_F(MetronomeScreenTest, TheStripCentresEachStandardTempoHoweverItWasSet)
{
    // However the tempo arrives, the end state is the same: the stored tempo, the strip's current
    // tempo, a bold chip, and that chip within a pixel of centre.
    enum class Way { stored, typed, stepper, arrows, chip, report, reportWhileHidden, resizedAfterwards };
    struct Case {
        Way way;
        int tempo;
        const char* name;
    };
    const Case cases[] = {
        { Way::stored, 168, "stored at start" },
        { Way::typed, 132, "typed" },
        { Way::stepper, 63, "stepper" },
        { Way::arrows, 76, "next marking (Andante ends at 76)" },
        { Way::chip, 100, "chip" },
        { Way::report, 208, "reported (tap tempo, the tempo session, a voice request)" },
        { Way::reportWhileHidden, 92, "reported while another tab shows" },
        { Way::resizedAfterwards, 120, "centred, then the window grows" },
    };
    // In every case but the stored one, the patch's report follows the action, as it does in the
    // running application.
    const auto report = [](int tempo) { MetronomeScreenTest::report(patch::metronome::tempoFromPatch, float(tempo)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings& settings = Settings::shared();
        // Only the stored case starts at its own tempo; every other case starts at 60.
        settings.assign(SettingsTable::tempo, settings.tempo, c.way == Way::stored ? c.tempo : 60);
        makeScreen();
        showScreen();
        TemposCollectionView* strip = screen->temposCollectionView;
        switch (c.way) {
        case Way::stored:
            break;
        case Way::typed:
            typeTempo(QString::number(c.tempo));
            report(c.tempo);
            break;
        case Way::stepper:
            step(screen->tempoControlView, true);
            step(screen->tempoControlView, true);
            // Three plus steps from 60 reach 63.
            step(screen->tempoControlView, true);
            report(c.tempo);
            break;
        case Way::arrows:
            for (int i = 0; i < 3; ++i)
                screen->nextTempoButton->click();
            report(c.tempo);
            break;
        case Way::chip:
            clickChip(c.tempo);
            report(c.tempo);
            break;
        case Way::report:
            report(c.tempo);
            break;
        case Way::reportWhileHidden:
            // Hidden while the report arrives; the centring must still happen once the screen
            // shows again.
            screen->hide();
            report(c.tempo);
            screen->show();
            break;
        case Way::resizedAfterwards:
            report(c.tempo);
            // Waits for the first centring to end, so that the resize is what the final check
            // measures.
            ASSERT_EVENTUALLY(!strip->isScrollAnimating(), 60000);
            window.resize(700, 900);
            // Activating the layout applies the new size now rather than on a later event.
            window.layout()->activate();
            break;
        }
        QCoreApplication::processEvents();
        ASSERT_EVENTUALLY(!strip->isScrollAnimating(), 60000);
        EXPECT_EQ(storedTempo(), c.tempo);
        EXPECT_EQ(strip->currentTempo, c.tempo);
        auto* chip = qobject_cast<TemposCollectionViewCell*>(
            strip->cellForItem({ 0, int(standardTempos().indexOf(c.tempo)) }));
        if (!chip) {
            ADD_FAILURE() << "the chip is off screen";
            // continue instead of returning, so the remaining cases still run.
            continue;
        }
        EXPECT_TRUE(chip->tempoLabel->font().bold());
        EXPECT_LE(chipOffCentre(c.tempo), 1);
    }
}

// As the strip's own rules have it: a tempo off the table emphasises nothing and leaves
// the strip where it was; a strip the musician has scrolled stays where they left it.
TEST_F(MetronomeScreenTest, TheStripStaysPutForATempoOffTheTableAndWhereTheMusicianScrolledIt)
{
    showScreen();
    TemposCollectionView* strip = screen->temposCollectionView;
    // 200 is in the table, so the strip scrolls right; this offset is the reference.
    report(patch::metronome::tempoFromPatch, 200);
    ASSERT_EVENTUALLY(!strip->isScrollAnimating(), 60000);
    const QPointF at200 = strip->contentOffset();
    ASSERT_GT(at200.x(), 0);
    // 150 is not in the table: the offset must stay at the position for 200, and no chip may be
    // bold.
    report(patch::metronome::tempoFromPatch, 150);
    ASSERT_EVENTUALLY(!strip->isScrollAnimating(), 60000);
    EXPECT_EQ(strip->contentOffset(), at200);
    for (int i = 0; i < standardTempos().size(); ++i) {
        if (auto* chip = qobject_cast<TemposCollectionViewCell*>(strip->cellForItem({ 0, i }))) {
            EXPECT_FALSE(chip->tempoLabel->font().bold()) << standardTempos()[i];
        }
    }

    report(patch::metronome::tempoFromPatch, 200);
    ASSERT_EVENTUALLY(!strip->isScrollAnimating(), 60000);
    // A drag to the start, then the window grows: the strip stays at the start.
    QTest::mousePress(strip->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(strip->viewport(), QPoint(380, 10));
    QTest::mouseRelease(strip->viewport(), Qt::LeftButton, {}, QPoint(380, 10));
    const QPointF dragged = strip->contentOffset();
    EXPECT_LT(dragged.x(), at200.x());
    // After a drag, a resize must not centre the strip again.
    window.resize(500, 800);
    window.layout()->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->contentOffset(), dragged);
}

TEST_F(MetronomeScreenTest, AdoptedTemposSelectTheFirstMarkingThatHoldsThemAndAbove300KeepTheMarking)
{
    struct Case {
        int tempo;
        const char* name;
    };
    // A tempo takes the first marking whose range holds it, so 58 is Lento and 59 Larghetto. Above
    // 300 no marking holds it and the marking shown before stays: 301 after 300 keeps Super fast!,
    // while 301 after 42 keeps Grave. 1 falls back to Larghissimo.
    const Case cases[] = { { 20, "Larghissimo" }, { 58, "Lento" }, { 59, "Larghetto" }, { 93, "Andante Moderato" },
        { 300, "Super fast!" }, { 301, "Super fast!" }, { 400, "Super fast!" }, { 42, "Grave" }, { 301, "Grave" },
        { 400, "Grave" }, { 1, "Larghissimo" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        // updateTempo adopts the tempo: stepper, strip and stored value all follow, but nothing is
        // sent.
        screen->updateTempo(c.tempo);
        EXPECT_EQ(screen->tempoMarkingLabel->text(), c.name);
        EXPECT_EQ(screen->tempoControlView->currentValue(), c.tempo);
        EXPECT_EQ(screen->temposCollectionView->currentTempo, c.tempo);
        EXPECT_EQ(storedTempo(), c.tempo);
    }
    // Adopting stores, never sends.
    EXPECT_TRUE(orderSender.messages.empty());
}

TEST_F(MetronomeScreenTest, MarkingArrowsWrapAroundTheTable)
{
    // 300 lies in the last marking, so next wraps to the first (Larghissimo, stored as 20) and
    // previous wraps back to 300.
    screen->updateTempo(300);
    screen->nextTempoButton->click();
    EXPECT_EQ(screen->tempoMarkingLabel->text(), "Larghissimo");
    EXPECT_EQ(screen->tempoMarkingDescriptionLabel->text(), "very, very slow");
    EXPECT_EQ(storedTempo(), 20);
    screen->previousTempoButton->click();
    EXPECT_EQ(screen->tempoMarkingLabel->text(), "Super fast!");
    EXPECT_EQ(storedTempo(), 300);
    // Each arrow stores and sends its marking's tempo, one send per click.
    EXPECT_EQ(sentTo(patch::metronome::tempo), (std::vector<float> { 20, 300 }));
    // The stepper and the strip wait for the patch's report.
    EXPECT_EQ(screen->tempoControlView->currentValue(), 300);
    EXPECT_EQ(loggedButtons(), (QStringList { "Next Tempo Marking", "Previous Tempo Marking" }));
}

// Each control sets the setting, stores it, sends it, then logs: at the moment of the send
// the new value is already stored and nothing has been logged yet.
TEST_F(MetronomeScreenTest, EverySettingIsSetStoredSentThenLogged)
{
    showScreen();
    struct Case {
        const char* name;
        std::function<void()> act;
        QString key;
        std::string receiver;
        float value;
        int stored;
        QString logged;
    };
    MetronomeViewController* s = screen.data();
    // The cases run in order on one screen, each starting from where the one before left off: 60
    // becomes 61 and then 60 again, and so on.
    const std::vector<Case> cases {
        { "tempo plus", [s] { step(s->tempoControlView, true); }, SettingsKey::tempo, patch::metronome::tempo, 61, 61,
            "Tempo Change" },
        { "tempo minus", [s] { step(s->tempoControlView, false); }, SettingsKey::tempo, patch::metronome::tempo, 60, 60,
            "Tempo Change" },
        { "tempo plus at 400",
            [s] {
                // Puts the stepper at its maximum; the plus step that follows stays at 400 but is
                // still sent, stored and logged.
                s->tempoControlView->setCurrentValue(400);
                step(s->tempoControlView, true);
            },
            SettingsKey::tempo, patch::metronome::tempo, 400, 400, "Tempo Change" },
        { "tempo plus at 400 again", [s] { step(s->tempoControlView, true); }, SettingsKey::tempo,
            patch::metronome::tempo, 400, 400, "Tempo Change" },
        { "beats plus", [s] { step(s->beatsPerMeasureControlView, true); }, SettingsKey::beatsPerMeasure,
            patch::metronome::beatsPerMeasure, 5, 5, "Beat Per Measure Change" },
        { "beats minus at 1",
            [s] {
                // At the minimum of 1, a minus step keeps 1 but is still sent, stored and logged.
                s->beatsPerMeasureControlView->setCurrentValue(1);
                step(s->beatsPerMeasureControlView, false);
            },
            SettingsKey::beatsPerMeasure, patch::metronome::beatsPerMeasure, 1, 1, "Beat Per Measure Change" },
        { "subdivision minus", [s] { step(s->subdivisionPerMeasureControlView, false); }, SettingsKey::subdivision,
            patch::metronome::subdivision, 3, 3, "Subdivision Change" },
        { "next marking", [s] { s->nextTempoButton->click(); }, SettingsKey::tempo, patch::metronome::tempo, 69, 69,
            "Next Tempo Marking" },
        { "previous marking", [s] { s->previousTempoButton->click(); }, SettingsKey::tempo, patch::metronome::tempo, 66,
            66, "Previous Tempo Marking" },
        { "accent off", [s] { s->accentButton->click(); }, SettingsKey::bAccentBeatOne, patch::metronome::accentBeatOne,
            0, 0, "Accent Downbeat Off" },
        { "accent on", [s] { s->accentButton->click(); }, SettingsKey::bAccentBeatOne, patch::metronome::accentBeatOne,
            1, 1, "Accent Downbeat On" },
        { "strip", [this] { clickChip(120); }, SettingsKey::tempo, patch::metronome::tempo, 120, 120,
            "Standard Tempo Change" },
        { "strip, the emphasised chip again", [this] { clickChip(120); }, SettingsKey::tempo, patch::metronome::tempo,
            120, 120, "Standard Tempo Change" },
        { "typed tempo", [this] { typeTempo("96"); }, SettingsKey::tempo, patch::metronome::tempo, 96, 96,
            "Tempo Enter" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accent is stored as a bool, so it gets its own probe converting it to 0 or 1; the
        // other keys are read as int.
        if (c.key == SettingsKey::bAccentBeatOne)
            orderSender.storedProbe
                = [] { return int(Settings::shared().defaults.value<bool>(SettingsKey::bAccentBeatOne).value()); };
        else
            probeStored(c.key);
        orderSender.observations.clear();
        orderSender.clear();
        const int loggedBefore = int(analytics->events.size());
        c.act();
        // Exactly one send per action.
        ASSERT_EQ(orderSender.observations.size(), 1u);
        const OrderRecordingPdSender::Observation& sent = orderSender.observations[0];
        EXPECT_EQ(sent.receiver, c.receiver);
        EXPECT_EQ(sent.value, c.value);
        EXPECT_EQ(sent.stored.toInt(), c.stored);
        // The count seen at the send equals the count before the action, so the log entry came
        // after the send.
        EXPECT_EQ(sent.logged, loggedBefore);
        ASSERT_EQ(int(analytics->events.size()), loggedBefore + 1);
        EXPECT_EQ(analytics->events.back().parameters.value("button_name"), c.logged);
        EXPECT_EQ(analytics->events.back().parameters.value("page_name"), "Metronome");
    }
}

// Held, a stepper repeats on the screen's clock, every 0.15 s in the first second and
// faster after it; each step is sent and stored. Letting go ends the repeats.
TEST_F(MetronomeScreenTest, AHeldTempoPlusRepeatsOnTheScreensClockUntilLetGo)
{
    showScreen();
    orderSender.clear();
    StepperButton* plus = screen->tempoControlView->plusBtn;
    QTest::mousePress(plus, Qt::LeftButton);
    // The press itself gives the first step, before any repeat.
    EXPECT_EQ(sentTo(patch::metronome::tempo), std::vector<float> { 61 }) << "the first step at the press";
    // 149 ms is just short of the first repeat at 150 ms.
    clock.advance(149ms);
    EXPECT_EQ(sentTo(patch::metronome::tempo).size(), 1u);
    // Steps at 0.15 s to 1.05 s, then 0.15 / 1.05 s later: 1.193 s.
    clock.advance(1200ms - 149ms);
    EXPECT_EQ(sentTo(patch::metronome::tempo), (std::vector<float> { 61, 62, 63, 64, 65, 66, 67, 68, 69 }));
    QTest::mouseRelease(plus, Qt::LeftButton);
    clock.advance(2s);
    EXPECT_EQ(sentTo(patch::metronome::tempo).size(), 9u) << "no step after letting go";
    EXPECT_EQ(screen->tempoControlView->valueLabel->text(), "69");
    // The last repeated step is stored as well as shown.
    EXPECT_EQ(storedTempo(), 69);
}

TEST_F(MetronomeScreenTest, ASubdivisionStepIsSentBeforeTheSlotsResize)
{
    SubdivisionButton* slot4 = screen->subdivisionView->subdivisionButtons[3];
    // Here the probe records whether slot 4 is hidden at the moment of the send, not a stored
    // value.
    orderSender.storedProbe = [slot4] { return slot4->isHidden(); };
    step(screen->subdivisionPerMeasureControlView, false);
    ASSERT_EQ(orderSender.observations.size(), 1u);
    EXPECT_EQ(orderSender.observations[0].receiver, patch::metronome::subdivision);
    // Slot 4 was still visible when the new subdivision of 3 was sent and is hidden afterwards, so
    // the send comes before the resize.
    EXPECT_FALSE(orderSender.observations[0].stored.toBool());
    EXPECT_TRUE(slot4->isHidden());
    step(screen->subdivisionPerMeasureControlView, true);
    // Stepping back up to 4 shows the slot again.
    EXPECT_FALSE(slot4->isHidden());
}

// Only the stepper and the patch's report warn, and only on the way from 20 or more to 19
// or less with the session enabled and connected. The tempo goes on in every case.
TEST_F(MetronomeScreenTest, NetworkTempoFloorAlertComesOnlyFromTheStepperAndTheReport)
{
    showScreen();
    enum class Path { stepper, report, strip, dialog, arrows };
    struct Case {
        int from;
        int to;
        Path path;
        bool enabled;
        bool connected;
        bool alert;
    };
    // The strip, the card and the arrows reach low tempos as well (10, 15) but never alert; the
    // arrows case goes from 20 to 300 by wrapping backwards.
    const Case cases[] = {
        { 20, 19, Path::stepper, true, true, true },
        { 19, 18, Path::stepper, true, true, false },
        { 20, 19, Path::stepper, false, false, false },
        { 20, 19, Path::stepper, true, false, false },
        { 20, 21, Path::stepper, true, true, false },
        { 20, 19, Path::report, true, true, true },
        { 19, 18, Path::report, true, true, false },
        { 20, 19, Path::report, true, false, false },
        { 20, 10, Path::strip, true, true, false },
        { 20, 15, Path::dialog, true, true, false },
        { 20, 300, Path::arrows, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " path " << int(c.path) << " enabled "
                                        << c.enabled << " connected " << c.connected);
        setLink(c.enabled, c.connected);
        // Adopting the starting tempo sends nothing, so clearing afterwards leaves only the path's
        // own sends in the record.
        screen->updateTempo(c.from);
        alerts.alerts.clear();
        orderSender.clear();
        switch (c.path) {
        case Path::stepper:
            // A plus or a minus step, following the direction of the case.
            step(screen->tempoControlView, c.to > c.from);
            break;
        case Path::report:
            report(patch::metronome::tempoFromPatch, float(c.to));
            break;
        case Path::strip:
            clickChip(c.to);
            break;
        case Path::dialog:
            typeTempo(QString::number(c.to));
            break;
        case Path::arrows:
            screen->previousTempoButton->click();
            break;
        }
        ASSERT_EQ(alerts.alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts.alerts[0].title, "Ableton Link disabled");
            EXPECT_EQ(alerts.alerts[0].message, "Ableton Link metronome sync requires tempos to be above 20.");
            ASSERT_EQ(alerts.alerts[0].actions.size(), 1u);
            EXPECT_EQ(alerts.alerts[0].actions[0].title, "Ok");
            EXPECT_EQ(alerts.alerts[0].actions[0].style, Alert::ActionStyle::Default);
        }
        EXPECT_EQ(storedTempo(), c.to);
        // A reported tempo is adopted and never sent back to the patch; every other path sends the
        // new tempo exactly once.
        EXPECT_EQ(sentTo(patch::metronome::tempo),
            c.path == Path::report ? std::vector<float> {} : std::vector<float> { float(c.to) });
    }
}

TEST_F(MetronomeScreenTest, StartThenStopSendsTheTempoThenOneThenZeroAndMorphsTwice)
{
    showScreen();
    PlayPauseButton* button = screen->metronomeButton;
    ASSERT_TRUE(button->isPaused());
    // Starting sends the current tempo first and then start 1; stopping sends only start 0.
    button->click();
    EXPECT_FALSE(button->isPaused());
    EXPECT_TRUE(button->hasMorphAnimation());
    EXPECT_EQ(MetronomeManager::shared().state(), MetronomeState::on);
    button->click();
    EXPECT_TRUE(button->isPaused());
    EXPECT_EQ(MetronomeManager::shared().state(), MetronomeState::off);
    EXPECT_EQ(orderSender.receivers(),
        (std::vector<std::string> { patch::metronome::tempo, patch::metronome::start, patch::metronome::start }));
    EXPECT_EQ(sentTo(patch::metronome::tempo), std::vector<float> { 60 });
    EXPECT_EQ(sentTo(patch::metronome::start), (std::vector<float> { 1, 0 }));
    // mid(1) skips the page view logged when the screen was shown.
    EXPECT_EQ(loggedButtons().mid(1), (QStringList { "Metronome On", "Metronome Off" }));
    EXPECT_EQ(analytics->events[0].name, "page_viewed");
}

TEST_F(MetronomeScreenTest, AppearingWhileTheMetronomeRunsShowsThePlayingLook)
{
    MetronomeManager::shared().setState(MetronomeState::on);
    showScreen();
    EXPECT_FALSE(screen->metronomeButton->isPaused());
    // The screen disappears and the state goes off behind it; the next appearance must read the
    // state rather than keep the playing look.
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    MetronomeManager::shared().setState(MetronomeState::off);
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    EXPECT_TRUE(screen->metronomeButton->isPaused());
}

TEST_F(MetronomeScreenTest, AfterRestoringTheDefaultsTheTabShowsTheStoredTempoAndAccentAtOnce)
{
    showScreen();
    report(patch::metronome::tempoFromPatch, 120);
    screen->accentButton->click();
    ASSERT_EQ(screen->tempoMarkingLabel->text(), "Allegro");
    ASSERT_DOUBLE_EQ(ViewAlpha::get(screen->accentButton), 0.2);
    // The settings tab covers the metronome while the defaults come back.
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    // Reset while the screen is hidden; the next appearance shows tempo 60 and the accent on from
    // the stored defaults without sending anything.
    Settings::shared().resetToDefaults();
    orderSender.clear();
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    EXPECT_EQ(screen->tempoMarkingLabel->text(), "Larghetto");
    EXPECT_EQ(screen->tempoControlView->currentValue(), 60);
    EXPECT_EQ(screen->temposCollectionView->currentTempo, 60);
    EXPECT_EQ(storedTempo(), 60);
    EXPECT_DOUBLE_EQ(ViewAlpha::get(screen->accentButton), 1.0);
    EXPECT_TRUE(orderSender.to(patch::metronome::tempo).empty()) << "the stored tempo is shown, not sent";
}

TEST_F(MetronomeScreenTest, TheFlashSettingIsFollowedWhoeverChangesIt)
{
    Settings& settings = Settings::shared();
    // Set on the settings object rather than through the button; the screen follows the change and
    // logs On.
    settings.bMetronomeFlash.setValue(true);
    EXPECT_DOUBLE_EQ(ViewAlpha::get(screen->flashButton), 1.0);
    EXPECT_EQ(loggedButtons(), QStringList { "Flash Metronome On" });
    // The same value again is no change.
    settings.bMetronomeFlash.setValue(true);
    EXPECT_EQ(analytics->events.size(), 1u);
    screen->flashButton->click();
    EXPECT_FALSE(settings.bMetronomeFlash.value());
    EXPECT_DOUBLE_EQ(ViewAlpha::get(screen->flashButton), 0.2);
    EXPECT_EQ(loggedButtons(), (QStringList { "Flash Metronome On", "Flash Metronome Off" }));
    EXPECT_TRUE(orderSender.messages.empty());
}

TEST_F(MetronomeScreenTest, TheAccentTogglesSendsAndShowsItsBanner)
{
    struct Case {
        bool on;
        float sent;
        const char* banner;
        double alpha;
        const char* logged;
    };
    // The fixture leaves the accent on, so the first click turns it off and the second turns it
    // back on.
    for (const Case& c : { Case { false, 0, "Disabled: Accent Downbeat", 0.2, "Accent Downbeat Off" },
             Case { true, 1, "Enabled: Accent Downbeat", 1.0, "Accent Downbeat On" } }) {
        SCOPED_TRACE(c.logged);
        orderSender.clear();
        analytics->clear();
        // Dismissed first, so banner() reads only the banner that this click raises.
        BannerPresenter::shared().dismissCurrent();
        screen->accentButton->click();
        EXPECT_EQ(Settings::shared().bAccentBeatOne, c.on);
        EXPECT_EQ(Settings::shared().defaults.value<bool>(SettingsKey::bAccentBeatOne), c.on);
        EXPECT_EQ(sentTo(patch::metronome::accentBeatOne), std::vector<float> { c.sent });
        EXPECT_EQ(banner(), QString(c.banner));
        EXPECT_DOUBLE_EQ(ViewAlpha::get(screen->accentButton), c.alpha);
        EXPECT_EQ(loggedButtons(), QStringList { c.logged });
    }
}

TEST_F(MetronomeScreenTest, TheSlotsAreWiredToThePatch)
{
    SubdivisionView* row = screen->subdivisionView;
    // Tapping the third slot sends 2 to that slot's state receiver; the patch's report of
    // subdivision 3 then gives that slot a border of 4, against 2 for the others.
    row->subdivisionTapped(row->subdivisionButtons[2]);
    EXPECT_EQ(sentTo(patch::metronome::subdivisionState(3)), std::vector<float> { 2 });
    report(patch::metronome::subdivisionFromPatch, 3);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(ViewLayerProperties::borderWidth(row->subdivisionButtons[n - 1]), n == 3 ? 4.0 : 2.0) << n;
}

// A flash lasts 0.1 s on the screen's clock: where it shows depends on the location, its
// colour on the beat and the accent.
TEST_F(MetronomeScreenTest, BeatsFlashWhereTheLocationSaysInTheBeatsColour)
{
    showScreen();
    Settings& settings = Settings::shared();
    const QColor normal = themeColor("Global.backgroundColor");
    // The accent colour is used for beat one with the accent on and the tint for any other flash,
    // both lightened by 0.15.
    const QColor accent = lightenedColor(themeColor("Tuner.targetTuneColor"), 0.15).value();
    const QColor tint = lightenedColor(themeColor("Global.tintColor"), 0.15).value();
    struct Case {
        bool flash;
        int location;
        bool accentOn;
        int beat;
        QColor colour; // of the flashing views
        bool all; // the four views, else the centre only
        bool none;
    };
    const Case cases[] = {
        { true, 0, true, 1, accent, true, false },
        { true, 0, true, 2, tint, true, false },
        { true, 0, false, 1, tint, true, false },
        { true, 1, true, 1, accent, false, false },
        { true, 1, true, 3, tint, false, false },
        { true, 2, true, 1, normal, false, true },
        { false, 0, true, 1, normal, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flash " << c.flash << " location " << c.location << " accent " << c.accentOn
                                        << " beat " << c.beat);
        settings.bMetronomeFlash.setValue(c.flash);
        settings.metronomeFlashLocation = c.location;
        settings.bAccentBeatOne = c.accentOn;
        // The beat arrives as a float with a fraction, 1.6 for beat 1, and the label shows only
        // the whole part.
        report(patch::metronome::downbeat, float(c.beat) + 0.6f);
        // The label counts whether or not anything flashes.
        EXPECT_EQ(screen->beatValueLabel->text(), QString::number(c.beat));
        for (QWidget* view : flashViews()) {
            const bool flashes = !c.none && (c.all || view == screen->centerView);
            EXPECT_EQ(background(view), flashes ? c.colour : normal) << view->objectName().toStdString();
        }
        // At 99 ms the flash still shows; by 100 ms every view is back to normal.
        clock.advance(99ms);
        if (!c.none) {
            EXPECT_NE(background(screen->centerView), normal);
        }
        clock.advance(1ms);
        for (QWidget* view : flashViews())
            EXPECT_EQ(background(view), normal) << view->objectName().toStdString();
    }
}

TEST_F(MetronomeScreenTest, At400BeatsPerMinuteEachFlashEndsBeforeTheNextBeat)
{
    showScreen();
    Settings& settings = Settings::shared();
    settings.bMetronomeFlash.setValue(true);
    settings.metronomeFlashLocation = 0;
    const QColor normal = themeColor("Global.backgroundColor");
    // At 400 beats per minute the beats are 150 ms apart, so each 100 ms flash must be over by 149
    // ms, before the next report.
    for (int beat = 1; beat <= 8; ++beat) {
        SCOPED_TRACE(beat);
        // (beat - 1) % 4 + 1 counts 1 to 4 twice, covering both the downbeat and the other beats.
        report(patch::metronome::downbeat, float((beat - 1) % 4 + 1));
        EXPECT_NE(background(screen.data()), normal);
        clock.advance(149ms);
        EXPECT_EQ(background(screen.data()), normal);
        clock.advance(1ms);
    }
}

TEST_F(MetronomeScreenTest, ReportedTemposAreAdoptedTruncatedAndClampedAndNeverSentBack)
{
    showScreen();
    struct Case {
        float value;
        int tempo; // stored and shown afterwards
        const char* marking;
    };
    // Values are truncated (93.7 gives 93) and clamped to 1 to 400, and NaN and infinity give 400.
    // Above 300 the earlier marking stays, so Andante Moderato remains until 120 brings Allegro.
    const Case cases[] = {
        { 93.7f, 93, "Andante Moderato" },
        { 1e9f, 400, "Andante Moderato" },
        { std::numeric_limits<float>::quiet_NaN(), 400, "Andante Moderato" },
        { std::numeric_limits<float>::infinity(), 400, "Andante Moderato" },
        { 120.0f, 120, "Allegro" },
        { -4.0f, 1, "Larghissimo" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        report(patch::metronome::tempoFromPatch, c.value);
        EXPECT_EQ(storedTempo(), c.tempo);
        EXPECT_EQ(screen->tempoControlView->currentValue(), c.tempo);
        EXPECT_EQ(screen->temposCollectionView->currentTempo, c.tempo);
        EXPECT_EQ(screen->tempoMarkingLabel->text(), c.marking);
    }
    EXPECT_TRUE(orderSender.messages.empty());
}

TEST_F(MetronomeScreenTest, ReportedStatesAreMirroredAndSentOnlyWhenTheyChangeTheState)
{
    showScreen();
    MetronomeManager::shared().setState(MetronomeState::on);
    // The button is set to playing without animation, to match the on state.
    screen->metronomeButton->setPaused(false, false);
    orderSender.clear();
    // A report that matches the current state changes nothing and sends nothing; a 0 while on
    // stops the metronome and sends start 0.
    report(patch::metronome::metronomeState, 1);
    EXPECT_TRUE(orderSender.messages.empty());
    EXPECT_FALSE(screen->metronomeButton->isPaused());
    report(patch::metronome::metronomeState, 0);
    EXPECT_EQ(sentTo(patch::metronome::start), std::vector<float> { 0 });
    EXPECT_TRUE(screen->metronomeButton->isPaused());
    EXPECT_EQ(MetronomeManager::shared().state(), MetronomeState::off);
}

TEST_F(MetronomeScreenTest, AReportIsHandledAfterTheWorkAlreadyWaitingAndOnlyWhileTheScreenExists)
{
    screen->beatValueLabel->setText("7");
    QString seenByWaitingWork;
    // Queued before the deliveries, so it runs first and sees the label still at 7.
    QMetaObject::invokeMethod(
        qApp, [&] { seenByWaitingWork = screen->beatValueLabel->text(); }, Qt::QueuedConnection);
    PdDispatcher::shared().deliverFloat(patch::metronome::downbeat, 2);
    PdDispatcher::shared().deliverFloat(patch::metronome::downbeat, 3);
    // Not during the delivery.
    EXPECT_EQ(screen->beatValueLabel->text(), "7");
    QCoreApplication::processEvents();
    EXPECT_EQ(seenByWaitingWork, "7");
    // In the order received.
    EXPECT_EQ(screen->beatValueLabel->text(), "3");

    // A report on its way when the screen goes is dropped.
    PdDispatcher::shared().deliverFloat(patch::metronome::tempoFromPatch, 150);
    // Deleted while the report is still queued; the queued handling must not reach the deleted
    // screen.
    delete screen.data();
    QCoreApplication::processEvents();
    EXPECT_EQ(storedTempo(), 60);
    // And later reports reach nobody.
    report(patch::metronome::tempoFromPatch, 170);
    EXPECT_EQ(storedTempo(), 60);
}

TEST_F(MetronomeScreenTest, ALongPressOpensOneTempoCardAndSendsNoTap)
{
    struct Case {
        int width;
        int cardWidth;
    };
    // At 390 wide the card is the screen's width less 16; at 1024 it is held to 400.
    for (const Case& c : { Case { 390, 374 }, Case { 1024, 400 } }) {
        SCOPED_TRACE(c.width);
        makeScreen(QSize(c.width, 780));
        showScreen();
        orderSender.clear();
        analytics->clear();
        longPressTap();
        clock.advance(300ms);
        auto* card = qobject_cast<TempoEnterViewController*>(screen->presentedViewController());
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->textField->hasFocus());
        QWidget* frame = card->parentWidget();
        ASSERT_EQ(frame->objectName(), "presentationCard");
        EXPECT_EQ(screen->width(), c.width) << screen->minimumSizeHint().width();
        EXPECT_EQ(frame->size(), QSize(c.cardWidth, 260));
        // Corners of radius 12: (3, 3) is cut off (it would stay with 10).
        EXPECT_FALSE(frame->mask().contains(QPoint(3, 3)));
        EXPECT_TRUE(frame->mask().contains(QPoint(4, 12)));
        // A second long press brings no second card.
        longPressTap();
        clock.advance(300ms);
        EXPECT_EQ(screen->presentedViewController(), card);
        EXPECT_EQ(window.findChildren<TempoEnterViewController*>().size(), 1);
        EXPECT_TRUE(sentTo(patch::metronome::tempoTap).empty());
        EXPECT_TRUE(analytics->events.empty());
        // The tap button still taps.
        card->didSelectDone();
        clock.advance(300ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        QTest::mouseClick(screen->tempoTapButton, Qt::LeftButton);
        EXPECT_EQ(orderSender.to(patch::metronome::tempoTap).size(), 1u);
        EXPECT_EQ(loggedButtons(), QStringList { "Tempo Tap" });
    }
}

TEST_F(MetronomeScreenTest, TheTypedTempoCardClosesOnAnOutsideClickOnlyWithoutTheKeyboard)
{
    showScreen();
    longPressTap();
    clock.advance(300ms);
    auto* card = qobject_cast<TempoEnterViewController*>(screen->presentedViewController());
    ASSERT_TRUE(card);
    QTest::keyClicks(card->textField, "120");
    QWidget* backdrop = card->parentWidget()->parentWidget();
    // A click at (5, 5) on the backdrop, outside the card, while the text field still has focus,
    // leaves the card open.
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(5, 5));
    clock.advance(300ms);
    EXPECT_EQ(screen->presentedViewController(), card);
    // Tab takes the focus on to the card's buttons: the typing is over.
    QTest::keyClick(card->textField, Qt::Key_Tab);
    ASSERT_FALSE(card->textField->hasFocus());
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(5, 5));
    clock.advance(300ms);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Closed by the outside click, the typed 120 is neither stored nor sent.
    EXPECT_EQ(storedTempo(), 60);
    EXPECT_TRUE(orderSender.messages.empty());
}

// Pictures to look at: both themes, phone and tablet widths, slots accented, off and
// highlighted, one flash frame at location 0 and the typed tempo card.
TEST_F(MetronomeScreenTest, Screenshots)
{
    Settings& settings = Settings::shared();
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        for (const QSize size : { QSize(390, 780), QSize(820, 1000) }) {
            ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
            settings.bMetronomeFlash.setValue(false);
            makeScreen(size);
            showScreen();
            SubdivisionView* row = screen->subdivisionView;
            // Slot 2 is tapped once and slot 3 twice, so the slots differ in look; the reports
            // then highlight slot 4 and set beat 3 and tempo 120.
            row->subdivisionTapped(row->subdivisionButtons[1]);
            row->subdivisionTapped(row->subdivisionButtons[2]);
            row->subdivisionTapped(row->subdivisionButtons[2]);
            report(patch::metronome::subdivisionFromPatch, 4);
            report(patch::metronome::downbeat, 3);
            report(patch::metronome::tempoFromPatch, 120);
            // A real 350 ms wait, unlike the rest of the file, which moves only the virtual clock.
            QTest::qWait(350);
            const QString name = QStringLiteral("metronome-%1-%2").arg(QString(theme).toLower()).arg(size.width());
            const QImage image = window.grab().toImage();
            EXPECT_TRUE(image.save(outputPath(name)));
            // Pixel (3, 3) lies on the screen's background, so it must match the theme's colour.
            EXPECT_EQ(image.pixelColor(3, 3).rgb(), themeColor("Global.backgroundColor").rgb());

            settings.bMetronomeFlash.setValue(true);
            settings.metronomeFlashLocation = 0;
            report(patch::metronome::downbeat, 1);
            const QImage flash = window.grab().toImage();
            EXPECT_TRUE(flash.save(outputPath(name + "-flash")));
            EXPECT_EQ(
                flash.pixelColor(3, 3).rgb(), lightenedColor(themeColor("Tuner.targetTuneColor"), 0.15).value().rgb());
            // Lets the flash end before the card opens.
            clock.advance(100ms);

            longPressTap();
            clock.advance(300ms);
            auto* card = qobject_cast<TempoEnterViewController*>(screen->presentedViewController());
            ASSERT_TRUE(card);
            QTest::keyClicks(card->textField, "96");
            EXPECT_TRUE(window.grab().toImage().save(outputPath(name + "-typed-tempo")));
            card->didSelectDone();
            clock.advance(300ms);
        }
    }
}

TEST_F(MetronomeScreenTest, TheSettingsFormOpensInACardOnceThereIsOne)
{
    showScreen();
    EXPECT_FALSE(screen->settingsButton->isEnabled());
    // The factory is static, so it also reaches a screen that already exists, once that screen
    // appears again.
    MetronomeViewController::setSettingsForm([] { return new QLabel("Metronome settings form"); });
    // A screen appearing later finds the form.
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    ASSERT_TRUE(screen->settingsButton->isEnabled());
    analytics->clear();
    screen->settingsButton->click();
    clock.advance(300ms);
    auto* card = qobject_cast<FormCardScreen*>(screen->presentedViewController());
    ASSERT_TRUE(card);
    EXPECT_NE(card->findChild<QLabel*>(), nullptr);
    // As wide as the screen less 16 (at most 400), 70 % of its height, corners of 10.
    QWidget* frame = card->parentWidget();
    // 390 less 16 gives 374 wide, and 70 % of 780 gives 546 high.
    EXPECT_EQ(frame->size(), QSize(374, 546));
    // A radius of 10 keeps (3, 3) but cuts (1, 1), whereas the tempo card's radius of 12 cuts (3,
    // 3).
    EXPECT_TRUE(frame->mask().contains(QPoint(3, 3)));
    EXPECT_FALSE(frame->mask().contains(QPoint(1, 1)));
    card->closeAction()->trigger();
    clock.advance(300ms);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(loggedButtons(), (QStringList { "Show Metronome Settings", "Close Metronome Settings" }));
}

// A long marking ("Andante Moderato") must not widen the window past a phone's width.
TEST_F(MetronomeScreenTest, EveryMarkingFitsAPhonesWidth)
{
    showScreen();
    for (const TempoMarking& row : tempoMarkingTable()) {
        SCOPED_TRACE(row.name.toStdString());
        // Each marking's upper tempo selects that marking.
        screen->updateTempo(row.max);
        EXPECT_EQ(screen->tempoMarkingLabel->text(), row.name);
        QCoreApplication::processEvents();
        // Both the size hint and the window are checked, since a hint that is too wide would widen
        // the window.
        EXPECT_LE(screen->minimumSizeHint().width(), 390);
        EXPECT_LE(window.width(), 390);
    }
}

// The network-tempo alert as it shows on screen, in both themes: stepping below 20 with
// peers connected raises it over the metronome screen.
TEST_F(MetronomeScreenTest, NetworkTempoAlertScreenshots)
{
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        makeScreen();
        showScreen();
        // A presenter that shows alerts over the screen replaces the recording one for this test.
        AlertControllerPresenter onScreen([this]() -> ViewController* { return screen.data(); });
        AlertPresenter::setCurrent(&onScreen);
        setLink(true, true);
        // From 20, one minus step gives 19, crossing the floor with peers connected.
        screen->updateTempo(20);
        step(screen->tempoControlView, false);
        clock.advance(300ms);
        auto* alert = qobject_cast<AlertController*>(screen->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->titleLabel()->text(), "Ableton Link disabled");
        EXPECT_TRUE(window.grab().toImage().save(
            outputPath(QStringLiteral("metronome-link-alert-%1").arg(QString(theme).toLower()))));
        alert->actionButtons().first()->click();
        clock.advance(300ms);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        // The recording presenter and an unlinked session are put back for the next theme and for
        // later tests.
        AlertPresenter::setCurrent(&alerts);
        setLink(false, false);
    }
}
