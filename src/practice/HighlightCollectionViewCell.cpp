/*
 * Sets up a highlight tile from its designer form, copies its widgets into the public pointers and
 * binds their colours to the theme.
 */
#include "practice/HighlightCollectionViewCell.h"

#include "platform/gui/ThemeBinding.h"
#include "ui_HighlightCollectionViewCell.h"

HighlightCollectionViewCell::HighlightCollectionViewCell(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::HighlightCollectionViewCell)
{
    ui_->setupUi(this);
    titleLabel = ui_->titleLabel;
    valueLabel = ui_->valueLabel;
    contentHolderView = ui_->contentHolderView;
    imageView = ui_->imageView;
    awakeFromNib();
}

HighlightCollectionViewCell::~HighlightCollectionViewCell()
{
    // The bindings go before the labels they write to.
    disposeBag.reset();
    delete ui_;
}

void HighlightCollectionViewCell::awakeFromNib()
{
    ThemeBinding::backgroundColor(contentHolderView, QStringLiteral("Global.backgroundColor"));
    ThemeBinding::textColor(titleLabel, QStringLiteral("Global.secondaryTextColor"));
    ThemeBinding::textColor(valueLabel, QStringLiteral("Global.textColor"));
}

// The old bag is destroyed as it is replaced, disposing of the bindings it held.
void HighlightCollectionViewCell::prepareForReuse() { disposeBag = std::make_unique<DisposeBag>(); }
