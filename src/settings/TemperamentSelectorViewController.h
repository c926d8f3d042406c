#pragma once

#include "model/Temperament.h"
#include "platform/gui/TableViewDataSource.h"
#include "settings/SettingsTunerAddTemperament.h"
#include "ui/BaseSelectorViewController.h"

#include <QMenu>
#include <QPointer>
#include <optional>

class QToolButton;

// The grouping of temperament options: a built-in one under the key of its group
// ("0 - Equal Temperament", matched in all four fields), any other (every custom one) under
// the empty key, which sorts first and is headed "Custom"; other headers are the text after
// the key's "- ".
QString temperamentSectionKey(const Temperament& option);
QString temperamentSectionHeader(const QString& key);

// The list the tuner form's "Alternate Temperament" row opens: the musician's own
// temperaments under "Custom", then the built-in ones in their groups, the check mark on
// the row's value. "Add" opens the editor for a new temperament; a custom row offers
// Delete, Edit and Share by a leftward drag or a right click. The list is rebuilt from the
// folder after a save in the editor and after a deletion.
class TemperamentSelectorViewController : public BaseSelectorViewController<Temperament>,
                                          public SettingsTunerAddTemperamentDelegate {
public:
    static inline const QString pageName = QStringLiteral("Alternate Temperament");
    static inline const QString customHeader = QStringLiteral("Custom");

    explicit TemperamentSelectorViewController(QWidget* parent = nullptr);

    void addAction();
    void reloadTemperaments() override;

    // Only the rows of the "Custom" section have actions.
    bool canEditRow(const TableIndexPath& indexPath) const;
    // Left to right: Share, Edit and, outermost, Delete.
    QList<TableViewRowAction> trailingSwipeActions(TableView* tableView, const TableIndexPath& indexPath) override;
    // The same actions as a menu, or null for a row without them (the caller owns it).
    QMenu* makeContextMenu(const TableIndexPath& indexPath);
    // The menu a right click opened, while it is open.
    QMenu* contextMenu() const { return contextMenu_; }

    QToolButton* addButton() const { return addButton_; }
    // The alert asking before a delete, while it is shown.
    ViewController* deleteAlert() const { return presentedViewController(); }

    // The address the share mail offers for downloading the application (a text setting;
    // the mail leaves the paragraph out while it is empty).
    static inline const QString downloadLinkKey = QStringLiteral("links.download");

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<Temperament> customTemperamentAt(const TableIndexPath& indexPath) const;
    void confirmDelete(const Temperament& temperament);
    void edit(const Temperament& temperament);
    void share(const Temperament& temperament);

    QToolButton* addButton_ = nullptr;
    QPointer<QMenu> contextMenu_;
};
