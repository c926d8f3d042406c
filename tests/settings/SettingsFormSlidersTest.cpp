// The sliders of every settings form that has some, in a window too short for the form:
// the mouse wheel scrolls past them without moving them (the wheel once set Tuning History
// Length to its minimum as the Tuner Settings passed under the pointer, and stopped there).
#include "SettingsSubFormFixture.h"
#include "TunerSettingsFixture.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/FormTableView.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"
#include "settings/SettingsMetronomeViewController.h"
#include "settings/SettingsSessionsViewController.h"
#include "settings/SettingsToneGeneratorViewController.h"
#include "settings/SettingsTunerViewController.h"
#include "support/WheelNotch.h"

#include <QApplication>
#include <QKeySequence>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <functional>

namespace {

class SettingsFormSlidersTest : public SettingsSubFormTest {
protected:
    struct FormCase {
        const char* name;
        std::function<FormViewController*(SettingsFormSlidersTest&)> open;
    };
    template <typename Screen> static FormCase formCase(const char* name)
    {
        return { name, [](SettingsFormSlidersTest& test) -> FormViewController* {
                    Screen* screen = test.openScreen<Screen>();
                    // Short enough that every one of these forms scrolls.
                    test.navigation->resize(390, 200);
                    QApplication::setActiveWindow(test.navigation.get());
                    QCoreApplication::processEvents();
                    return screen;
                } };
    }

    // The slider rows the form shows.
    std::vector<SliderRow*> shownSliders() const
    {
        std::vector<SliderRow*> sliders;
        for (FormRow* row : form().allRows())
            if (auto* slider = dynamic_cast<SliderRow*>(row); slider && slider->indexPath())
                sliders.push_back(slider);
        return sliders;
    }

    // One notch of the wheel over the middle of the slider, up or down.
    static void wheel(QSlider* slider, bool up)
    {
        const QPointF at = QRectF(slider->rect()).center();
        QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &event);
    }
};

} // namespace

TEST_F(SettingsFormSlidersTest, AWheelOverASliderScrollsTheFormAndChangesNothingUnlessTheSliderHasTheFocus)
{
    // The vibrato slider shows only for the advanced skill level, the reverb level only
    // with reverb on.
    Settings& settings = Settings::shared();
    const int tuningWidth = settings.tuningWidth.value();
    const bool reverb = settings.bRecordWithReverb.value();
    const auto restore = qScopeGuard([&] {
        settings.tuningWidth.setValue(tuningWidth);
        settings.bRecordWithReverb = reverb;
    });
    settings.tuningWidth.setValue(2);
    settings.bRecordWithReverb = true;
    const FormCase cases[] = {
        formCase<SettingsTunerViewController>("Tuner Settings"),
        formCase<SettingsToneGeneratorViewController>("Tone Generator Settings"),
        formCase<SettingsMetronomeViewController>("Metronome Settings"),
        formCase<SettingsSessionsViewController>("Sessions & Recordings"),
    };
    for (const FormCase& formCase : cases) {
        SCOPED_TRACE(formCase.name);
        FormViewController* screen = formCase.open(*this);
        ASSERT_NE(screen, nullptr);
        FormTableView* table = screen->tableView();
        const std::vector<SliderRow*> sliders = shownSliders();
        ASSERT_FALSE(sliders.empty());
        for (SliderRow* row : sliders) {
            SCOPED_TRACE(row->title().toStdString());
            table->scrollToRow(*row->indexPath());
            QCoreApplication::processEvents();
            QSlider* slider = row->cell()->slider();
            const std::optional<double> value = row->value();
            const qreal offset = table->contentOffset();
            // Towards the end of the form there is room to scroll back up.
            const bool up = offset > 0;
            analytics->clear();
            sender.clear();

            wheel(slider, up);
            EXPECT_NE(table->contentOffset(), offset) << "the form scrolled";
            EXPECT_EQ(row->value(), value);
            EXPECT_TRUE(analytics->events.empty()) << "nothing was changed, so nothing logged";
            EXPECT_FALSE(slider->hasFocus());
        }
        // A slider the musician chose takes the wheel.
        SliderRow* chosen = sliders.front();
        table->scrollToRow(*chosen->indexPath());
        QCoreApplication::processEvents();
        QSlider* slider = chosen->cell()->slider();
        slider->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(slider->hasFocus());
        const std::optional<double> value = chosen->value();
        const qreal offset = table->contentOffset();
        const bool up = slider->value() < slider->maximum();
        wheel(slider, up);
        EXPECT_NE(chosen->value(), value);
        EXPECT_EQ(table->contentOffset(), offset);
    }
}

namespace {

// The tuner settings in a short window, active, driven by clicks, keys and the wheel
// through the window, with the skill level that shows every slider.
class TunerSettingsFocusTest : public TunerSettingsTest {
protected:
    void SetUp() override
    {
        TunerSettingsTest::SetUp();
        Settings::shared().tuningWidth.setValue(2);
    }
    void TearDown() override
    {
        TunerSettingsTest::TearDown();
        // The settings these tests may move, as other fixtures expect them.
        Settings& settings = Settings::shared();
        settings.tuningWidth.setValue(SettingsTable::tuningWidth.fallback);
        settings.micSensitivity = SettingsTable::micSensitivity.fallback;
        settings.tuningDampening = SettingsTable::tuningDampening.fallback;
        settings.tuningHistoryLength = SettingsTable::tuningHistoryLength.fallback;
        settings.vibratoWidth.setValue(SettingsTable::vibratoWidth.fallback);
        settings.referenceA.setValue(SettingsTable::referenceA.fallback);
    }

    void openShortForm()
    {
        openForm();
        navigation->resize(390, 400);
        QApplication::setActiveWindow(navigation.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigation.get()));
        screen->tableView()->layoutIfNeeded();
    }
    QWindow* window() const { return navigation->windowHandle(); }
    QPoint centerOf(QWidget* view) const { return view->mapTo(navigation.get(), view->rect().center()); }
    void click(QWidget* view) { QTest::mouseClick(window(), Qt::LeftButton, {}, centerOf(view)); }
    // Brings the row fully into view, as the wheel would, so the pointer can rest on it.
    void reveal(FormRow* row)
    {
        screen->tableView()->scrollToRow(*row->indexPath());
        QCoreApplication::processEvents();
    }

    std::vector<QString> sliderTitles() const
    {
        std::vector<QString> titles;
        for (FormRow* candidate : form().allRows())
            if (auto* slider = dynamic_cast<SliderRow*>(candidate); slider && slider->indexPath())
                titles.push_back(slider->title());
        return titles;
    }

    // What the sliders (and the skill level beside them) store.
    struct Stored {
        int micSensitivity;
        int tuningDampening;
        int tuningHistoryLength;
        float vibratoWidth;
        int tuningWidth;
        bool operator==(const Stored&) const = default;
    };
    static Stored stored()
    {
        const Settings& settings = Settings::shared();
        return { settings.micSensitivity, settings.tuningDampening, settings.tuningHistoryLength,
            settings.vibratoWidth.value(), settings.tuningWidth.value() };
    }
};

} // namespace

TEST_F(TunerSettingsFocusTest, AfterTypingInAFieldTheWheelOverAnySliderAndTheArrowKeysChangeNoOtherSetting)
{
    openShortForm();
    const std::vector<QString> titles = sliderTitles();
    ASSERT_EQ(titles,
        (std::vector<QString> {
            "Microphone Sensitivity", "Response Speed", "Tuning History Length", "Vibrato Width" }));
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        openShortForm();
        const Stored before = stored();
        // One click into Concert A, then 441.
        QLineEdit* field = row<DecimalRow>("Concert A Calibration")->cell()->textField();
        click(field);
        ASSERT_TRUE(field->hasFocus());
        for (const char character : QByteArray("441"))
            QTest::keyClick(window(), character);
        ASSERT_FLOAT_EQ(Settings::shared().referenceA.value(), 441.0f);
        analytics->clear();

        // The pointer rests on the slider while the form scrolls down and back up under it.
        auto* slider = row<SliderRow>(title);
        reveal(slider);
        const QPoint pointer = centerOf(slider->cell()->slider());
        for (int notch = 0; notch < 3; ++notch)
            turnWheelAt(navigation.get(), pointer, false);
        const qreal down = screen->tableView()->contentOffset();
        for (int notch = 0; notch < 6; ++notch)
            turnWheelAt(navigation.get(), pointer, true);
        EXPECT_NE(screen->tableView()->contentOffset(), down) << "the wheel scrolled the form";
        EXPECT_FALSE(field->hasFocus()) << "Concert A went out of view on the way, and its focus with it";
        for (const Qt::Key key :
            { Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown })
            QTest::keyClick(window(), key);

        EXPECT_EQ(stored(), before);
        EXPECT_FLOAT_EQ(Settings::shared().referenceA.value(), 441.0f) << "the edit was kept";
        for (const auto& event : analytics->events)
            ADD_FAILURE() << "changed: " << event.name.toStdString();
    }
}

TEST_F(TunerSettingsFocusTest, ASliderClickedOrTabbedToTakesTheWheelAndTheArrowKeys)
{
    struct Way {
        const char* name;
        std::function<void(QSlider*)> focus;
    };
    // Tab and Backtab walk the focus chain until they reach the slider.
    const auto tabTo = [this](Qt::Key key) {
        return [this, key](QSlider* slider) {
            screen->tableView()->setFocus(Qt::OtherFocusReason);
            for (int press = 0; press < 100 && !slider->hasFocus(); ++press)
                QTest::keyClick(window(), key);
        };
    };
    const Way ways[] = {
        { "a click", [this](QSlider* slider) { click(slider); } },
        { "Tab", tabTo(Qt::Key_Tab) },
        { "Backtab", tabTo(Qt::Key_Backtab) },
    };
    openShortForm();
    for (const QString& title : sliderTitles()) {
        for (const Way& way : ways) {
            SCOPED_TRACE(title.toStdString() + " by " + way.name);
            openShortForm();
            auto* row = this->row<SliderRow>(title);
            reveal(row);
            QSlider* slider = row->cell()->slider();
            way.focus(slider);
            ASSERT_TRUE(slider->hasFocus());
            const qreal offset = screen->tableView()->contentOffset();
            const std::optional<double> before = row->value();

            const bool up = slider->value() < slider->maximum();
            turnWheelAt(navigation.get(), centerOf(slider), up);
            EXPECT_NE(row->value(), before) << "the wheel moved the slider";
            EXPECT_EQ(screen->tableView()->contentOffset(), offset) << "and not the form";
            const std::optional<double> afterWheel = row->value();
            QTest::keyClick(window(), slider->value() < slider->maximum() ? Qt::Key_Right : Qt::Key_Left);
            EXPECT_NE(row->value(), afterWheel) << "the arrow key moved the slider";
            EXPECT_TRUE(slider->hasFocus());
        }
    }
}

// Tone Generator Settings: a click on the switch below Volume, then an arrow key that moves
// the focus up to Volume as Backtab would. That focus is not the musician's choice: the
// wheel over Volume scrolls the form and the arrow keys go to the form, for every arrow
// that leads there.
TEST_F(SettingsFormSlidersTest, AnArrowKeyFromTheSwitchLeavesVolumeToTheFormsWheelAndKeys)
{
    Settings& settings = Settings::shared();
    const float volume = settings.generatorVolume;
    const bool rounding = settings.bOctaveRounding;
    const auto restore = qScopeGuard([&] {
        settings.generatorVolume = volume;
        settings.bOctaveRounding = rounding;
    });
    for (const Qt::Key arrow : { Qt::Key_Up, Qt::Key_Left }) {
        SCOPED_TRACE(QKeySequence(arrow).toString().toStdString());
        settings.generatorVolume = 0.65f;
        FormViewController* screen = openScreen<SettingsToneGeneratorViewController>();
        // Short enough that the form scrolls.
        navigation->resize(390, 200);
        QApplication::setActiveWindow(navigation.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigation.get()));
        FormTableView* table = screen->tableView();
        table->layoutIfNeeded();
        QWindow* window = navigation->windowHandle();
        auto centerOf = [this](QWidget* view) { return view->mapTo(navigation.get(), view->rect().center()); };
        auto* switchRow = row<SwitchRow>("Auto Octave Rounding");
        auto* volumeRow = row<SliderRow>("Volume");
        table->scrollToRow(*switchRow->indexPath());
        QCoreApplication::processEvents();
        QSlider* slider = volumeRow->cell()->slider();
        // The focus chain follows the order the cells were made in: the switch comes right
        // after Volume, as on screen.
        QWidget::setTabOrder(slider, switchRow->cell()->switchControl());
        QTest::mouseClick(window, Qt::LeftButton, {}, centerOf(switchRow->cell()->switchControl()));
        ASSERT_TRUE(switchRow->cell()->switchControl()->hasFocus());
        QTest::keyClick(window, arrow);
        ASSERT_TRUE(slider->hasFocus()) << "the arrow moved the focus to Volume";
        table->scrollToRow(*volumeRow->indexPath());
        QCoreApplication::processEvents();
        analytics->clear();

        const QPoint pointer = centerOf(slider);
        for (int notch = 0; notch < 3; ++notch)
            turnWheelAt(navigation.get(), pointer, false);
        for (const Qt::Key key : { Qt::Key_Left, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up })
            QTest::keyClick(window, key);
        EXPECT_FLOAT_EQ(settings.generatorVolume, 0.65f);
        ASSERT_TRUE(volumeRow->value());
        EXPECT_FLOAT_EQ(float(*volumeRow->value()), 0.65f);
    }
}
