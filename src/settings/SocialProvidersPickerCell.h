#pragma once

#include "platform/gui/FormCell.h"
#include "settings/SocialProvider.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegateFlowLayout.h"

#include <QList>
#include <functional>
#include <optional>

class CollectionView;

// The cell of the icon picker row: a grid of icon tiles in titled groups, with a note under
// a group that has one. The grid never scrolls: the row is as tall as the grid's content,
// so every group shows and the form scrolls instead. A tile shows the lock mark while its
// icon is locked, and is selected exactly when its icon is the application's current
// alternate icon (none while the primary icon is in use). A click on a tile is handed to
// iconTapped with the icon; the grid then reloads.
class SocialProvidersPickerCell : public FormCell,
                                  public CollectionViewDataSource,
                                  public CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    static constexpr const char* headerKind = "header";
    static constexpr const char* footerKind = "footer";
    static constexpr qreal headerHeight = 20;
    static constexpr qreal footerHeight = 48;

    explicit SocialProvidersPickerCell(QWidget* parent = nullptr);

    CollectionView* const collectionView;

    const QList<SocialProviders>& socialProviders() const { return socialProviders_; }
    // Reloads the grid and lays it out at once, so the content height is current.
    void setSocialProviders(const QList<SocialProviders>& groups);

    // The height of the grid's laid-out content.
    qreal contentHeight() const;

    // The cell's own update: reloads the grid, so the selection follows the current icon.
    void refresh();

    // Where the first group of that name is: its position as the item, section 0.
    std::optional<IndexPath> indexPath(const QString& groupName) const;

    // Set by the row: a tile was clicked.
    std::function<void(const SocialProvider& icon)> iconTapped;

    // CollectionViewDataSource
    int numberOfSections(CollectionView* view) override;
    int numberOfItemsInSection(CollectionView* view, int section) override;
    QWidget* cellForItem(CollectionView* view, const IndexPath& indexPath) override;
    QWidget* viewForSupplementaryElement(
        CollectionView* view, const QString& kind, const IndexPath& indexPath) override;

    // CollectionViewDelegateFlowLayout
    std::optional<QSizeF> referenceSizeForHeaderInSection(
        CollectionView* view, CollectionViewFlowLayout* layout, int section) override;
    std::optional<QSizeF> referenceSizeForFooterInSection(
        CollectionView* view, CollectionViewFlowLayout* layout, int section) override;

signals:
    // The grid's content height changed (a new width, new groups).
    void contentHeightChanged(qreal height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void didSelectItem(const IndexPath& indexPath);
    void layoutGrid();

    QList<SocialProviders> socialProviders_;
    qreal reportedHeight_ = -1;
};
