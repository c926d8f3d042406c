/*
 * Sets up the merchandise strip from its interface file and serves as the strip's data source: one
 * section, with one tile per product. The layout, the transparent background and the theme colours
 * are applied once, in the constructor. A tile click checks the product's unlock state only to
 * choose which analytics event to log.
 */
#include "settings/SettingsSwagCell.h"

#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/gui/ThemeBinding.h"
#include "settings/ProductUnlock.h"
#include "settings/SettingsSwagCollectionViewCell.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui_SettingsSwagCell.h"

SettingsSwagCell::SettingsSwagCell(QWidget* parent)
    : FormContentCell(parent)
    , ui_(new Ui::SettingsSwagCell)
{
    ui_->setupUi(contentView());
    setRowHeight(contentView()->height());
    collectionView = ui_->collectionView;
    headerLabel = ui_->headerLabel;
    subtitleLabel = ui_->subtitleLabel;
    // Null when the interface file's layout is not a flow layout; the tile settings below are then
    // skipped.
    collectionViewFlowLayout = dynamic_cast<CollectionViewFlowLayout*>(collectionView->collectionViewLayout());

    setSelectionStyle(SelectionStyle::none);
    setFocusPolicy(Qt::NoFocus);
    if (collectionViewFlowLayout) {
        collectionViewFlowLayout->setSectionInset(QMarginsF(8, 0, 8, 0));
        // Tiles are 124 wide and 164 tall, inset 8 on each side.
        collectionViewFlowLayout->setItemSize(QSizeF(124, 164));
        collectionViewFlowLayout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::horizontal);
    }
    collectionView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView->setFocusPolicy(Qt::NoFocus);
    // Both the viewport fill and the style sheet are cleared so the cell's own background shows
    // through.
    collectionView->viewport()->setAutoFillBackground(false);
    collectionView->setStyleSheet(QStringLiteral("background: transparent;"));
    ThemeBinding::textColor(headerLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(subtitleLabel, QStringLiteral("Global.textColor"));
    // The interface file cannot name the cell as the strip's source.
    collectionView->setDataSource(this);
    connect(collectionView, &CollectionView::itemSelected, this, &SettingsSwagCell::didSelectItem);
}

// ui_ is a raw pointer owned by the cell and freed here.
SettingsSwagCell::~SettingsSwagCell() { delete ui_; }

int SettingsSwagCell::numberOfSections(CollectionView*) { return 1; }

int SettingsSwagCell::numberOfItemsInSection(CollectionView*, int) { return int(products.size()); }

QWidget* SettingsSwagCell::cellForItem(CollectionView*, const IndexPath& indexPath)
{
    // An out-of-range index gets a blank widget instead of a product tile.
    if (indexPath.item < 0 || indexPath.item >= products.size())
        return new QWidget;
    auto* tile = new SettingsSwagCollectionViewCell;
    tile->setProduct(products.at(indexPath.item));
    return tile;
}

void SettingsSwagCell::didSelectItem(const IndexPath& indexPath)
{
    if (indexPath.item < 0 || indexPath.item >= products.size())
        return;
    // For example, a locked product logs "Swag Locked" from Settings and an unlocked one logs
    // "Swag".
    const bool unlocked = isProductUnlocked(products.at(indexPath.item).product_tag);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(
        unlocked ? QStringLiteral("Swag") : QStringLiteral("Swag Locked"), QStringLiteral("Settings")));
}

SettingsSwagRow::SettingsSwagRow(const QString& tag, const RowCallback& initializer)
    : CustomValueRow(tag)
{
    initialize(initializer);
}
