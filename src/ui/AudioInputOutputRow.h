#pragma once

#include "platform/gui/CustomRow.h"

#include <QMenu>
#include <QPointer>
#include <functional>

class QPushButton;

// The cell of an audio route row: the title and the device's name, under a transparent
// button over the whole cell (inputSelect) that opens the row's device menu. The button is
// hidden while the row is disabled or its menu is locked, so the row then does nothing.
class AudioInputOutputCell : public FormCell {
    Q_OBJECT
public:
    explicit AudioInputOutputCell(QWidget* parent = nullptr);

    QPushButton* inputSelect() const { return inputSelect_; }
    // Shows the route control exactly when the row can be used.
    void setControlAvailable(bool available);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* inputSelect_;
};

// A row showing an audio route: its value is the name of the device in use. A click opens
// a menu of the devices on offer with the current one checked, filled by the row's filler
// each time it opens. The menu belongs to the form's screen, not to the cell, so a rebuild
// of the form while it is open leaves it open.
class AudioInputOutputRow : public CustomValueRow<AudioInputOutputRow, AudioInputOutputCell, QString> {
public:
    using MenuFiller = std::function<void(QMenu* menu)>;

    explicit AudioInputOutputRow(const QString& tag = {}, const RowCallback& initializer = {});

    void setMenuFiller(MenuFiller filler) { filler_ = std::move(filler); }
    // While locked the menu does not open and the control is hidden (a recording runs).
    void setMenuLocked(std::function<bool()> locked) { locked_ = std::move(locked); }
    bool isMenuLocked() const { return locked_ && locked_(); }
    // Makes, fills and shows the menu under the row; null when the row is disabled or
    // locked. The menu deletes itself when it closes.
    QMenu* openMenu();
    // The menu this row opened, while it is open.
    QMenu* shownMenu() const { return menu_; }

    void didSelect() override;

protected:
    FormCell* makeCell() override;
    void updateCellContent(FormCell* cell) override;

private:
    MenuFiller filler_;
    std::function<bool()> locked_;
    QPointer<QMenu> menu_;
};
