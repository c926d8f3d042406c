// The sliders of every settings form that has some, in a window too short for the form:
// the mouse wheel scrolls past them without moving them (the wheel once set Tuning History
// Length to its minimum as the Tuner Settings passed under the pointer, and stopped there).
#include "SettingsSubFormFixture.h"
#include "platform/gui/FormTableView.h"
#include "platform/gui/SliderRow.h"
#include "settings/SettingsMetronomeViewController.h"
#include "settings/SettingsSessionsViewController.h"
#include "settings/SettingsToneGeneratorViewController.h"
#include "settings/SettingsTunerViewController.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSlider>
#include <QWheelEvent>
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
