// The temperament editor: new and existing temperaments, the offset fields' rules and
// "+/-", the name's validation, reading its file, and saving (and failing to).
#include "TemperamentEditorFixture.h"
#include "model/Notation.h"
#include "model/Scale.h"
#include "platform/gui/TextRow.h"
#include "settings/TemperamentFiles.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QToolButton>

namespace {

// Wraps a body in an XML header and a plist element, enough to build test files by hand.
QByteArray plist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// Creates the custom temperaments folder when needed and writes the raw bytes into a file there,
// so the editor can be opened on content of the test's choosing.
void put(const QString& fileName, const QByteArray& content)
{
    QDir().mkpath(Paths::customTemperaments());
    QFile file(Paths::customTemperaments() + "/" + fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Twelve zero offsets, which a new temperament shows and saves.
const QList<double> zeros(12, 0.0);

} // namespace

// A new temperament with only a name saves twelve zeros, closes the editor, asks the list to
// reload once, logs the name and the offsets, and shows no banner.
TEST_F(TemperamentEditorTest, ANewTemperamentSavesTwelveZerosClosesAndTellsTheList)
{
    open();
    EXPECT_EQ(NavigationItem::of(editor)->title(), "Custom Temperament");
    EXPECT_EQ(events("page_viewed").size(), 1u);
    EXPECT_EQ(events("page_viewed").front().parameters.value("page_name"), "Add Temperament");
    ASSERT_EQ(editor->offsetRows().size(), 12);
    EXPECT_EQ(offsetValues(), zeros);
    EXPECT_EQ(nameField()->placeholderText(), "Type Name");

    typeInto(nameField(), "Kirnberger mine");
    editor->saveButton()->click();
    // The file name is read before settle(), after which the editor is no longer shown.
    const std::optional<QString> fileName = editor->fileName;
    settle();

    ASSERT_TRUE(fileName.has_value());
    const TemperamentFileRead read = readTemperamentFile(*fileName);
    ASSERT_TRUE(read.read());
    EXPECT_EQ(read.temperament.name(), "Kirnberger mine");
    EXPECT_EQ(read.temperament.offsets(), zeros);
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(delegate.reloads, 1);
    ASSERT_EQ(events("saved_temperament").size(), 1u);
    EXPECT_EQ(events("saved_temperament").front().parameters.value("name"), "Kirnberger mine");
    // The offsets are logged as one text, comma separated, each with one decimal place.
    EXPECT_EQ(events("saved_temperament").front().parameters.value("offsets"),
        "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0");
    EXPECT_TRUE(banners.isEmpty());
}

// Offset 4 is the fifth row, which is used as the example field throughout.
TEST_F(TemperamentEditorTest, AnEmptiedFieldIsZeroAndAZeroFieldStartsEmpty)
{
    open();
    DecimalRow* e = offset(4);
    QLineEdit* eField = field(e);

    // Focusing a zero row empties its field, so typing starts afresh.
    e->didSelect();
    EXPECT_TRUE(eField->hasFocus());
    EXPECT_EQ(eField->text(), "");
    EXPECT_EQ(e->value(), 0.0);
    typeInto(eField, "-13.7");
    EXPECT_EQ(e->value(), -13.7);

    // Emptying the field gives the value 0, and leaving the field then shows "0".
    typeInto(eField, "");
    EXPECT_EQ(e->value(), 0.0) << "an emptied field";
    leaveFields();
    EXPECT_EQ(eField->text(), "0");

    // Any field starts empty when editing begins, and shows its value again when left alone.
    typeInto(eField, "2.5");
    leaveFields();
    eField->setFocus();
    EXPECT_EQ(eField->text(), "");
    leaveFields();
    EXPECT_EQ(eField->text(), "2.5");
    EXPECT_EQ(e->value(), 2.5);
}

// The "+/-" bar shows only while an offset field has focus, and its button acts only on that
// field.
TEST_F(TemperamentEditorTest, PlusMinusTurnsTheSignOfTheFocusedFieldOnly)
{
    open();
    DecimalRow* d = offset(2);
    QLineEdit* dField = field(d);
    EXPECT_FALSE(editor->accessoryBar()->isVisible());

    // Clicked with no field in focus, the button changes no value.
    editor->minusButton()->click(); // no field being edited
    EXPECT_EQ(d->value(), 0.0);

    dField->setFocus();
    ASSERT_TRUE(editor->accessoryBar()->isVisible());
    EXPECT_EQ(editor->accessoryBar()->height(), 44);
    EXPECT_EQ(editor->accessoryBar()->width(), navigation->width());
    EXPECT_EQ(editor->minusButton()->font().pixelSize(), 22);
    editor->minusButton()->click();
    EXPECT_EQ(dField->text(), "") << "an empty field stays empty";
    EXPECT_EQ(d->value(), 0.0);

    struct Case {
        QString typed;
        QString toggled;
        double value;
    };
    // A text that starts with a minus loses its leading minus signs, so "--5" becomes "5", and a
    // lone "-" becomes empty with the value 0; any other text gets a minus added in front.
    const Case cases[] = { { "5", "-5", -5 }, { "-5", "5", 5 }, { "--5", "5", 5 }, { "-", "", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(dField, c.typed);
        editor->minusButton()->click();
        EXPECT_TRUE(dField->hasFocus()) << "the button leaves the focus in the field";
        EXPECT_EQ(dField->text(), c.toggled);
        EXPECT_EQ(d->value(), c.value);
    }

    // The name field has no "+/-".
    nameField()->setFocus();
    EXPECT_FALSE(editor->accessoryBar()->isVisible());
    // Moving focus to the name field also clears the editor's current text field.
    EXPECT_EQ(editor->currentTextField, nullptr);
}

// Under a German locale both a typed comma and a typed point count as the decimal point, values
// are shown with a comma, and 1200 is shown without a thousands separator.
TEST_F(TemperamentEditorTest, UnderAGermanLocaleTypedCommasAndPointsAreTheDecimalPoint)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    open();
    DecimalRow* e = offset(4);
    typeInto(field(e), "-5,86543");
    EXPECT_EQ(e->value(), -5.86543);
    editor->minusButton()->click();
    EXPECT_EQ(field(e)->text(), "5,86543");
    EXPECT_EQ(e->value(), 5.86543);
    typeInto(field(offset(5)), "1.5");
    typeInto(field(offset(6)), "1200");
    leaveFields();
    EXPECT_EQ(field(e)->text(), "5,86543");
    EXPECT_EQ(field(offset(5))->text(), "1,5");
    EXPECT_EQ(field(offset(6))->text(), "1200") << "no group separator to be read as a point";

    typeInto(nameField(), "Deutsch");
    // Twelve hundred cents is a whole octave, not an offset: refused, and the editor keeps it.
    editor->saveButton()->click();
    settle();
    EXPECT_TRUE(editorShown());
    EXPECT_EQ(editor->fileName, std::nullopt);
    EXPECT_EQ(delegate.reloads, 0);
    EXPECT_EQ(banners,
        QStringList(
            { "Error | The offset 7 (F♯/G♭) is 1200 cents; every offset must lie between -100 and +100 cents." }));
    EXPECT_EQ(field(offset(6))->text(), "1200");

    // -100 is saved, so the lower end of the range is included.
    typeInto(field(offset(6)), "-100");
    editor->saveButton()->click();
    const TemperamentFileRead read = readTemperamentFile(editor->fileName.value_or(""));
    ASSERT_TRUE(read.read()) << read.reason.toStdString();
    // Reads back indices 4 to 6, the three fields typed above.
    EXPECT_EQ(read.temperament.offsets().mid(4, 3), (QList<double> { 5.86543, 1.5, -100 }));
}

// Saving with no name keeps the editor open, writes no file, marks the name row "Field required!"
// and turns its title red; the colour then follows each change to the name.
TEST_F(TemperamentEditorTest, AnEmptyNameRefusesTheSaveAndTurnsTheTitleRed)
{
    open();
    QLabel* title = editor->nameRow()->cell()->textLabel();
    const QColor normal = title->palette().color(title->foregroundRole());
    ASSERT_NE(normal, QColor(Qt::red));

    editor->saveButton()->click();
    settle();
    EXPECT_TRUE(editorShown());
    // The folder is either absent or empty, so no temperament file was written.
    EXPECT_FALSE(QDir(folder()).exists() && !QDir(folder()).isEmpty());
    EXPECT_EQ(editor->nameRow()->validationErrors(), QStringList { "Field required!" });
    EXPECT_EQ(title->palette().color(title->foregroundRole()), QColor(Qt::red));
    EXPECT_EQ(delegate.reloads, 0);
    EXPECT_TRUE(events("saved_temperament").empty());

    typeInto(nameField(), "N");
    EXPECT_EQ(title->palette().color(title->foregroundRole()), normal) << "validated as it changes";
    typeInto(nameField(), "");
    EXPECT_EQ(title->palette().color(title->foregroundRole()), QColor(Qt::red));
}

// Row i is titled with its number i + 1, its interval and the note name in the current notation;
// the five rows at indices 1, 3, 6, 8 and 10 also show the note's equivalent after a slash. Each
// row's tag is its index.
TEST_F(TemperamentEditorTest, TitlesNameEachPitchClassInTheNotationWithTheAccidentalsEquivalent)
{
    for (Notation notation : { Notation(Notation::English), Notation(Notation::Fixed_Do_Sharp) }) {
        SCOPED_TRACE(notation.rawValue().toStdString());
        Settings::shared().tuningNotation.setValue(notation);
        open();
        const QList<Note>& notes = notation.scale().notes;
        const QStringList beginnings = { "1 (P1 - ", "2 (m2 - ", "3 (M2 - ", "4 (m3 - ", "5 (M3 - ", "6 (P4 - ",
            "7 (T - ", "8 (P5 - ", "9 (m6 - ", "10 (M6 - ", "11 (m7 - ", "12 (M7 - " };
        for (int i = 0; i < 12; ++i) {
            const bool accidental = QList<int> { 1, 3, 6, 8, 10 }.contains(i);
            const QString expected
                = beginnings[i] + notes[i].name + (accidental ? "/" + notes[i].equivalent : QString()) + ")";
            DecimalRow* row = offset(i);
            EXPECT_EQ(row->tag(), QString::number(i));
            EXPECT_EQ(row->title(), expected);
            EXPECT_EQ(row->title().count(')'), 1);
            if (accidental) {
                EXPECT_NE(notes[i].equivalent, notes[i].name);
            }
        }
        EXPECT_EQ(offset(1)->cell()->titlePercentage(), 0.7);
    }
    Settings::shared().tuningNotation.setValue(Notation::English);
    // The titles were built under the last notation opened, Fixed_Do_Sharp, and changing the
    // setting afterwards does not rebuild them, so the row keeps "Do♯/Re♭".
    EXPECT_EQ(offset(1)->title(), "2 (m2 - Do♯/Re♭)") << "built when the editor loaded";
}

// Renaming an existing temperament and changing one offset writes back into the same file: the
// folder still holds one file, with the new name, the new first offset and the other eleven
// unchanged.
TEST_F(TemperamentEditorTest, RenamingAndSavingAgainKeepsTheFileName)
{
    const QList<double> offsets { 0, -10, -7, -6, -14, -2, -10, -3.45, -8, -10.5, -4, -12 };
    const TemperamentFileWrite written = writeTemperamentFile("Kirnberger", offsets);
    ASSERT_TRUE(written.succeeded());
    open(written.fileName);
    // The editor keeps the full path, the folder and the file name joined by "/".
    EXPECT_EQ(editor->temperamentFile, folder() + "/" + written.fileName);
    EXPECT_EQ(editor->nameRow()->value(), QString("Kirnberger"));
    EXPECT_EQ(offsetValues(), offsets);
    EXPECT_EQ(field(offset(7))->text(), "-3.45");

    typeInto(nameField(), "Kirnberger III");
    typeInto(field(offset(0)), "1");
    editor->saveButton()->click();
    EXPECT_EQ(editor->fileName, written.fileName);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList { written.fileName });
    const TemperamentFileRead read = readTemperamentFile(written.fileName);
    EXPECT_EQ(read.temperament.name(), "Kirnberger III");
    EXPECT_EQ(read.temperament.offsets().first(), 1.0);
    EXPECT_EQ(read.temperament.offsets().mid(1), offsets.mid(1));
    EXPECT_TRUE(reports.isEmpty());
}

// Each case plants a file and opens it. Five offsets fill the first five rows, with an integer
// read like a real, and the rest are zero. A file that is not a property list gives an empty name,
// twelve zeros and 13 reports, one from the name row and one from each of the twelve offset rows.
// One text entry among the offsets drops all of them while the name is kept; a name that is a
// number is dropped while the offsets are kept.
TEST_F(TemperamentEditorTest, AnExistingFileOpensEveryRowWhateverItHolds)
{
    struct Case {
        const char* what;
        QByteArray content;
        QString name;
        QList<double> offsets;
        int reportsPerOpening;
    };
    const QList<double> five { 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0 };
    const Case cases[] = {
        { "five offsets",
            plist("<dict><key>name</key><string>Short</string><key>offsets</key><array><real>1</real>"
                  "<real>2</real><real>3</real><integer>4</integer><real>5</real></array></dict>"),
            "Short", five, 0 },
        { "not a property list", "garbage", "", zeros, 13 },
        { "an offset that is text",
            plist("<dict><key>name</key><string>Typo</string><key>offsets</key><array>"
                  "<real>1</real><string>2</string></array></dict>"),
            "Typo", zeros, 0 },
        { "a name that is a number",
            plist("<dict><key>name</key><real>3</real><key>offsets</key><array>"
                  "<real>1</real><real>2</real><real>3</real><real>4</real><real>5</real>"
                  "</array></dict>"),
            "", five, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("case.temperament", c.content);
        // Reports are cleared before each opening, so the count belongs to this case alone.
        reports.clear();
        open(QString("case.temperament"));
        ASSERT_EQ(editor->offsetRows().size(), 12);
        EXPECT_EQ(editor->nameRow()->value().value_or(""), c.name);
        EXPECT_EQ(offsetValues(), c.offsets);
        EXPECT_EQ(reports.size(), c.reportsPerOpening) << "one report per row that read the file";
    }
    // A missing file reads like an unreadable one; saving then writes it anew.
    reports.clear();
    // A missing file gives the same 13 reports as an unreadable one, and saving writes it under
    // the same name.
    open(QString("gone.temperament"));
    EXPECT_EQ(reports.size(), 13);
    typeInto(nameField(), "Back");
    editor->saveButton()->click();
    EXPECT_TRUE(readTemperamentFile("gone.temperament").read());
}

TEST_F(TemperamentEditorTest, AFailedWriteKeepsTheEditorOpenWithABannerAndLogsNothing)
{
    // A file where the folder should be: nothing can be written into it.
    QDir().mkpath(Paths::documents());
    {
        // A plain file is made where the temperaments folder should be, and it is closed at the
        // end of the block.
        QFile blocker(folder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    open();
    typeInto(nameField(), "Lost?");
    typeInto(field(offset(4)), "-13.7");
    // Events from opening and typing are cleared, so the check below sees only what the save logs.
    analytics->clear();
    editor->saveButton()->click();
    settle();

    EXPECT_TRUE(editorShown());
    EXPECT_EQ(editor->fileName, std::nullopt);
    EXPECT_EQ(delegate.reloads, 0);
    EXPECT_TRUE(analytics->events.empty());
    ASSERT_EQ(banners.size(), 1);
    // The banner starts with "Error | " and goes on to describe the failure.
    EXPECT_TRUE(banners.first().startsWith("Error | ")) << banners.first().toStdString();
    EXPECT_GT(banners.first().size(), QString("Error | ").size()) << "the failure's description";
    // The typed name and offset stay in the editor, so the user loses nothing.
    EXPECT_EQ(editor->nameRow()->value(), QString("Lost?"));
    EXPECT_EQ(offset(4)->value(), -13.7);

    // Once the folder can be made, the same editor saves.
    QFile::remove(folder());
    editor->saveButton()->click();
    // The file name is read before settle(), which lets the editor close.
    const QString fileName = editor->fileName.value_or("");
    settle();
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(delegate.reloads, 1);
    EXPECT_EQ(readTemperamentFile(fileName).temperament.offsets().value(4), -13.7);
}
