#pragma once

#include "platform/gui/ViewController.h"

#include <QLabel>
#include <QPointer>

namespace Ui {
class PracticeTrackerEditViewController;
}

// A screen with one label, kept for an editor of practice days that nothing opens yet.
class PracticeTrackerEditViewController : public ViewController {
    Q_OBJECT
public:
    explicit PracticeTrackerEditViewController(QWidget* parent = nullptr);
    ~PracticeTrackerEditViewController() override;

    QPointer<QLabel> dayLabel;

private:
    Ui::PracticeTrackerEditViewController* ui_;
};
