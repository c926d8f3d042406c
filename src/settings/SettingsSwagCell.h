#pragma once

#include "platform/gui/CustomRow.h"
#include "settings/MonetizrProduct.h"
#include "ui/CollectionViewDataSource.h"
#include "ui_SettingsSwagCell.h"

#include <QLabel>
#include <QList>
#include <QPointer>

class CollectionView;
class CollectionViewFlowLayout;

// The merchandise strip: a heading, a sub-heading and a horizontally scrolling row of
// product tiles, one per entry of products, in order. A click on a tile only logs it. The
// cell never takes the keyboard focus.
class SettingsSwagCell : public FormUiCell<Ui::SettingsSwagCell>, public CollectionViewDataSource {
    Q_OBJECT
public:
    explicit SettingsSwagCell(QWidget* parent = nullptr);

    QPointer<CollectionView> collectionView;
    QPointer<QLabel> headerLabel;
    QPointer<QLabel> subtitleLabel;
    CollectionViewFlowLayout* collectionViewFlowLayout = nullptr;
    // What the strip shows when the collection view next asks.
    QList<MonetizrProduct> products;

    bool becomeFirstResponder() { return false; }

    // CollectionViewDataSource
    int numberOfSections(CollectionView* view) override;
    int numberOfItemsInSection(CollectionView* view, int section) override;
    QWidget* cellForItem(CollectionView* view, const IndexPath& indexPath) override;
    void didSelectItem(const IndexPath& indexPath);
};

// The row of the merchandise strip; its text value is not used. No form places it yet.
class SettingsSwagRow : public CustomValueRow<SettingsSwagRow, SettingsSwagCell, QString> {
public:
    explicit SettingsSwagRow(const QString& tag = {}, const RowCallback& initializer = {});
};
