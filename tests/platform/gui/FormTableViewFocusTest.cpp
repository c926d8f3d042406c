// Which control of a form takes the wheel and the keys: only one the musician gave the focus
// to. A field whose row scrolls out of view hands its focus to the form, never along the
// focus chain to a slider below it (which then moved with every later notch and arrow key).
#include "platform/gui/DecimalRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/FormViewController.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"
#include "support/WheelNotch.h"

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A short form screen, active: a number field, then sliders at their middles, more than
// the window shows, with a switch after the second.
class FormFocusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_unique<FormViewController>();
        screen->resize(390, 300);
        screen->loadViewIfNeeded();
        pitch = new DecimalRow("pitch", [](DecimalRow* row) {
            row->setTitle("Concert A Calibration");
            row->setValue(440);
        });
        auto* section = new FormSection;
        section->append(pitch);
        for (int i = 0; i < 12; ++i) {
            auto* slider = new SliderRow(QString("slider%1").arg(i), [i](SliderRow* row) {
                row->setTitle(QString("Slider %1").arg(i));
                row->setRange(0, 20);
                row->setValue(10);
            });
            sliders.push_back(slider);
            section->append(slider);
            if (i == 1) {
                toggle = new SwitchRow("toggle", [](SwitchRow* row) { row->setTitle("Switch"); });
                section->append(toggle);
            }
        }
        auto* form = new Form;
        form->append(section);
        screen->setForm(form);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        screen->tableView()->layoutIfNeeded();
    }

    TableView* table() const { return screen->tableView(); }
    QWindow* window() const { return screen->windowHandle(); }
    QPoint centerOf(QWidget* view) const { return view->mapTo(screen.get(), view->rect().center()); }
    // The rows whose value differs from where they started.
    std::vector<std::string> movedSliders() const
    {
        std::vector<std::string> moved;
        for (SliderRow* row : sliders)
            if (row->value() != 10.0)
                moved.push_back(row->title().toStdString());
        return moved;
    }

    std::unique_ptr<FormViewController> screen;
    DecimalRow* pitch = nullptr;
    std::vector<SliderRow*> sliders;
    SwitchRow* toggle = nullptr;
};

} // namespace

TEST_F(FormFocusFixture, AFieldScrolledOutOfViewGivesItsFocusToTheFormAndKeepsWhatWasTyped)
{
    QLineEdit* field = pitch->cell()->textField();
    QTest::mouseClick(window(), Qt::LeftButton, {}, centerOf(field));
    ASSERT_TRUE(field->hasFocus());
    for (const char character : QByteArray("441"))
        QTest::keyClick(window(), character);
    ASSERT_EQ(pitch->value(), 441.0);

    // The wheel over the first slider; the pointer stays where it is while rows pass under it.
    const QPoint pointer = centerOf(sliders.front()->cell()->slider());
    for (int notch = 0; notch < 4; ++notch)
        turnWheelAt(screen.get(), pointer, false);
    ASSERT_GT(table()->contentOffset(), 0);
    ASSERT_FALSE(pitch->cell()->isVisible()) << "the field's row went out of view";
    EXPECT_TRUE(table()->hasFocus()) << "focus: " << QApplication::focusWidget();
    EXPECT_EQ(pitch->value(), 441.0);
    EXPECT_EQ(field->text(), "441");

    for (const Qt::Key key : { Qt::Key_Up, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Left })
        QTest::keyClick(window(), key);
    for (int notch = 0; notch < 4; ++notch)
        turnWheelAt(screen.get(), pointer, true);
    EXPECT_EQ(movedSliders(), std::vector<std::string> {});
    EXPECT_EQ(pitch->value(), 441.0);
}

TEST_F(FormFocusFixture, ASliderTakesTheWheelAndTheKeysOnlyWhenTheMusicianGaveItTheFocus)
{
    struct Case {
        const char* name;
        // The ways the slider is given the focus, one after another (the form holds it
        // between them).
        std::vector<Qt::FocusReason> reasons;
        bool takes;
        // Then: a click on the switch below the slider, and this arrow key, which moves
        // the focus back up to the slider as Backtab would.
        Qt::Key arrowFromSwitch = Qt::Key_unknown;
    };
    const Case cases[] = {
        { "Up from a switch", {}, false, Qt::Key_Up },
        { "Left from a switch", {}, false, Qt::Key_Left },
        { "a click, then Up from a switch", { Qt::MouseFocusReason }, false, Qt::Key_Up },
        { "a click", { Qt::MouseFocusReason }, true },
        { "Tab", { Qt::TabFocusReason }, true },
        { "Backtab", { Qt::BacktabFocusReason }, true },
        { "a shortcut", { Qt::ShortcutFocusReason }, true },
        { "the program", { Qt::OtherFocusReason }, false },
        { "the window coming back first", { Qt::ActiveWindowFocusReason }, false },
        { "a click, then the window coming back", { Qt::MouseFocusReason, Qt::ActiveWindowFocusReason }, true },
        { "a click, then the program", { Qt::MouseFocusReason, Qt::OtherFocusReason }, false },
    };
    SliderRow* row = sliders[1];
    QSlider* slider = row->cell()->slider();
    ASSERT_TRUE(slider->isVisible());
    const QPoint pointer = centerOf(slider);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table()->setContentOffset(0);
        row->setValue(10);
        for (const Qt::FocusReason reason : c.reasons) {
            table()->setFocus(Qt::OtherFocusReason);
            slider->setFocus(reason);
        }
        if (c.arrowFromSwitch != Qt::Key_unknown) {
            // The focus chain follows the order the cells were made in: the switch comes
            // right after the slider here, as on screen.
            QWidget::setTabOrder(slider, toggle->cell()->switchControl());
            QTest::mouseClick(window(), Qt::LeftButton, {}, centerOf(toggle->cell()->switchControl()));
            ASSERT_TRUE(toggle->cell()->switchControl()->hasFocus());
            QTest::keyClick(window(), c.arrowFromSwitch);
        }
        ASSERT_TRUE(slider->hasFocus()) << "focus: " << QApplication::focusWidget();

        turnWheelAt(screen.get(), pointer, false);
        if (c.takes) {
            EXPECT_EQ(table()->contentOffset(), 0) << "the slider took the notch";
            EXPECT_NE(row->value(), 10.0);
        } else {
            EXPECT_GT(table()->contentOffset(), 0) << "the form scrolled";
            EXPECT_EQ(row->value(), 10.0);
        }
        const std::optional<double> afterWheel = row->value();
        QTest::keyClick(window(), Qt::Key_Right);
        if (c.takes) {
            EXPECT_NE(row->value(), afterWheel) << "the arrow key moved the slider";
            EXPECT_TRUE(slider->hasFocus());
        } else {
            EXPECT_EQ(row->value(), 10.0);
            EXPECT_TRUE(table()->hasFocus()) << "the key went to the form";
        }
    }
}
