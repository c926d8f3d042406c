#pragma once

#include "platform/gui/PickerView.h"
#include "platform/gui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <vector>

class PracticeTrackerService;

namespace Ui {
class PracticeGoalPickerViewController;
}

// The small card in which the daily practice goal is chosen as hours and minutes. It
// opens on the practice service's goal each time it appears and reports every choice the
// musician settles on, in minutes, through didSelectGoalCallback; the close button only
// dismisses it. The practice screen presents it and sets the callback.
class PracticeGoalPickerViewController : public ViewController, public PickerViewDataSource, public PickerViewDelegate {
    Q_OBJECT
public:
    static constexpr int valueFontPointSize = 22;
    static constexpr int unitFontPointSize = 14;

    // Reads the process's practice service.
    explicit PracticeGoalPickerViewController(QWidget* parent = nullptr);
    PracticeGoalPickerViewController(PracticeTrackerService& service, QWidget* parent = nullptr);
    ~PracticeGoalPickerViewController() override;

    QPointer<PickerView> pickerView;
    QPointer<QToolButton> closeButton;
    QPointer<QLabel> titleLabel;

    // Hours 0 to 11 and minutes 0 to 55 in steps of 5, filled when the view has loaded.
    std::vector<int> hourData;
    std::vector<int> minuteData;
    // Called with hours × 60 + minutes whenever the musician settles on a row.
    std::function<void(int minutes)> didSelectGoalCallback;

    // Dismisses the card, animated; reports nothing.
    void closeAction();

    int numberOfComponentsInPickerView(PickerView* pickerView) override;
    int pickerViewNumberOfRowsInComponent(PickerView* pickerView, int component) override;
    QWidget* pickerViewViewForRow(PickerView* pickerView, int row, int component, QWidget* reusingView) override;
    void pickerViewDidSelectRow(PickerView* pickerView, int row, int component) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    Ui::PracticeGoalPickerViewController* ui_;
    PracticeTrackerService& service_;
};
