#include "settings/SocialProvidersPickerRow.h"

#include "platform/gui/FormViewController.h"

#include <QTimer>

_SocialProvidersPickerRow::_SocialProvidersPickerRow(const QString& tag)
    : FormValueRow(tag)
{
}

FormCell* _SocialProvidersPickerRow::makeCell()
{
    auto* cell = new SocialProvidersPickerCell;
    cell->iconTapped = [this](const SocialProvider& icon) {
        setValue(icon);
        didSelect();
    };
    QObject::connect(cell, &SocialProvidersPickerCell::contentHeightChanged, this, [this](qreal) {
        updateCell();
        // The table lays the row out again on the next turn: the change may come while it
        // is placing this very cell.
        QTimer::singleShot(0, this, [this] { heightChanged(); });
    });
    return cell;
}

void _SocialProvidersPickerRow::updateCellContent(FormCell* cell)
{
    cell->setRowHeight(static_cast<SocialProvidersPickerCell*>(cell)->contentHeight());
}

void _SocialProvidersPickerRow::runCellUpdate(FormCell*) { }

SocialProvidersPickerRow::SocialProvidersPickerRow(const QString& tag, const RowCallback& initializer)
    : _SocialProvidersPickerRow(tag)
{
    initialize(initializer);
}
