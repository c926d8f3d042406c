// Form rows with cells of their own: from an interface file or made in code, with fixed
// or automatic heights.
#include "platform/gui/CustomRow.h"

#include "platform/gui/Form.h"
#include "platform/gui/FormSection.h"
#include "platform/gui/FormViewController.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Stands for a class uic makes from an interface file: a 120-point form with one label.
struct BannerForm {
    // Stays null until setupUi runs; setupUi then parents the label to the form widget it is
    // given.
    QLabel* headline = nullptr;
    void setupUi(QWidget* form)
    {
        // This 120 is the height the test below expects the whole row to take; the 300 width is
        // never checked.
        form->resize(300, 120);
        headline = new QLabel(form);
        headline->setObjectName("headline");
        headline->setGeometry(16, 10, 200, 20);
    }
};

// Adds nothing of its own: the tests reach the label only through the ui() object that FormUiCell
// builds from BannerForm.
class BannerCell : public FormUiCell<BannerForm> { };

// CustomRow gets the row class as its first template argument, so initializers and cellUpdate
// callbacks receive a BannerRow* rather than a base pointer.
class BannerRow : public CustomRow<BannerRow, BannerCell> {
public:
    explicit BannerRow(const QString& tag, const RowCallback& initializer = {})
        : CustomRow(tag)
    {
        // Runs the given initializer once the base is built, which is what lets the test's lambda
        // call setTitle and cellUpdate on this row.
        initialize(initializer);
    }
};

// A cell made in code whose height follows a word-wrapped text.
class NoteCell : public FormContentCell {
public:
    NoteCell()
    {
        // Set before any content exists; the test later overrides it with a fixed 44 through
        // setRowHeight.
        setAutomaticHeight(true);
        auto* layout = new QVBoxLayout(contentView());
        // The 8-point top and bottom margins add 16 to whatever height the wrapped label needs.
        layout->setContentsMargins(16, 8, 16, 8);
        note = new QLabel(contentView());
        // Word wrap is what makes a longer text, or a narrower table, need more lines and so a
        // taller cell.
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    QLabel* note;
};

// The QString argument is the row's value type, so value() yields an optional QString and onChange
// fires on value changes.
class NoteRow : public CustomValueRow<NoteRow, NoteCell, QString> {
public:
    explicit NoteRow(const QString& tag, const RowCallback& initializer = {})
        : CustomValueRow(tag)
    {
        initialize(initializer);
    }
};

class CustomRowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_unique<FormViewController>();
        screen->resize(390, 800);
        screen->loadViewIfNeeded();
        screen->show();
    }
    // Clears BannerRow's kind defaults so no default installed in one test carries into the next.
    void TearDown() override { BannerRow::clearDefaults(); }
    void showRows(std::initializer_list<FormRow*> rows)
    {
        auto* section = new FormSection;
        for (FormRow* row : rows)
            section->append(row);
        auto* form = new Form;
        form->append(section);
        screen->setForm(form);
        // Lays out the table before returning, so cell geometry and cellUpdate results can be
        // checked right away.
        screen->tableView()->layoutIfNeeded();
    }
    std::unique_ptr<FormViewController> screen;
};

} // namespace

TEST_F(CustomRowFixture, InterfaceFileCellKeepsItsOutletsAndHeight)
{
    auto* row = new BannerRow("banner", [](BannerRow* row) {
        row->setTitle("not shown");
        row->cellUpdate([](BannerCell* cell, BannerRow*) { cell->ui().headline->setText("Supporters"); });
    });
    showRows({ row });

    BannerCell* cell = row->cell();
    EXPECT_EQ(cell->ui().headline->text(), "Supporters");
    // The 120 comes from the resize in BannerForm::setupUi.
    EXPECT_EQ(cell->height(), 120) << "the row is as tall as the form in the file";
    EXPECT_EQ(cell->contentView()->geometry(), cell->rect()) << "the content fills the cell";
    // The row's title does not land on a built-in label over the file's content.
    for (QLabel* label : cell->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        EXPECT_NE(label->text(), "not shown");

    row->setDisabled(true);
    EXPECT_FALSE(cell->isEnabled());
}

TEST_F(CustomRowFixture, AutomaticHeightFollowsTheContentAndTheWidth)
{
    // The 44-character sentence repeated 8 times gives 352 characters, several lines at a 390-wide
    // table.
    const QString longNote = QString("Every supporter keeps this app free of ads. ").repeated(8);
    auto* note = new NoteRow("note", [](NoteRow* row) {
        // value_or gives an empty text while the row has no value.
        row->cellUpdate([](NoteCell* cell, NoteRow* row) { cell->note->setText(row->value().value_or(QString())); });
    });
    auto* below = new BannerRow("below");
    showRows({ note, below });

    note->setValue(QString("Short"));
    // Called after each setValue so the table measures the cell again; the height checks below
    // read the result.
    note->heightChanged();
    const int shortHeight = note->cell()->height();
    const int belowTop = below->cell()->y();
    EXPECT_GT(shortHeight, 0);

    note->setValue(longNote);
    note->heightChanged();
    const int longHeight = note->cell()->height();
    EXPECT_GT(longHeight, shortHeight * 2) << "the wrapped text asks for more lines";
    // Example: if the short note is 40 tall and the long one 120, the row below moves down by
    // exactly 80.
    EXPECT_EQ(below->cell()->y(), belowTop + (longHeight - shortHeight)) << "the next row moves down";

    screen->resize(250, 800);
    screen->tableView()->layoutIfNeeded();
    EXPECT_GT(note->cell()->height(), longHeight) << "a narrower table wraps into more lines";

    note->cell()->setRowHeight(44);
    note->heightChanged();
    EXPECT_EQ(note->cell()->height(), 44) << "a fixed height wins";
}

TEST_F(CustomRowFixture, ValueRowKeepsTheChangeRules)
{
    int changes = 0;
    auto* note = new NoteRow("note", [&](NoteRow* row) { row->onChange([&](NoteRow*) { ++changes; }); });
    showRows({ note });
    note->setValue(QString("a"));
    note->setValue(QString("a"));
    note->setValue(QString("b"));
    // The second "a" equals the current value and is not counted, so only the first "a" and the
    // change to "b" count.
    EXPECT_EQ(changes, 2);
}
