// The row kinds of the form library on one test form: conditions that hide rows and
// sections, the push selector, sliders, decimal rows, kind initialisers and drags on
// controls inside the scrolling list.
#include "platform/gui/DecimalRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/FormViewController.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PushRow.h"
#include "platform/gui/SegmentedRow.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"
#include "platform/gui/TextRow.h"
#include "support/Eventually.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Scales by key: "A major" and "A minor" under "A", "C major" under "C".
const QList<QString> scales { "C major", "A minor", "A major" };

// A form of every conditional kind: a switch that shows a text row, a segmented row whose
// "Advanced" value shows a section of a slider and a decimal row, and a grouped push row.
class KindsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = new FormViewController;
        // The navigation controller holds the form screen as its root; the push row's selector is
        // pushed onto it, so tests compare its top view controller.
        navigation = std::make_unique<NavigationController>(screen);
        navigation->resize(390, 844);
        navigation->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(navigation.get()));

        toggle = new SwitchRow("details", [](SwitchRow* row) { row->setTitle("Details"); });
        note = new TextRow("note", [](TextRow* row) {
            // Depends on the "details" row: hidden while that switch is missing, unset or off, so
            // value_or(false) keeps the note hidden at first.
            row->setHidden(FormCondition::function({ "details" }, [](const Form& form) {
                auto* details = form.rowBy<SwitchRow>("details");
                return !details || !details->value().value_or(false);
            }));
        });
        mode = new SegmentedRow<QString>("mode", [](SegmentedRow<QString>* row) {
            row->setOptions({ "Simple", "Advanced" });
            row->setValue(QString("Simple"));
        });
        scale = new PushRow<QString>("scale", [](PushRow<QString>* row) {
            row->setTitle("Scale");
            row->setOptions(scales);
            // The first letter is the section key: "C major" goes under "C", both A scales under
            // "A".
            row->setSectionKeyForValue([](const QString& option) { return option.left(1); });
            row->setSectionHeaderTitleForKey([](const QString& key) { return "Root " + key; });
            row->setValue(QString("A minor"));
        });
        // A range of 0 to 1, which the slider test splits into twenty steps of 0.05.
        level = new SliderRow("level", [](SliderRow* row) { row->setRange(0, 1); });
        pitch = new DecimalRow("pitch", [](DecimalRow* row) { row->setTitle("A4"); });

        auto* first = new FormSection;
        first->append(toggle).append(note).append(mode).append(scale);
        advanced = new FormSection("Advanced");
        // Hidden whenever mode is not "Advanced"; mode starts as "Simple", so this section starts
        // out of the table.
        advanced->setHidden(FormCondition::function({ "mode" }, [](const Form& form) {
            return form.rowBy<SegmentedRow<QString>>("mode")->value() != QString("Advanced");
        }));
        advanced->append(level).append(pitch);
        form = new Form;
        form->append(first).append(advanced);
        screen->setForm(form);
        // Lays the table out so every shown row has a cell before the tests call cell().
        screen->tableView()->layoutIfNeeded();
    }

    FormViewController* screen;
    std::unique_ptr<NavigationController> navigation;
    Form* form;
    FormSection* advanced;
    SwitchRow* toggle;
    TextRow* note;
    SegmentedRow<QString>* mode;
    PushRow<QString>* scale;
    SliderRow* level;
    DecimalRow* pitch;
};

// Presses at from, makes eight equal moves and releases at to; the eighth move lands exactly on to
// because (to − from) · 8 / 8 is the full distance.
void dragWidget(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(widget, from + (to - from) * step / 8);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

} // namespace

TEST_F(KindsFixture, ConditionsShowAndHideRowsAndSectionsAsTheirRowsChange)
{
    EXPECT_TRUE(note->isHidden()) << "evaluated when the form is built";
    EXPECT_EQ(form->sections().size(), 1) << "the Advanced section starts hidden";
    QSignalSpy rowsIn(form, &Form::rowsInserted), rowsOut(form, &Form::rowsRemoved);
    QSignalSpy sectionsIn(form, &Form::sectionsInserted), sectionsOut(form, &Form::sectionsRemoved);

    // Clicks the cell's own control rather than calling setValue, so the condition is driven from
    // the user's side.
    toggle->cell()->switchControl()->click();
    EXPECT_FALSE(note->isHidden());
    ASSERT_EQ(rowsIn.size(), 1);
    // {0, 1}: the note comes back as the second row of the first section, after the switch.
    EXPECT_EQ(rowsIn[0][0].value<QList<TableIndexPath>>(), (QList<TableIndexPath> { { 0, 1 } }));
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 4);
    toggle->setValue(false);
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(rowsOut.size(), 1);
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 3);

    // Segment 1 is "Advanced", the second option.
    mode->cell()->segments()[1]->click();
    EXPECT_EQ(mode->value(), QString("Advanced"));
    EXPECT_EQ(sectionsIn.size(), 1);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 2);
    mode->setValue(QString("Simple"));
    EXPECT_EQ(sectionsOut.size(), 1);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 1);

    // Only shown rows are validated.
    level->addRequiredRule("Level required");
    EXPECT_TRUE(form->validate().isEmpty());
    // With true, the hidden level row is checked too and its rule's message comes back.
    EXPECT_EQ(form->validate(true), QStringList { "Level required" });
}

TEST_F(KindsFixture, PushSelectorGroupsChecksAndClosesOnSelection)
{
    int changes = 0;
    scale->onChange([&](PushRow<QString>*) { ++changes; });
    EXPECT_EQ(scale->cell()->detailTextLabel()->text(), "A minor");
    // Selecting the row pushes its selector, which must become the navigation's top.
    scale->didSelect();
    auto* selector = scale->selector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(navigation->topViewController(), selector);
    // With deselection off, choosing the already checked option closes the selector instead of
    // clearing the value.
    selector->enableDeselection = false;

    Form* list = selector->form();
    ASSERT_EQ(list->sections().size(), 2);
    // "A" sorts before "C" although "C major" comes first in the options list.
    EXPECT_EQ(list->section(0)->headerTitle(), "Root A") << "sections ordered by key";
    EXPECT_EQ(list->section(1)->headerTitle(), "Root C");
    QStringList titles, checked;
    for (auto* option : selector->optionRows()) {
        titles << option->title();
        if (option->isChecked())
            checked << option->title();
    }
    // Inside the A section the options keep the list's order: "A minor" before "A major".
    EXPECT_EQ(titles, (QStringList { "A minor", "A major", "C major" })) << "options keep their order inside a section";
    EXPECT_EQ(checked, QStringList { "A minor" });

    // The checked option again, deselection off: closes, value unchanged.
    selector->optionRows()[0]->didSelect();
    EXPECT_EQ(scale->value(), QString("A minor"));
    EXPECT_EQ(changes, 0);
    // The selector's removal is not immediate, so this waits for the form screen to be on top
    // again, for up to 60000 ms.
    ASSERT_EVENTUALLY_EQ(navigation->topViewController(), static_cast<ViewController*>(screen), 60000);

    scale->didSelect();
    ASSERT_EVENTUALLY(scale->selector() && navigation->topViewController() == scale->selector(), 60000);
    // Index 2 is "C major", the only option after the two in the A section.
    scale->selector()->optionRows()[2]->didSelect();
    EXPECT_EQ(scale->value(), QString("C major"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(scale->cell()->detailTextLabel()->text(), "C major");
    ASSERT_EVENTUALLY_EQ(navigation->topViewController(), static_cast<ViewController*>(screen), 60000);
}

TEST_F(KindsFixture, SliderSnapsToTwentyStepsBetweenItsEnds)
{
    struct Case {
        double given;
        double snapped;
    };
    // Values snap to the nearest 0.05: 0.333 / 0.05 = 6.66 rounds to 7, giving 0.35; 0.024 gives
    // 0.48 → 0; 0.976 gives 19.52 → 20 = 1.0; 7.0 is held at the top end, 1.0.
    for (const Case& c : { Case { 0.333, 0.35 }, Case { 0.024, 0.0 }, Case { 0.976, 1.0 }, Case { 7.0, 1.0 } }) {
        level->setValue(c.given);
        EXPECT_NEAR(*level->value(), c.snapped, 1e-12) << c.given;
    }
    // The slider widget works in whole steps: position 3 of 20 is 3 × 0.05 = 0.15.
    level->cell()->slider()->setValue(3);
    EXPECT_NEAR(*level->value(), 0.15, 1e-12);
    EXPECT_EQ(level->cell()->valueLabel()->text(), "0.15");
}

TEST(NumberFormatterTest, ReadsTheLocalesDecimalSeparatorAndAPoint)
{
    struct Case {
        QLocale locale;
        QString text;
        std::optional<double> value;
    };
    const QLocale german(QLocale::German, QLocale::Germany), english(QLocale::English, QLocale::UnitedStates);
    for (const Case& c :
        { Case { german, "442,5", 442.5 }, Case { german, "442.5", 442.5 }, Case { english, "442.5", 442.5 },
            Case { english, "", std::nullopt }, Case { german, "a4", std::nullopt } }) {
        // German reads both "442,5" and "442.5"; an empty text or "a4" yields no value.
        EXPECT_EQ(NumberFormatter(c.locale).value(c.text), c.value) << c.text.toStdString();
    }
    // Output uses the locale's separator, and a whole number has no decimal part.
    EXPECT_EQ(NumberFormatter(german).string(442.5), "442,5");
    EXPECT_EQ(NumberFormatter(english).string(440), "440");
}

TEST_F(KindsFixture, DecimalRowTakesTypedTextThroughItsFormatter)
{
    // Shows the Advanced section so the pitch row has a cell and a text field.
    mode->setValue(QString("Advanced"));
    screen->tableView()->layoutIfNeeded();
    pitch->setFormatter(std::make_shared<NumberFormatter>(QLocale(QLocale::German, QLocale::Germany)));
    QLineEdit* field = pitch->cell()->textField();
    field->setFocus();
    QTest::keyClicks(field, "442,5");
    EXPECT_EQ(pitch->value(), 442.5);
    field->clear();
    QTest::keyClicks(field, "442.5");
    EXPECT_EQ(pitch->value(), 442.5);
    // While the field has focus the typed text is left as is; only the value is parsed.
    EXPECT_EQ(field->text(), "442.5") << "the user's text stays while editing";
    screen->setFocus();
    field->clearFocus();
    // Emitted by hand so reformatting runs whether or not losing the focus already emitted it;
    // afterwards the text uses the German comma.
    emit field->editingFinished();
    EXPECT_EQ(field->text(), "442,5");
}

TEST_F(KindsFixture, KindInitialiserRunsForRowsMadeAfterwards)
{
    // The kind initializer applies to rows constructed after it is set.
    SwitchRow::setDefaultInitializer([](SwitchRow* row) { row->setValue(true); });
    SwitchRow later("later");
    EXPECT_EQ(later.value(), true);
    SwitchRow::setDefaultInitializer([](SwitchRow* row) { row->setTitle("second"); });
    SwitchRow again("again");
    // The second initializer sets only the title, so the true from the first no longer shows up.
    EXPECT_FALSE(again.value().has_value()) << "a second installation replaces the first";
    EXPECT_EQ(again.title(), "second");
    // Clears the kind defaults so later SwitchRows start without them.
    SwitchRow::clearDefaults();
}

TEST_F(KindsFixture, DragsOnSlidersAndSwitchesMoveTheControlNotTheList)
{
    mode->setValue(QString("Advanced"));
    // Enough rows below to let the list scroll.
    for (int i = 0; i < 30; ++i)
        advanced->append(new TextRow(QString("filler%1").arg(i)));
    TableView* table = screen->tableView();
    table->layoutIfNeeded();
    // The filler rows must make the content taller than the viewport, or the scroll checks below
    // would prove nothing.
    ASSERT_GT(table->contentHeight(), table->viewport()->height());

    QSlider* slider = level->cell()->slider();
    ASSERT_TRUE(slider->isVisible());
    const qreal before = table->contentOffset();
    // A rightward drag that also rises 30 points: the slider ends at its top end, 1.0, and the
    // list must not take the vertical part.
    dragWidget(slider, QPoint(4, slider->height() / 2), QPoint(slider->width() - 4, slider->height() / 2 - 30));
    EXPECT_EQ(table->contentOffset(), before) << "the list stays";
    EXPECT_EQ(level->value(), 1.0) << "the slider follows the dragWidget";

    FormSwitch* control = toggle->cell()->switchControl();
    // A purely vertical 50-point drag on the switch must not scroll the list either.
    dragWidget(control, QPoint(5, 10), QPoint(5, -40));
    EXPECT_EQ(table->contentOffset(), before);

    // A dragWidget on a row's title still scrolls.
    QWidget* cell = mode->cell();
    // The same kind of upward drag on a row's plain area moves the list.
    dragWidget(cell, QPoint(30, 20), QPoint(30, -60));
    EXPECT_GT(table->contentOffset(), before);
}

// Return or Enter on the keypad in a row's text field presses the form's default button,
// which reads the value just typed; a disabled default button, or none, is not pressed.
TEST_F(KindsFixture, ReturnInATextFieldPressesTheDefaultButton)
{
    toggle->setValue(true);
    mode->setValue(QString("Advanced"));
    screen->tableView()->layoutIfNeeded();
    QPushButton save("Save");
    QStringList pressed;
    // Records what both rows hold at the moment of the press, "-" and -1 when unset, so a press
    // reads the text typed just before.
    QObject::connect(&save, &QPushButton::clicked, [this, &pressed] {
        pressed << note->value().value_or("-") + " " + QString::number(pitch->value().value_or(-1));
    });

    struct Case {
        const char* name;
        bool hasButton;
        bool enabled;
        Qt::Key key;
        bool pressed;
    };
    const Case cases[] = {
        { "Return", true, true, Qt::Key_Return, true },
        { "Enter on the keypad", true, true, Qt::Key_Enter, true },
        { "a disabled button", true, false, Qt::Key_Return, false },
        { "no default button", false, true, Qt::Key_Return, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->setDefaultButton(c.hasButton ? &save : nullptr);
        save.setEnabled(c.enabled);
        // Each key is tried from both text fields, the note and the decimal pitch.
        for (QLineEdit* field : { note->cell()->textField(), pitch->cell()->textField() }) {
            pressed.clear();
            note->cell()->textField()->clear();
            pitch->cell()->textField()->clear();
            QTest::keyClicks(note->cell()->textField(), "Chorale");
            QTest::keyClicks(pitch->cell()->textField(), "442");
            // The keypad's Enter arrives with KeypadModifier, as it does from a real keypad.
            const Qt::KeyboardModifiers modifiers = c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
            QTest::keyClick(field, c.key, modifiers);
            EXPECT_EQ(pressed, c.pressed ? QStringList { "Chorale 442" } : QStringList {});
        }
    }
    // save lives on this function's stack, so the screen must not keep pointing at it after the
    // test ends.
    screen->setDefaultButton(nullptr);
}
