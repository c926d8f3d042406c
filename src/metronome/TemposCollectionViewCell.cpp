/*
 * Loads the chip's form, exposes its label as tempoLabel, and frees the form in the destructor.
 */
#include "metronome/TemposCollectionViewCell.h"

#include "ui_TemposCollectionViewCell.h"

TemposCollectionViewCell::TemposCollectionViewCell(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::TemposCollectionViewCell)
{
    ui_->setupUi(this);
    tempoLabel = ui_->tempoLabel;
}

TemposCollectionViewCell::~TemposCollectionViewCell() { delete ui_; }
