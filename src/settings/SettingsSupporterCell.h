#pragma once

#include "platform/gui/CustomRow.h"
#include "platform/gui/FormCell.h"
#include "settings/Supporter.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewDataSource.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <memory>
class CollectionViewFlowLayout;
namespace Ui {
class SettingsSupporterCell;
}

// The supporters row: a header, a horizontally scrolling strip of logo tiles and a button
// for becoming a supporter. A tile opens its supporter's website; the button prepares a mail
// to the supporter mailbox (hidden while that address is not set).
class SettingsSupporterCell : public FormContentCell, public CollectionViewDataSource {
    Q_OBJECT
public:
    explicit SettingsSupporterCell(QWidget* parent = nullptr);
    ~SettingsSupporterCell() override;

    QPointer<CollectionView> collectionView;
    QPointer<QLabel> headerLabel;
    QPointer<QLabel> statsLabel;
    QPointer<QPushButton> button;
    QPointer<QWidget> collectionViewHolder;
    CollectionViewFlowLayout* collectionViewFlowLayout() const;

    QList<Supporter> supporters;

    static constexpr qreal tileWidth = 128;
    static constexpr qreal tileHeight = 96;

    void setup();
    void cellUpdate();

    // A tap on tile i: opens the website when it is an http or https address, and logs the
    // visit in every case.
    void didSelectItem(int index);
    void supportAction();

    // The supporter-request mail: to the mailbox, the subject "Veltoro: Supporter", a body
    // ending with the version text. Invalid when the mailbox is empty.
    static QUrl supporterMailURL(const QString& mailbox, const QString& versionText);
    // "0.1.0 build 1".
    static QString versionText();

    // CollectionViewDataSource
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    QWidget* cellForItem(CollectionView* collectionView, const IndexPath& indexPath) override;

private:
    std::unique_ptr<Ui::SettingsSupporterCell> ui_;
};
