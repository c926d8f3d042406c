/*
 * Hosts a free-form content widget that always fills its form cell and reports the height it
 * needs. Custom rows push only their enabled state and validation messages to the cell.
 */
#include "platform/gui/CustomRow.h"

#include <QLayout>
#include <QResizeEvent>

FormContentCell::FormContentCell(QWidget* parent)
    : FormCell(parent)
    , contentView_(new QWidget(this))
{
    contentView_->setObjectName(QStringLiteral("contentView"));
    contentView_->show();
}

qreal FormContentCell::fittingHeight(int width) const
{
    // The widget's own height-for-width wins over its layout's, and the size hint is used when
    // neither has one.
    if (contentView_->hasHeightForWidth())
        return contentView_->heightForWidth(width);
    if (QLayout* layout = contentView_->layout(); layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return contentView_->sizeHint().height();
}

void FormContentCell::resizeEvent(QResizeEvent* event)
{
    FormCell::resizeEvent(event);
    contentView_->setGeometry(rect());
}

namespace detail {
void updateCustomCellContent(FormRow& row, FormCell* cell)
{
    cell->setEnabled(!row.isDisabled());
    // Messages are joined one per line; a row with no errors gets an empty tooltip.
    cell->setToolTip(row.validationErrors().join(QLatin1Char('\n')));
}
} // namespace detail
