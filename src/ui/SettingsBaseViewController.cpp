/*
 * Gives every settings screen the same look. makeSettingsHeaderView builds a section header from
 * an optional rule and a shrinking bold title. settingsFooterHeight keeps footer space only for
 * sections that have footer text. SettingsBaseViewController binds the table colours to theme keys
 * once the view has loaded. It then registers, on each row type, a setup closure that fixes the
 * cell height and an update closure that restyles the cell through styleCell and styleTextField.
 * Because the defaults are registered on the row types themselves, they are in place before the
 * form's cells are made.
 */
#include "ui/SettingsBaseViewController.h"

#include "model/Instrument.h"
#include "model/Temperament.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/CheckRow.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/FormCell.h"
#include "platform/gui/LabelRow.h"
#include "platform/gui/ListCheckRow.h"
#include "platform/gui/PushRow.h"
#include "platform/gui/SegmentedRow.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"
#include "platform/gui/TextRow.h"
#include "platform/gui/ThemeBinding.h"
#include "ui/AudioInputOutputRow.h"
#include "ui/FittingLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int edgeInset = 16;
constexpr int ruleHeight = 2;
constexpr int ruleToTitle = 32;
constexpr int labelPixelSize = 15;

// The separator drawn above every section after the first, coloured by the theme's table
// background.
QWidget* separatorRule()
{
    auto* rule = new FormColorView(QStringLiteral("TableView.backgroundColor"));
    rule->setObjectName(QStringLiteral("settingsHeaderRule"));
    rule->setFixedHeight(ruleHeight);
    return rule;
}

QFont pixelFont(int size, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

// The plain views behind the cell, made once per cell and kept bound.
QWidget* themedView(QWidget* existing, const char* name, const QString& keyPath)
{
    // Matching by object name lets a cell that is updated many times keep one bound view. Any view
    // with another name is replaced by a new one.
    if (existing && existing->objectName() == QLatin1String(name))
        return existing;
    auto* view = new FormColorView(keyPath);
    view->setObjectName(QLatin1String(name));
    return view;
}

} // namespace

QWidget* makeSettingsHeaderView(const QString& title, int section, int titlePointSize)
{
    const bool titled = !title.isEmpty();
    // The three cases are: section 0 without a title gets no header at all; a later section
    // without a title gets only the rule; section 0 with a title gets the title alone, with no
    // rule above it.
    if (!titled && section == 0)
        return nullptr;
    auto* container = new QWidget;
    container->setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(edgeInset, edgeInset, edgeInset, edgeInset);
    if (section != 0) {
        layout->addWidget(separatorRule());
        if (titled)
            layout->addSpacing(ruleToTitle);
    }
    if (titled) {
        auto* label = new FittingLabel;
        label->setObjectName(QStringLiteral("settingsHeaderTitle"));
        label->adjustsFontSizeToFitWidth = true;
        label->minimumScaleFactor = 0.5;
        // The font size is set in pixels, although the parameter is named as points.
        label->setFont(pixelFont(titlePointSize, QFont::Bold));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setText(title);
        ThemeBinding::textColor(label, QStringLiteral("Global.textColor"));
        layout->addWidget(label);
    }
    return container;
}

qreal settingsFooterHeight(FormViewController& screen, TableView* tableView, int section)
{
    FormSection* shown = screen.form() ? screen.form()->section(section) : nullptr;
    // The call is qualified with the base class so that it does not dispatch back into the
    // override below, which calls this function and would then recurse.
    if (shown && !shown->footerTitle().isEmpty())
        return screen.FormViewController::heightForFooter(tableView, section);
    // A section without footer text gets the table's smallest height instead of the default footer
    // gap.
    return TableView::leastNormalHeight;
}

SettingsBaseViewController::SettingsBaseViewController(QWidget* parent)
    : FormViewController(parent)
{
}

void SettingsBaseViewController::viewDidLoad()
{
    // The base view is loaded first, so tableView() already exists for the bindings that follow.
    FormViewController::viewDidLoad();
    setupTheme();
    setupRowDefaults();
}

void SettingsBaseViewController::setupTheme()
{
    ThemeBinding::tintColor(this, QStringLiteral("TableView.backgroundColor"));
    ThemeBinding::backgroundColor(tableView(), QStringLiteral("TableView.cellBackgroundColor"));
    ThemeBinding::backgroundColor(tableView()->viewport(), QStringLiteral("TableView.cellBackgroundColor"));
    ThemeBinding::backgroundColor(this, QStringLiteral("TableView.cellBackgroundColor"));
    // Cells paint their own backgrounds, so the table draws no separators between them.
    tableView()->setSeparatorStyle(TableView::SeparatorStyle::none);
}

void SettingsBaseViewController::setupRowDefaults()
{
    // Setup closures run when a cell is made and fix its height. Update closures run on each
    // refresh and restyle the cell, so theme and state stay applied.
    auto fixHeight = [](FormCell* cell) { cell->setRowHeight(rowHeight); };

    TextRow::setDefaultCellSetup([fixHeight](TextCell* cell, TextRow*) { fixHeight(cell); });
    TextRow::setDefaultCellUpdate([](TextCell* cell, TextRow*) {
        styleCell(cell);
        styleTextField(cell->textField());
    });

    ButtonRow::setDefaultCellSetup([fixHeight](ButtonCell* cell, ButtonRow*) { fixHeight(cell); });
    ButtonRow::setDefaultCellUpdate([](ButtonCell* cell, ButtonRow*) {
        styleCell(cell);
        cell->setAccessoryType(FormCell::AccessoryType::disclosureIndicator);
    });

    DecimalRow::setDefaultCellSetup([fixHeight](DecimalCell* cell, DecimalRow*) { fixHeight(cell); });
    DecimalRow::setDefaultCellUpdate([](DecimalCell* cell, DecimalRow*) {
        styleCell(cell);
        styleTextField(cell->textField());
        // Decimal rows give their title a fixed share of the cell's width.
        cell->setTitlePercentage(0.7);
    });

    auto segmentedUpdate = [](SegmentedCell* cell) {
        styleCell(cell);
        ThemeBinding::tintColor(cell->segmentedControl(), QStringLiteral("Global.tintColor"));
    };
    SegmentedRow<QString>::setDefaultCellSetup(
        [fixHeight](SegmentedCell* cell, SegmentedRow<QString>*) { fixHeight(cell); });
    SegmentedRow<QString>::setDefaultCellUpdate(
        [segmentedUpdate](SegmentedCell* cell, SegmentedRow<QString>*) { segmentedUpdate(cell); });
    SegmentedRow<int>::setDefaultCellSetup([fixHeight](SegmentedCell* cell, SegmentedRow<int>*) { fixHeight(cell); });
    SegmentedRow<int>::setDefaultCellUpdate(
        [segmentedUpdate](SegmentedCell* cell, SegmentedRow<int>*) { segmentedUpdate(cell); });

    SliderRow::setDefaultCellSetup([fixHeight](SliderCell* cell, SliderRow* row) {
        fixHeight(cell);
        // The slider shows no numeric value next to it; this is set once, when the row's cell is
        // made.
        row->setShouldHideValue(true);
    });
    SliderRow::setDefaultCellUpdate([](SliderCell* cell, SliderRow*) {
        styleCell(cell);
        ThemeBinding::tintColor(cell->slider(), QStringLiteral("Global.tintColor"));
    });

    SwitchRow::setDefaultCellSetup([fixHeight](SwitchCell* cell, SwitchRow*) { fixHeight(cell); });
    SwitchRow::setDefaultCellUpdate([](SwitchCell* cell, SwitchRow*) {
        styleCell(cell);
        ThemeBinding::tintColor(cell->switchControl(), QStringLiteral("Global.tintColor"));
    });

    // The kinds whose update is the cell's style alone.
    PushRow<QString>::setDefaultCellSetup([fixHeight](PushCell* cell, PushRow<QString>*) { fixHeight(cell); });
    PushRow<QString>::setDefaultCellUpdate([](PushCell* cell, PushRow<QString>*) { styleCell(cell); });
    PushRow<Instrument>::setDefaultCellSetup([fixHeight](PushCell* cell, PushRow<Instrument>*) { fixHeight(cell); });
    PushRow<Instrument>::setDefaultCellUpdate([](PushCell* cell, PushRow<Instrument>*) { styleCell(cell); });
    PushRow<Temperament>::setDefaultCellSetup([fixHeight](PushCell* cell, PushRow<Temperament>*) { fixHeight(cell); });
    PushRow<Temperament>::setDefaultCellUpdate([](PushCell* cell, PushRow<Temperament>*) { styleCell(cell); });
    CheckRow::setDefaultCellSetup([fixHeight](CheckCell* cell, CheckRow*) { fixHeight(cell); });
    CheckRow::setDefaultCellUpdate([](CheckCell* cell, CheckRow*) { styleCell(cell); });
    LabelRow::setDefaultCellSetup([fixHeight](LabelCell* cell, LabelRow*) { fixHeight(cell); });
    LabelRow::setDefaultCellUpdate([](LabelCell* cell, LabelRow*) { styleCell(cell); });
    AudioInputOutputRow::setDefaultCellSetup(
        [fixHeight](AudioInputOutputCell* cell, AudioInputOutputRow*) { fixHeight(cell); });
    AudioInputOutputRow::setDefaultCellUpdate(
        [](AudioInputOutputCell* cell, AudioInputOutputRow*) { styleCell(cell); });
}

void SettingsBaseViewController::styleCell(FormCell* cell)
{
    const QString cellBackground = QStringLiteral("TableView.cellBackgroundColor");
    const QString textColor = QStringLiteral("Global.textColor");
    ThemeBinding::backgroundColor(cell, cellBackground);
    // The cell fills its own background, so the bound cell colour is painted behind its contents.
    cell->setAutoFillBackground(true);
    QWidget* background = themedView(cell->backgroundView(), "settingsCellBackground", cellBackground);
    if (background != cell->backgroundView())
        cell->setBackgroundView(background);
    // The selected state shows the header background colour; the view is kept by name, like the
    // plain background above.
    QWidget* selected = themedView(
        cell->selectedBackgroundView(), "settingsCellSelection", QStringLiteral("TableView.headerBackgroundColor"));
    if (selected != cell->selectedBackgroundView())
        cell->setSelectedBackgroundView(selected);

    QLabel* title = cell->textLabel();
    // Titles are light and details bold, both at 15 px and in the global text colour.
    title->setFont(pixelFont(labelPixelSize, QFont::Light));
    ThemeBinding::textColor(title, textColor);
    title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QLabel* detail = cell->detailTextLabel();
    detail->setFont(pixelFont(labelPixelSize, QFont::Bold));
    ThemeBinding::textColor(detail, textColor);

    ThemeBinding::tintColor(cell, QStringLiteral("Global.tintColor"));
    // The image view is only tinted when the cell already has one, so styling does not add one.
    if (cell->hasImageView())
        ThemeBinding::tintColor(cell->imageView(), textColor);
    if (FormAccessoryView* accessory = cell->accessoryView())
        ThemeBinding::textColor(accessory, textColor);
}

void SettingsBaseViewController::styleTextField(QLineEdit* field)
{
    // Border and padding through a style sheet; an invalid field (the row's "invalid"
    // property) gets a red border instead.
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #d3d3d3; border-radius: 2px;"
                                        " padding: 0px 8px; background: transparent; }"
                                        " QLineEdit[invalid=\"true\"] { border-color: #ff3b30; }"));
    field->setFont(pixelFont(labelPixelSize, QFont::Normal));
    ThemeBinding::textColor(field, QStringLiteral("Global.textColor"));
    QPalette palette = field->palette();
    // The placeholder is light grey, apart from the themed text colour.
    palette.setColor(QPalette::PlaceholderText, QColor(Qt::lightGray));
    field->setPalette(palette);
    field->setPlaceholderText(field->placeholderText());
}

QWidget* SettingsBaseViewController::headerView(int section) const
{
    FormSection* shown = form() ? form()->section(section) : nullptr;
    // A section the form does not have is treated as untitled, so for section 0 there is no
    // header.
    return makeSettingsHeaderView(shown ? shown->headerTitle() : QString(), section, headerTitlePointSize);
}

// Both table hooks go through the shared helpers, so other screens that use makeSettingsHeaderView
// and settingsFooterHeight match this one.
QWidget* SettingsBaseViewController::viewForHeader(TableView*, int section) { return headerView(section); }

qreal SettingsBaseViewController::heightForFooter(TableView* tableView, int section)
{
    return settingsFooterHeight(*this, tableView, section);
}
