#pragma once

#include "platform/gui/CustomRow.h"
#include "platform/gui/FormRow.h"
#include "settings/MonetizrProduct.h"
#include "ui/CollectionViewDataSource.h"

#include <QLabel>
#include <QList>
#include <QPointer>

class CollectionView;

namespace Ui {
class SettingsSwagCell;
}
class CollectionViewFlowLayout;

// The merchandise strip: a heading, a sub-heading and a horizontally scrolling row of
// product tiles, one per entry of products, in order. A click on a tile only logs it. The
// cell never takes the keyboard focus.
class SettingsSwagCell : public FormContentCell, public CollectionViewDataSource {
    Q_OBJECT
public:
    explicit SettingsSwagCell(QWidget* parent = nullptr);
    ~SettingsSwagCell() override;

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

private:
    // The interface file's content, filling the cell.
    Ui::SettingsSwagCell* ui_;
};

// The row of the merchandise strip; its text value is not used. No form places it yet.
class SettingsSwagRow : public CustomValueRow<SettingsSwagRow, SettingsSwagCell, QString> {
public:
    explicit SettingsSwagRow(const QString& tag = {}, const RowCallback& initializer = {});
};
