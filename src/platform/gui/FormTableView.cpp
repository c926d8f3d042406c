#include "platform/gui/FormTableView.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QLineEdit>

FormTableView::FormTableView(QWidget* parent)
    : TableView(parent)
{
}

bool FormTableView::touchesShouldCancelInContentView(QWidget* view) const
{
    // The check box is the switch of the desktop (SwitchRow paints one as a switch).
    const bool keeps = qobject_cast<const QAbstractSlider*>(view) || qobject_cast<const QCheckBox*>(view)
        || qobject_cast<const QLineEdit*>(view);
    return !keeps;
}
