#pragma once

#include "ui/HexagonButton.h"

class FittingLabel;
namespace Ui {
class HexLabelButton;
}

// A hexagonal key with a note name over its enharmonic spelling. Its two labels come
// from the interface file HexLabelButton.ui; they shrink their font to fit the key.
class HexLabelButton : public HexagonButton {
    Q_OBJECT
public:
    explicit HexLabelButton(QWidget* parent = nullptr);
    ~HexLabelButton() override;

    // Outlets of the interface file.
    FittingLabel* noteLabel = nullptr;
    FittingLabel* noteEquivalentLabel = nullptr;

private:
    Ui::HexLabelButton* ui_;
};
