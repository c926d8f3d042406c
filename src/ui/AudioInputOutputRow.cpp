/*
 * Builds an audio route row's cell, whose transparent button is kept on top and sized to the whole
 * cell, and wires the row to open a device menu from that button or from selection. The cell shows
 * the title and the value, and its button shows only while the row is enabled and unlocked. Each
 * opening closes the row's previous menu, fills a new one through the filler and pops it up under
 * the cell.
 */
#include "ui/AudioInputOutputRow.h"

#include "platform/gui/FormViewController.h"

#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

AudioInputOutputCell::AudioInputOutputCell(QWidget* parent)
    : FormCell(parent)
    , inputSelect_(new QPushButton(this))
{
    inputSelect_->setObjectName(QStringLiteral("inputSelect"));
    inputSelect_->setFlat(true);
    inputSelect_->setCursor(Qt::PointingHandCursor);
    // Nearly invisible: the cell's own labels show through, the button takes the clicks.
    inputSelect_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"
                                               " QPushButton:pressed { background: rgba(255, 255, 255, 40); }"));
    inputSelect_->setGeometry(rect());
    inputSelect_->raise();
}

void AudioInputOutputCell::setControlAvailable(bool available)
{
    inputSelect_->setVisible(available);
    // Re-fitted and raised on showing, since the cell's size or stacking may have changed while
    // the button was hidden.
    if (available) {
        inputSelect_->setGeometry(rect());
        inputSelect_->raise();
    }
}

void AudioInputOutputCell::resizeEvent(QResizeEvent* event)
{
    FormCell::resizeEvent(event);
    inputSelect_->setGeometry(rect());
    inputSelect_->raise();
}

AudioInputOutputRow::AudioInputOutputRow(const QString& tag, const RowCallback& initializer)
    : CustomValueRow(tag)
{
    initialize(initializer);
}

FormCell* AudioInputOutputRow::makeCell()
{
    auto* cell = new AudioInputOutputCell;
    // The row is the connection's context, so clicks stop reaching it once the row is destroyed.
    QObject::connect(cell->inputSelect(), &QPushButton::clicked, this, [this] { openMenu(); });
    return cell;
}

void AudioInputOutputRow::updateCellContent(FormCell* cell)
{
    CustomValueRow::updateCellContent(cell);
    // The cell shows the library's title and detail labels under its control.
    cell->textLabel()->setText(title());
    cell->detailTextLabel()->setText(value().value_or(QString()));
    cell->setAccessoryType(FormCell::AccessoryType::none);
    static_cast<AudioInputOutputCell*>(cell)->setControlAvailable(!isDisabled() && !isMenuLocked());
}

void AudioInputOutputRow::didSelect()
{
    if (isDisabled())
        return;
    // A disabled row does not even pass the selection on to the base row.
    CustomValueRow::didSelect();
    openMenu();
}

QMenu* AudioInputOutputRow::openMenu()
{
    if (isDisabled() || isMenuLocked())
        return nullptr;
    if (menu_)
        menu_->close();
    QWidget* owner = viewController();
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("audioRouteMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (filler_)
        filler_(menu);
    menu_ = menu;
    // Shown without a nested event loop: a rebuild of the form may delete this row while
    // the menu is open.
    FormCell* cell = this->cell();
    // Popped up at the cell's bottom-left corner, in screen coordinates.
    menu->popup(cell->mapToGlobal(QPoint(0, cell->height())));
    return menu;
}
