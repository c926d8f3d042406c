/*
 * Shows the icon groups as a grid inside one form cell. The cell is both the collection view's
 * data source and its flow layout's delegate. Tiles, headers and footers are made anew on each
 * request from socialProviders_. A tapped icon goes to iconTapped, and the grid is then redrawn so
 * the border follows the current alternate icon name. After new data, a tap or a resize,
 * layoutGrid sizes the collection view to its content and emits contentHeightChanged when that
 * height has changed.
 */
#include "settings/SocialProvidersPickerCell.h"

#include "platform/gui/AlternateIcons.h"
#include "platform/gui/ThemeBinding.h"
#include "settings/SectionHeader.h"
#include "settings/SocialProviderIconCell.h"
#include "ui/AlignedCollectionViewFlowLayout.h"
#include "ui/CollectionView.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <cmath>

namespace {

// Example: in a 320-wide grid, 288 points are left inside the insets, so 3 tiles fit per line (4
// would need 4×64 + 3×16 = 304).
std::unique_ptr<AlignedCollectionViewFlowLayout> gridLayout()
{
    auto layout
        = std::make_unique<AlignedCollectionViewFlowLayout>(AlignedCollectionViewFlowLayout::HorizontalAlignment::left,
            AlignedCollectionViewFlowLayout::VerticalAlignment::top);
    layout->setSectionInset(QMarginsF(16, 16, 16, 24));
    layout->setItemSize(QSizeF(64, 64));
    layout->setEstimatedItemSize(QSizeF(64, 64));
    layout->setMinimumInteritemSpacing(16);
    layout->setMinimumLineSpacing(16);
    layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::vertical);
    return layout;
}

// A note counts only when it is present and not empty; the footer size goes by this test.
bool hasNote(const SocialProviders& group) { return group.sectionInfo && !group.sectionInfo->isEmpty(); }

} // namespace

SocialProvidersPickerCell::SocialProvidersPickerCell(QWidget* parent)
    : FormCell(parent)
    , collectionView(new CollectionView(gridLayout(), this))
{
    // The cast holds because the constructor gives the view the flow layout built by gridLayout.
    auto* layout = static_cast<CollectionViewFlowLayout*>(collectionView->collectionViewLayout());
    layout->setDelegate(this);
    collectionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView->setFocusPolicy(Qt::NoFocus);
    collectionView->setDataSource(this);
    connect(collectionView, &CollectionView::itemSelected, this, &SocialProvidersPickerCell::didSelectItem);

    // No highlight, no margins, nothing painted behind the grid.
    setSelectionStyle(SelectionStyle::none);
    setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(false);
    collectionView->setAutoFillBackground(false);
    collectionView->viewport()->setAutoFillBackground(false);
    collectionView->setStyleSheet(QStringLiteral("background: transparent;"));
    // Provisional; layoutGrid sets the real geometry after data or size changes.
    collectionView->setGeometry(rect());
    collectionView->show();
}

// The layout is invalidated so it measures again for the new groups, and layoutGrid then reports
// the new height.
void SocialProvidersPickerCell::setSocialProviders(const QList<SocialProviders>& groups)
{
    socialProviders_ = groups;
    collectionView->reloadData();
    collectionView->collectionViewLayout()->invalidateLayout();
    layoutGrid();
}

// The layout's full content height, insets and header and footer heights included.
qreal SocialProvidersPickerCell::contentHeight() const
{
    return collectionView->collectionViewLayout()->collectionViewContentSize().height();
}

// Rebuilds the tiles and sizes the grid again without replacing the groups.
void SocialProvidersPickerCell::refresh()
{
    layoutContent();
    collectionView->reloadData();
    layoutGrid();
}

// Returns section 0 with the group's position as the item; with duplicate names the first one
// wins, and an unknown name gives nullopt.
std::optional<IndexPath> SocialProvidersPickerCell::indexPath(const QString& groupName) const
{
    for (qsizetype i = 0; i < socialProviders_.size(); ++i) {
        if (socialProviders_[i].name == groupName)
            return IndexPath { 0, int(i) };
    }
    return std::nullopt;
}

int SocialProvidersPickerCell::numberOfSections(CollectionView*) { return int(socialProviders_.size()); }

int SocialProvidersPickerCell::numberOfItemsInSection(CollectionView*, int section)
{
    // A section outside the groups has no items.
    return section >= 0 && section < socialProviders_.size() ? int(socialProviders_[section].icons.size()) : 0;
}

// Each call makes a new tile at the layout's item size; the tile is locked while the icon is not
// unlocked, and selected when its name equals the alternate icon name.
QWidget* SocialProvidersPickerCell::cellForItem(CollectionView* view, const IndexPath& indexPath)
{
    const QSizeF size = static_cast<CollectionViewFlowLayout*>(view->collectionViewLayout())->itemSize();
    auto* tile = new SocialProviderIconCell(QRect(QPoint(0, 0), size.toSize()));
    const SocialProvider& icon = socialProviders_.at(indexPath.section).icons.at(indexPath.item);
    tile->imageView->setPixmap(icon.icon());
    tile->setAutoFillBackground(false);
    tile->imageLockView->setHidden(icon.isUnlocked());
    tile->setSelected(AlternateIcons::shared().alternateIconName() == icon.name());
    return tile;
}

// Headers carry the group name and footers its note in a 13-pixel normal weight in the theme's
// secondary text colour; any other kind gets a blank widget.
QWidget* SocialProvidersPickerCell::viewForSupplementaryElement(
    CollectionView*, const QString& kind, const IndexPath& indexPath)
{
    const SocialProviders& group = socialProviders_.at(indexPath.section);
    if (kind == CollectionViewLayoutAttributes::elementKindSectionHeader) {
        auto* header = new SectionHeader;
        header->setObjectName(QLatin1String(headerKind));
        header->label->setText(group.name);
        header->layoutLabel();
        return header;
    }
    if (kind == CollectionViewLayoutAttributes::elementKindSectionFooter) {
        auto* footer = new SectionHeader;
        footer->setObjectName(QLatin1String(footerKind));
        footer->label->setText(group.sectionInfo.value_or(QString()));
        QFont font = footer->label->font();
        font.setPixelSize(13);
        font.setWeight(QFont::Normal);
        footer->label->setFont(font);
        ThemeBinding::textColor(footer->label, QStringLiteral("Global.secondaryTextColor"));
        footer->layoutLabel();
        return footer;
    }
    return new QWidget;
}

std::optional<QSizeF> SocialProvidersPickerCell::referenceSizeForHeaderInSection(
    CollectionView* view, CollectionViewFlowLayout*, int section)
{
    // An untitled group gets a default QSizeF instead of a full-width header headerHeight tall.
    const bool titled = section >= 0 && section < socialProviders_.size() && !socialProviders_[section].name.isEmpty();
    return titled ? QSizeF(view->bounds().width(), headerHeight) : QSizeF();
}

std::optional<QSizeF> SocialProvidersPickerCell::referenceSizeForFooterInSection(
    CollectionView* view, CollectionViewFlowLayout*, int section)
{
    // A group without a note gets a default QSizeF instead of a full-width footer.
    const bool noted = section >= 0 && section < socialProviders_.size() && hasNote(socialProviders_[section]);
    return noted ? QSizeF(view->bounds().width(), footerHeight) : QSizeF();
}

void SocialProvidersPickerCell::didSelectItem(const IndexPath& indexPath)
{
    // Guards against a tap that arrives after the groups have shrunk.
    if (indexPath.section >= socialProviders_.size()
        || indexPath.item >= socialProviders_[indexPath.section].icons.size())
        return;
    // The icon is copied before the handler runs, since the handler may replace the groups.
    const SocialProvider icon = socialProviders_[indexPath.section].icons[indexPath.item];
    const QPointer<SocialProvidersPickerCell> self(this);
    if (iconTapped)
        iconTapped(icon);
    // The handler may have rebuilt the form, and this cell with it.
    if (!self)
        return;
    // The tiles are rebuilt so the selection border moves to the newly chosen icon.
    collectionView->reloadData();
    layoutGrid();
}

void SocialProvidersPickerCell::resizeEvent(QResizeEvent* event)
{
    FormCell::resizeEvent(event);
    // A new width can change how many tiles fit on a line, and so the content height.
    layoutGrid();
}

void SocialProvidersPickerCell::layoutGrid()
{
    // The grid keeps at least its content's height, so every tile is placed even before
    // the table has given the row its new height.
    collectionView->setGeometry(0, 0, width(), std::max(height(), 1));
    collectionView->layoutIfNeeded();
    const qreal height = contentHeight();
    if (height > collectionView->height()) {
        // Rounded up so a fractional height, for example 184.5, becomes 185 and the last line is
        // not clipped.
        collectionView->resize(width(), int(std::ceil(height)));
        collectionView->layoutIfNeeded();
    }
    // Only a change is reported, so a resize that follows the signal runs layoutGrid again without
    // emitting it once more.
    if (height != reportedHeight_) {
        reportedHeight_ = height;
        emit contentHeightChanged(height);
    }
}
