#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace Ui {
class HighlightShareCollectionViewCell;
}

// The sixth tile of the practice screen's highlights: a share button that nothing wires
// up yet.
class HighlightShareCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "HighlightShareCollectionViewCell";

    explicit HighlightShareCollectionViewCell(QWidget* parent = nullptr);
    ~HighlightShareCollectionViewCell() override;

    QPointer<QPushButton> shareButton;

private:
    Ui::HighlightShareCollectionViewCell* ui_;
};
