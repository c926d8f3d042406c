#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace Ui {
class TemposCollectionViewCell;
}

// One chip of the standard tempo strip: a tempo as centred text.
class TemposCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "TemposCollectionViewCell";

    explicit TemposCollectionViewCell(QWidget* parent = nullptr);
    ~TemposCollectionViewCell() override;

    QPointer<QLabel> tempoLabel;

private:
    Ui::TemposCollectionViewCell* ui_;
};
