/*
 * Builds the share tile from its designer form and exposes the form's share button through
 * shareButton.
 */
#include "practice/HighlightShareCollectionViewCell.h"

#include "ui_HighlightShareCollectionViewCell.h"

HighlightShareCollectionViewCell::HighlightShareCollectionViewCell(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::HighlightShareCollectionViewCell)
{
    ui_->setupUi(this);
    shareButton = ui_->shareButton;
}

HighlightShareCollectionViewCell::~HighlightShareCollectionViewCell() { delete ui_; }
