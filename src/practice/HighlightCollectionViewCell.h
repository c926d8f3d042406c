#pragma once

#include "platform/DisposeBag.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class HighlightCollectionViewCell;
}

// A statistic tile of the practice screen: an icon, a two-line title and a value. The
// screen fills in the texts and puts the value's binding in disposeBag.
class HighlightCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "HighlightCollectionViewCell";

    explicit HighlightCollectionViewCell(QWidget* parent = nullptr);
    ~HighlightCollectionViewCell() override;

    QPointer<QLabel> titleLabel;
    QPointer<QLabel> valueLabel;
    QPointer<QWidget> contentHolderView;
    QPointer<QLabel> imageView;
    // Replaced at every reuse, which ends the bindings of the tile's previous use.
    std::unique_ptr<DisposeBag> disposeBag = std::make_unique<DisposeBag>();

    void prepareForReuse();

private:
    void awakeFromNib();

    Ui::HighlightCollectionViewCell* ui_;
};
