/*
 * Builds a hexagonal key from its interface file, keeps the two note labels as public outlets and
 * lets both shrink their font by up to half to fit the key.
 */
#include "tuner/HexLabelButton.h"

#include "ui/FittingLabel.h"
#include "ui_HexLabelButton.h"

HexLabelButton::HexLabelButton(QWidget* parent)
    : HexagonButton(parent)
    , ui_(new Ui::HexLabelButton)
{
    // `setupUi` must run before the outlets are read, since it creates the labels.
    ui_->setupUi(this);
    noteLabel = ui_->noteLabel;
    noteEquivalentLabel = ui_->noteEquivalentLabel;
    Q_ASSERT(noteLabel && noteEquivalentLabel);

    setAutoFillBackground(false);
    for (FittingLabel* label : { noteLabel, noteEquivalentLabel }) {
        // The font never shrinks below half its size, so long names can still overflow a narrow
        // key.
        label->minimumScaleFactor = 0.5;
        label->adjustsFontSizeToFitWidth = true;
    }
}

// Only the setup object is deleted here; the labels it created are children of the button and go
// with it.
HexLabelButton::~HexLabelButton() { delete ui_; }
