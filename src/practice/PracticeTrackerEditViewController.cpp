/*
 * Builds the one-label screen from its form and exposes the label as dayLabel; the form object is
 * deleted with the screen.
 */
#include "practice/PracticeTrackerEditViewController.h"

#include "ui_PracticeTrackerEditViewController.h"

PracticeTrackerEditViewController::PracticeTrackerEditViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::PracticeTrackerEditViewController)
{
    ui_->setupUi(this);
    dayLabel = ui_->dayLabel;
}

PracticeTrackerEditViewController::~PracticeTrackerEditViewController() { delete ui_; }
