/*
 * Runs a goal picker with four columns: hour values, an hour unit, minute values and a minute
 * unit. This controller feeds the picker as both its data source and its delegate. viewDidLoad
 * fills the value tables and reloads the picker, and viewWillAppear selects the rows matching the
 * service's goal. Each selection reports the chosen hours and minutes through
 * didSelectGoalCallback, and the close button dismisses the screen.
 */
#include "practice/PracticeGoalPickerViewController.h"

#include "platform/gui/ThemeBinding.h"
#include "practice/PracticeTrackerService.h"
#include "ui_PracticeGoalPickerViewController.h"

#include <algorithm>

namespace {

// Column indexes of the picker, in the order shown.
enum Column { hoursColumn = 0, hoursUnitColumn = 1, minutesColumn = 2, minutesUnitColumn = 3 };

// The first row holding the value, or none.
int rowOf(const std::vector<int>& data, qint64 value)
{
    // Returns -1 when the value is absent, e.g. a goal of 13 hours or of 7 minutes, which the
    // tables do not hold.
    const auto found = std::find(data.begin(), data.end(), value);
    return found == data.end() ? -1 : int(found - data.begin());
}

} // namespace

PracticeGoalPickerViewController::PracticeGoalPickerViewController(QWidget* parent)
    : PracticeGoalPickerViewController(PracticeTrackerService::shared(), parent)
{
}

PracticeGoalPickerViewController::PracticeGoalPickerViewController(PracticeTrackerService& service, QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::PracticeGoalPickerViewController)
    , service_(service)
{
    ui_->setupUi(this);
    pickerView = ui_->pickerView;
    closeButton = ui_->closeButton;
    titleLabel = ui_->titleLabel;
    pickerView->setDataSource(this);
    pickerView->setDelegate(this);
    connect(closeButton, &QToolButton::clicked, this, &PracticeGoalPickerViewController::closeAction);
}

PracticeGoalPickerViewController::~PracticeGoalPickerViewController()
{
    // The picker asks this screen for rows; it goes first.
    delete pickerView.data();
    delete ui_;
}

void PracticeGoalPickerViewController::viewDidLoad()
{
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    ThemeBinding::textColor(closeButton, QStringLiteral("Global.tintColor"));
    ThemeBinding::textColor(titleLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(pickerView, QStringLiteral("Global.textColor"));
    // Twelve rows each: hours 0 to 11 and minutes 0 to 55 in steps of 5; the tables are filled
    // before reloadAllComponents asks for rows.
    for (int hour = 0; hour <= 11; ++hour)
        hourData.push_back(hour);
    for (int minute = 0; minute <= 55; minute += 5)
        minuteData.push_back(minute);
    pickerView->reloadAllComponents();
}

void PracticeGoalPickerViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The goal is in seconds: 5400 gives 1 hour and 30 minutes, so hour row 1 and minute row 6; a
    // value not in a table leaves that column's selection unchanged.
    const qint64 goal = service_.goal();
    const int hourRow = rowOf(hourData, goal / 3600);
    const int minuteRow = rowOf(minuteData, (goal % 3600) / 60);
    if (hourRow >= 0)
        pickerView->selectRow(hourRow, hoursColumn, false);
    if (minuteRow >= 0)
        pickerView->selectRow(minuteRow, minutesColumn, false);
}

void PracticeGoalPickerViewController::closeAction() { dismiss(true); }

int PracticeGoalPickerViewController::numberOfComponentsInPickerView(PickerView*) { return 4; }

int PracticeGoalPickerViewController::pickerViewNumberOfRowsInComponent(PickerView*, int component)
{
    switch (component) {
    case hoursColumn:
        return int(hourData.size());
    case hoursUnitColumn:
    case minutesUnitColumn:
        return 1;
    case minutesColumn:
        return int(minuteData.size());
    default:
        return 0;
    }
}

QWidget* PracticeGoalPickerViewController::pickerViewViewForRow(
    PickerView*, int row, int component, QWidget* reusingView)
{
    // A reused label keeps its alignment and theme binding; only its text and font size change.
    auto* label = qobject_cast<QLabel*>(reusingView);
    if (!label) {
        label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        ThemeBinding::textColor(label, QStringLiteral("Global.textColor"));
    }
    QFont font = label->font();
    switch (component) {
    case hoursColumn:
        label->setText(QString::number(hourData.at(size_t(row))));
        font.setPointSize(valueFontPointSize);
        break;
    case hoursUnitColumn:
        label->setText(QStringLiteral("hour(s)"));
        font.setPointSize(unitFontPointSize);
        break;
    case minutesColumn:
        label->setText(QString::number(minuteData.at(size_t(row))));
        font.setPointSize(valueFontPointSize);
        break;
    default:
        label->setText(QStringLiteral("minutes"));
        font.setPointSize(unitFontPointSize);
        break;
    }
    label->setFont(font);
    return label;
}

void PracticeGoalPickerViewController::pickerViewDidSelectRow(PickerView*, int, int)
{
    const int minuteRow = pickerView->selectedRowInComponent(minutesColumn);
    const int hourRow = pickerView->selectedRowInComponent(hoursColumn);
    // Nothing is reported until both columns have a selection.
    if (minuteRow < 0 || hourRow < 0)
        return;
    // Both columns are read whichever one changed, and the callback gets total minutes, not
    // seconds: hour row 1 and minute row 6 give 90.
    const int minutes = hourData.at(size_t(hourRow)) * 60 + minuteData.at(size_t(minuteRow));
    if (didSelectGoalCallback)
        didSelectGoalCallback(minutes);
}
