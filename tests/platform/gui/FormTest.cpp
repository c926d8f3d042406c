// The table-form library: change semantics, validation and the per-kind defaults, on
// forms shown by a FormViewController.
#include "platform/gui/Form.h"

#include "platform/gui/ButtonRow.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/FormViewController.h"
#include "platform/gui/TextRow.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A shown form screen with one section holding the given rows.
class FormFixture : public ::testing::Test {
protected:
    // Each test gets a fresh 390x600 screen whose view is loaded and shown before any form is set.
    // Forms handed to it later therefore land in a visible table.
    void SetUp() override
    {
        screen = std::make_unique<FormViewController>();
        screen->resize(390, 600);
        screen->loadViewIfNeeded();
        screen->show();
    }
    // The kind defaults are class-wide, set through static calls. Clearing them here keeps a
    // default installed by one test from reaching rows made in the next.
    void TearDown() override
    {
        TextRow::clearDefaults();
        ButtonRow::clearDefaults();
    }
    // Appends the sections in the given order and hands the form to the screen. It then forces the
    // table's layout so each row's cell and field exist and have geometry before the test clicks
    // or types. The form is returned for validate() and rowBy lookups.
    Form* showForm(std::initializer_list<FormSection*> sections)
    {
        auto* form = new Form;
        for (FormSection* section : sections)
            form->append(section);
        screen->setForm(form);
        screen->tableView()->layoutIfNeeded();
        return form;
    }
    // Destroyed with the fixture, which happens after TearDown has cleared the defaults.
    std::unique_ptr<FormViewController> screen;
};

} // namespace

TEST_F(FormFixture, ChangeHandlerRunsOnceForEachRealChangeWhileInAForm)
{
    int changes = 0;
    // The change handler is attached from the row's own set-up callback. changes is captured by
    // reference, so it must outlive the form, as it does here.
    auto* row = new TextRow("name", [&](TextRow* row) { row->onChange([&](TextRow*) { ++changes; }); });
    auto* section = new FormSection;
    section->append(row);
    showForm({ section });

    row->setValue(QString("Etudes"));
    EXPECT_EQ(changes, 1) << "a change by code";
    // Setting an equal value is not a change, so the count stays at 1.
    row->setValue(QString("Etudes"));
    EXPECT_EQ(changes, 1) << "the same value again";

    QLineEdit* field = row->cell()->textField();
    ASSERT_TRUE(field->isVisible());
    field->setFocus();
    // No Shift is held, so the key types a lowercase s at the end. The 6-character "Etudes"
    // becomes the 7-character "Etudess".
    QTest::keyClick(field, Qt::Key_S);
    EXPECT_EQ(changes, 2) << "a change by the user";
    EXPECT_EQ(row->value(), QString("Etudess"));
    // The field keeps the user's cursor: the row's refresh does not rewrite equal text.
    EXPECT_EQ(field->cursorPosition(), 7);

    int outside = 0;
    // Neither this stack row nor the row below, whose section was never added to a form, runs its
    // handler on setValue.
    TextRow loose("loose");
    loose.onChange([&](TextRow*) { ++outside; });
    loose.setValue(QString("x"));
    auto* unattached = new FormSection;
    auto* inSectionOnly = new TextRow("pending");
    inSectionOnly->onChange([&](TextRow*) { ++outside; });
    unattached->append(inSectionOnly);
    inSectionOnly->setValue(QString("y"));
    EXPECT_EQ(outside, 0) << "rows outside a form run nothing";
    EXPECT_EQ(inSectionOnly->value(), QString("y")) << "but keep the value";
    // No form holds this section, so the test deletes it itself.
    delete unattached;
}

TEST_F(FormFixture, RequiredTextRowFailsEmptyAndPassesFilled)
{
    // The initial value is set inside set-up, so the form's first validate() passes with no
    // errors.
    auto* row = new TextRow("Folder Name", [](TextRow* row) {
        row->addRequiredRule("Field required!");
        row->setValidationOptions(FormRow::ValidationOptions::validatesOnChange);
        row->setValue(QString("New Folder"));
    });
    auto* section = new FormSection;
    section->append(row);
    Form* form = showForm({ section });
    EXPECT_TRUE(form->validate().isEmpty());

    QLineEdit* field = row->cell()->textField();
    field->setFocus();
    // Selecting all and deleting empties the field. Because the row validates on change, the
    // required rule fires at once, without a validate() call.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(row->value().has_value()) << "an empty field is no value";
    EXPECT_EQ(row->validationErrors(), QStringList { "Field required!" }) << "validated on change";
    // The field carries a dynamic "invalid" property that follows the row's validity.
    EXPECT_TRUE(field->property("invalid").toBool());
    EXPECT_EQ(form->validate(), QStringList { "Field required!" });

    // Typing into the field again makes the row valid and clears the property. The form then
    // validates with no errors.
    QTest::keyClicks(field, "Etudes");
    EXPECT_TRUE(row->isValid());
    EXPECT_FALSE(field->property("invalid").toBool());
    EXPECT_TRUE(form->validate().isEmpty());
}

TEST_F(FormFixture, KindDefaultReachesLaterRowsAndAReinstallReplacesIt)
{
    auto* before = new ButtonRow("before");
    // Asking for the cell makes it now, before any kind default exists, so the later set-up never
    // reaches this cell.
    before->cell(); // made before any default

    // Installs set-up and update callbacks for every ButtonRow. They stay until TearDown clears
    // them.
    ButtonRow::setDefaultCellSetup([](ButtonCell* cell, ButtonRow*) { cell->setRowHeight(56); });
    ButtonRow::setDefaultCellUpdate([](ButtonCell* cell, ButtonRow*) { cell->detailTextLabel()->setText("first"); });
    auto* first = new ButtonRow("first");
    // The row's own update runs after the kind's.
    auto* own = new ButtonRow("own", [](ButtonRow* row) {
        row->cellUpdate([](ButtonCell* cell, ButtonRow*) { cell->detailTextLabel()->setText("own"); });
    });
    auto* section = new FormSection;
    section->append(before).append(first).append(own);
    showForm({ section });

    EXPECT_FALSE(before->cell()->rowHeight().has_value()) << "a set-up runs once, when the cell is made";
    // The update default does reach the earlier row, because updates run on each refresh rather
    // than at creation.
    EXPECT_EQ(before->cell()->detailTextLabel()->text(), "first") << "updates run on every refresh";
    EXPECT_EQ(first->cell()->rowHeight(), 56.0);
    // Index {0, 1} is section 0, row 1, the "first" row. The table takes its 56-point height from
    // the cell.
    EXPECT_EQ(screen->tableView()->rectForRow({ 0, 1 }).height(), 56.0);
    EXPECT_EQ(own->cell()->detailTextLabel()->text(), "own");

    // A second install replaces the first update. After reload() refreshes the cells, "first"
    // shows "second".
    ButtonRow::setDefaultCellUpdate([](ButtonCell* cell, ButtonRow*) { cell->detailTextLabel()->setText("second"); });
    screen->reload();
    EXPECT_EQ(first->cell()->detailTextLabel()->text(), "second");
    // Text rows are a kind of their own.
    auto* text = new TextRow("text");
    section->append(text);
    // Appended after the button defaults were installed, the text row still gets no 56-point
    // height.
    EXPECT_FALSE(text->cell()->rowHeight().has_value());
}

TEST_F(FormFixture, ButtonRowRunsItsSelectionOnClick)
{
    int selections = 0;
    auto* row = new ButtonRow("Folder Location", [&](ButtonRow* row) {
        row->setTitle("Folder Location");
        row->onCellSelection([&](ButtonCell*, ButtonRow*) { ++selections; });
    });
    auto* section = new FormSection;
    section->append(row);
    Form* form = showForm({ section });
    // rowBy matches both the tag and the row kind, so the same tag asked for as a TextRow gives
    // nullptr.
    EXPECT_EQ(form->rowBy<ButtonRow>("Folder Location"), row);
    EXPECT_EQ(form->rowBy<TextRow>("Folder Location"), nullptr);

    // A left click at the centre of the cell counts as one selection.
    QTest::mouseClick(row->cell(), Qt::LeftButton, {}, row->cell()->rect().center());
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(row->cell()->textLabel()->text(), "Folder Location");
}

// Real clicks and keys, through the window as the windowing system delivers them: one
// click into a row's field places the cursor there, and what is typed then is the row's.
TEST_F(FormFixture, OneClickIntoARowsFieldTakesWhatIsTypedNext)
{
    auto* name = new TextRow("name", [](TextRow* row) { row->setTitle("Temperament Name"); });
    auto* pitch = new DecimalRow("pitch", [](DecimalRow* row) { row->setTitle("Concert A Calibration"); });
    auto* section = new FormSection;
    section->append(name).append(pitch);
    showForm({ section });
    // Clicks and keys are sent to the QWindow below, so the screen must be the active window for
    // the keys to reach the focused field.
    QApplication::setActiveWindow(screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QWindow* window = screen->windowHandle();
    ASSERT_TRUE(window);

    // A label for the trace, the field to click into, and the text to type there.
    struct Case {
        const char* row;
        QLineEdit* field;
        QString typed;
    };
    const Case cases[] = {
        { "text row", name->cell()->textField(), "Kirnberger" },
        { "decimal row", pitch->cell()->textField(), "442" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The focus starts elsewhere: on the table, as after a click on a plain row.
        screen->tableView()->setFocus();
        ASSERT_FALSE(c.field->hasFocus());
        // mapTo turns the field's centre into the top-level screen's coordinates, because the
        // click goes to the window, not the field.
        QTest::mouseClick(window, Qt::LeftButton, {}, c.field->mapTo(screen.get(), c.field->rect().center()));
        EXPECT_TRUE(c.field->hasFocus());
        // Each character is sent as a Latin-1 key to the window, which passes it to the focused
        // widget. The letters and digits used here all fit.
        for (const QChar character : c.typed)
            QTest::keyClick(window, character.toLatin1());
        EXPECT_EQ(c.field->text(), c.typed);
    }
    EXPECT_EQ(name->value(), QString("Kirnberger"));
    // The decimal row reads its field's text "442" as the number 442.0.
    EXPECT_EQ(pitch->value(), 442.0);
}

// A screen where the keyboard comes up at once: its first field has the focus as soon as
// the screen has appeared, so typing needs no click at all.
TEST_F(FormFixture, AScreenThatAsksForItFocusesItsFirstFieldWhenItAppears)
{
    // The button row comes first, so the first text field on the screen is the folder row's. The
    // later row must stay empty.
    auto* location = new ButtonRow("location", [](ButtonRow* row) { row->setTitle("Folder Location"); });
    auto* folder = new TextRow("folder");
    auto* later = new TextRow("later");
    auto* section = new FormSection;
    section->append(location).append(folder).append(later);
    showForm({ section });
    QApplication::setActiveWindow(screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));

    // The flag is set before the appearance transition, so focus is given as the screen appears
    // and not before.
    screen->setFocusesFirstTextField(true);
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    EXPECT_TRUE(folder->cell()->textField()->hasFocus());
    // Iterating a QByteArray built from "Etudes" yields its 6 characters, with no terminator.
    for (const char character : QByteArray("Etudes"))
        QTest::keyClick(screen->windowHandle(), character);
    EXPECT_EQ(folder->value(), QString("Etudes"));
    EXPECT_EQ(later->value(), std::nullopt);
}
