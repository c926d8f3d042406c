/*
 * Edits a custom temperament in a form with a required name row and one decimal row per pitch
 * class, filled from the file named by fileName when one is set. viewDidLoad builds the hidden
 * "+/-" accessory bar, then the form, then the Save button. The text-input callbacks show that bar
 * only while an offset field has focus and point currentTextField at its cell, which toggleMinus
 * negates. saveAction validates and gathers the offsets in row order, then writes the file. On
 * success it keeps the returned file name, closes the screen, asks the delegate to reload and logs
 * the offsets through offsetsText.
 */
#include "settings/SettingsTunerAddTemperament.h"

#include "audio/TuningManager.h"
#include "model/Paths.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/ErrorReporter.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/TextRow.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "settings/TemperamentFiles.h"
#include "settings/TemperamentFormatter.h"
#include "ui/Banners.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <charconv>
#include <cmath>

namespace {

// The context under which unreadable temperament files are recorded.
const QString errorContext = QStringLiteral("temperament editor");
// The theme key that offset titles bind their text colour to after a tap or a highlight change.
const QString textColorKeyPath = QStringLiteral("Global.textColor");

// The beginning of each offset row's title, C to B, and whether the pitch class is one of
// the five accidentals (shown with its enharmonic equivalent).
struct OffsetRowTitle {
    const char* beginning;
    bool accidental;
};
// Indexed by pitch class 0 to 11; offsetTitle appends the note name and the closing parenthesis,
// and for accidentals also the enharmonic name after '/'.
constexpr OffsetRowTitle offsetRowTitles[12] = {
    { "1 (P1 - ", false },
    { "2 (m2 - ", true },
    { "3 (M2 - ", false },
    { "4 (m3 - ", true },
    { "5 (M3 - ", false },
    { "6 (P4 - ", false },
    { "7 (T - ", true },
    { "8 (P5 - ", false },
    { "9 (m6 - ", true },
    { "10 (M6 - ", false },
    { "11 (m7 - ", true },
    { "12 (M7 - ", false },
};

// The editor's reading of its file, one per row: an unreadable file is reported by every
// row that reads it.
TemperamentFileRead readForRow(const std::optional<QString>& fileName)
{
    // With no file name, nothing is read or reported, and a default read comes back.
    if (!fileName)
        return {};
    TemperamentFileRead read = readTemperamentFile(*fileName);
    if (read.status == TemperamentFileRead::Status::Unreadable)
        ErrorReporter::recordError(errorContext, *fileName + QStringLiteral(": ") + read.reason);
    return read;
}

QString shortestText(double value, std::chars_format format)
{
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double; 64 characters hold the fixed form of magnitudes below 2^54 as well as any scientific
    // form.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(std::begin(buffer), std::end(buffer), value, format);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

SettingsTunerAddTemperament::SettingsTunerAddTemperament()
    : SettingsBaseViewController(nullptr)
{
}

// Precondition: pitchClass is 0 to 11, since it indexes the twelve-entry table. Example for 1: "2
// (m2 - " plus the note's name, then '/' and its equivalent when it has one, then ')'.
QString SettingsTunerAddTemperament::offsetTitle(int pitchClass)
{
    const OffsetRowTitle& title = offsetRowTitles[pitchClass];
    const Note note = TuningManager::note(pitchClass);
    QString text = QString::fromUtf8(title.beginning) + note.name;
    if (title.accidental && !note.equivalent.isEmpty())
        text += QLatin1Char('/') + note.equivalent;
    return text + QLatin1Char(')');
}

QString SettingsTunerAddTemperament::offsetsText(const QList<double>& offsets)
{
    QStringList texts;
    for (double offset : offsets) {
        const double magnitude = std::fabs(offset);
        // Very small and very large magnitudes read better with an exponent ("1e-05").
        if (offset != 0 && std::isfinite(offset) && (magnitude < 1e-4 || magnitude >= 0x1p54)) {
            texts << shortestText(offset, std::chars_format::scientific);
            continue;
        }
        QString text = shortestText(offset, std::chars_format::fixed);
        // Fixed text of a whole number has no point, so "0" becomes "0.0" and "12" becomes "12.0";
        // "nan" and "inf" are left as they are.
        if (std::isfinite(offset) && !text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        texts << text;
    }
    return texts.join(QStringLiteral(", "));
}

// Null until a form is set.
TextRow* SettingsTunerAddTemperament::nameRow() const { return form() ? form()->rowBy<TextRow>(nameTag) : nullptr; }

QList<DecimalRow*> SettingsTunerAddTemperament::offsetRows() const
{
    QList<DecimalRow*> rows;
    FormSection* section = form() ? form()->sectionBy(offsetsSectionTag) : nullptr;
    if (!section)
        return rows;
    // Only decimal rows are kept, in section order, so index i is pitch class i as buildForm
    // appends them.
    for (FormRow* row : section->allRows()) {
        if (auto* offset = dynamic_cast<DecimalRow*>(row))
            rows << offset;
    }
    return rows;
}

void SettingsTunerAddTemperament::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    navigationItem()->setTitle(QStringLiteral("Custom Temperament"));
    // temperamentFile is set only when a file name was given before loading.
    if (fileName)
        temperamentFile = Paths::customTemperaments() + QLatin1Char('/') + *fileName;

    // The keyboard's accessory bar of a phone becomes a bar under the form, shown while an
    // offset field has focus. Its button takes no focus, so the field keeps it.
    accessoryBar_ = new QWidget(this);
    accessoryBar_->setObjectName(QStringLiteral("temperamentAccessoryBar"));
    accessoryBar_->setFixedHeight(accessoryBarHeight);
    accessoryBar_->setAutoFillBackground(true);
    QPalette barPalette = accessoryBar_->palette();
    barPalette.setColor(QPalette::Window, QColor(0xD1, 0xD3, 0xD9));
    accessoryBar_->setPalette(barPalette);
    auto* barLayout = new QHBoxLayout(accessoryBar_);
    barLayout->setContentsMargins(16, 0, 16, 0);
    minusButton_ = new QPushButton(QStringLiteral("+/-"), accessoryBar_);
    minusButton_->setObjectName(QStringLiteral("toggleMinusButton"));
    minusButton_->setFlat(true);
    minusButton_->setFocusPolicy(Qt::NoFocus);
    QFont buttonFont = minusButton_->font();
    buttonFont.setPixelSize(22);
    minusButton_->setFont(buttonFont);
    minusButton_->setStyleSheet(QStringLiteral("QPushButton { color: black; background: transparent; border: none; }"));
    connect(minusButton_, &QPushButton::clicked, this, [this] { toggleMinus(minusButton_); });
    barLayout->addWidget(minusButton_);
    barLayout->addStretch();
    // The bar joins the view's layout only when that layout is a box layout; otherwise it is
    // created but never placed.
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->addWidget(accessoryBar_);
    accessoryBar_->hide();

    // reload runs after buildForm has set the form.
    buildForm();
    reload();

    saveButton_ = new QToolButton(this);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setText(QStringLiteral("Save"));
    saveButton_->setAutoRaise(true);
    saveButton_->hide(); // the navigation bar shows it
    connect(saveButton_, &QToolButton::clicked, this, &SettingsTunerAddTemperament::saveAction);
    navigationItem()->setRightBarItems({ saveButton_ });
}

void SettingsTunerAddTemperament::viewWillAppear(bool animated)
{
    SettingsBaseViewController::viewWillAppear(animated);
    // Each appearance reloads the form; the rows' values were set once, in buildForm.
    reload();
}

void SettingsTunerAddTemperament::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(QStringLiteral("Add Temperament")));
}

void SettingsTunerAddTemperament::buildForm()
{
    auto* form = new Form;

    auto* nameSection = new FormSection;
    auto* name = new TextRow(nameTag);
    name->setTitle(nameTag);
    name->setPlaceholder(QStringLiteral("Type Name"));
    name->addRequiredRule(QStringLiteral("Field required!"));
    name->setValidationOptions(FormRow::ValidationOptions::validatesOnChange);
    if (fileName) {
        // The file is read again for every row that needs it. An unreadable file or an empty
        // stored name leaves the field empty, so the placeholder shows.
        const TemperamentFileRead read = readForRow(fileName);
        if (read.status != TemperamentFileRead::Status::Unreadable && !read.temperament.name().isEmpty())
            name->setValue(read.temperament.name());
    }
    // An invalid name (empty, given the required rule and validation on change) turns the title
    // red. The theme's textColor binding is removed first so the theme no longer sets that colour.
    name->cellUpdate([](TextCell* cell, TextRow* row) {
        QLabel* title = cell->textLabel();
        if (row->isValid())
            return; // the settings look, bound by the default update
        ThemeManager::shared().unbind(title, QStringLiteral("textColor"));
        QPalette palette = title->palette();
        for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text })
            palette.setColor(role, Qt::red);
        title->setPalette(palette);
    });
    nameSection->append(name);
    form->append(nameSection);

    auto* offsetsSection = new FormSection(QStringLiteral("Cents Offset (from Equal Temperament)"));
    offsetsSection->setTag(offsetsSectionTag);
    offsetsSection->setFooterTitle(
        QStringLiteral("Enter the cents offset from Equal Temperament for each of the 12 chromatic intervals."));
    // Twelve rows tagged "0" to "11" in pitch-class order; offsetRows and saveAction rely on this
    // order.
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        offsetsSection->append(makeOffsetRow(pitchClass));
    form->append(offsetsSection);

    setForm(form);
}

DecimalRow* SettingsTunerAddTemperament::makeOffsetRow(int pitchClass)
{
    // The tag is the pitch class as text, e.g. "7" for the eighth row.
    auto* row = new DecimalRow(QString::number(pitchClass));
    row->setTitle(offsetTitle(pitchClass));
    row->setFormatter(std::make_shared<TemperamentFormatter>());
    // A file with fewer than twelve offsets still opens every row, at 0.
    double initial = 0;
    if (fileName) {
        const TemperamentFileRead read = readForRow(fileName);
        const QList<double>& offsets = read.temperament.offsets();
        // An unreadable file or a missing entry leaves the row at 0; e.g. a file with five offsets
        // fills rows 0 to 4.
        if (read.status != TemperamentFileRead::Status::Unreadable && pitchClass < offsets.size())
            initial = offsets[pitchClass];
    }
    row->setValue(initial);

    // An emptied field is 0.
    row->onChange([](DecimalRow* changed) {
        // Setting 0 makes the value non-empty, so the change this causes returns here without
        // another write.
        if (!changed->value())
            changed->setValue(0.0);
    });
    row->cellUpdate([](DecimalCell* cell, DecimalRow*) { cell->setTitlePercentage(0.7); });
    // A tap rebinds the title colour, empties a zero field so typing starts fresh, and gives the
    // field keyboard focus.
    row->onCellSelection([](DecimalCell* cell, DecimalRow* tapped) {
        ThemeBinding::textColor(cell->textLabel(), textColorKeyPath);
        emptyZeroField(tapped);
        cell->textField()->setFocus(Qt::MouseFocusReason);
    });
    // The title keeps its colour while the field is edited.
    auto keepTitleColor
        = [](DecimalCell* cell, DecimalRow*) { ThemeBinding::textColor(cell->textLabel(), textColorKeyPath); };
    row->onCellHighlight(keepTitleColor);
    row->onCellUnhighlight(keepTitleColor);
    return row;
}

void SettingsTunerAddTemperament::emptyZeroField(DecimalRow* row)
{
    // value() is optional: an empty value also compares unequal to 0.0 and returns here.
    if (row->value() != 0.0)
        return;
    row->setValue(0.0);
    // The row keeps 0 while only its field is blank.
    row->cell()->textField()->clear();
}

void SettingsTunerAddTemperament::textInputDidBeginEditing(FormRow* row, QLineEdit* field)
{
    auto* offset = dynamic_cast<DecimalRow*>(row);
    // Decimal rows outside the offsets section do not count; any other row clears currentTextField
    // and hides the bar.
    const bool isOffset = offset && offsetRows().contains(offset);
    currentTextField = isOffset ? offset->cell() : nullptr;
    if (!isOffset) {
        accessoryBar_->hide();
        return;
    }
    // The field starts empty whenever editing begins, so typing replaces the offset.
    emptyZeroField(offset);
    // emptyZeroField covers a value of 0. Clearing here blanks any other value too, while the
    // row's value stays as it was until typing changes it.
    field->clear();
    accessoryBar_->show();
}

void SettingsTunerAddTemperament::textInputDidEndEditing(FormRow* row, QLineEdit*)
{
    currentTextField = nullptr;
    accessoryBar_->hide();
    // A field emptied on focus and left untouched shows its value again (the field reports
    // no end of editing when its text was never edited).
    if (auto* offset = dynamic_cast<DecimalRow*>(row))
        offset->updateCell();
}

void SettingsTunerAddTemperament::toggleMinus(QPushButton*)
{
    // Nothing happens without an offset field being edited, or when that field is blank, since
    // there is then no number to negate.
    if (!currentTextField)
        return;
    QLineEdit* field = currentTextField->textField();
    QString text = field->text();
    if (text.isEmpty())
        return;
    // Example: "12.5" becomes "-12.5", and "-3" becomes "3".
    if (text.startsWith(QLatin1Char('-')))
        text.remove(QLatin1Char('-'));
    else
        text.prepend(QLatin1Char('-'));
    field->setText(text);
    // The row whose cell is being edited takes the value of the new text, so it matches what the
    // field shows; rows without a cell are skipped.
    for (DecimalRow* row : offsetRows()) {
        if (row->hasCell() && row->cell() == currentTextField) {
            // Read like typed text; what is not a number reads as 0.
            row->setValue(row->formatter().value(text));
            break;
        }
    }
}

void SettingsTunerAddTemperament::saveAction()
{
    if (!form())
        return;
    if (!form()->validate().isEmpty())
        return; // the name row's title is red now
    TextRow* name = nameRow();
    // A name that passed validation but has no value also stops the save.
    if (!name || !name->value())
        return;
    QList<double> offsets;
    // Empty rows count as 0; the list follows offsetRows, so index i is pitch class i.
    for (DecimalRow* row : offsetRows())
        offsets << row->value().value_or(0.0);

    // The current fileName, empty for a new temperament, goes to writeTemperamentFile; the name
    // returned in the result replaces it below.
    const TemperamentFileWrite written = writeTemperamentFile(*name->value(), offsets, fileName);
    if (!written.succeeded()) {
        // Nothing was saved: the editor stays with everything typed.
        showNotification(QStringLiteral("Error"), written.error);
        return;
    }
    // Keeping the returned name makes a later save from this editor target that same file.
    fileName = written.fileName;

    // The screen closes before the delegate reloads, and a delegate that is gone is skipped.
    if (NavigationController* navigation = NavigationController::of(this))
        navigation->popViewController(true);
    if (SettingsTunerAddTemperamentDelegate* listener = delegate.get())
        listener->reloadTemperaments();
    // Logged last, with the offsets as offsetsText writes them; e.g. all-zero offsets log as "0.0,
    // 0.0, ..." twelve times.
    VeltoroAnalytics::shared().log(VeltoroAppEvent::savedTemperament(*name->value(), offsetsText(offsets)));
}
