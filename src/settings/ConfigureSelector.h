#pragma once

#include "platform/gui/SelectorViewController.h"
#include "platform/gui/ThemeBinding.h"
#include "ui/SettingsBaseViewController.h"

#include <QPointer>

// The set-up the settings forms give every option list they open, before it shows: any
// tap on an option chooses it and closes the list (no deselection), the list is themed like
// the forms, and its option rows are 56 points high and styled like the opening form's
// cells while that form exists. Grouping rules go on the row before this is called: the
// list is loaded here, which builds its sections.
template <typename T> void configureSelector(FormViewController* opener, SelectorViewController<T>* selector)
{
    selector->enableDeselection = false;
    selector->dismissOnSelection = true;
    selector->dismissOnChange = true;

    // The option rows take their hooks when they are made, so the hooks come before the load.
    QPointer<FormViewController> openingForm(opener);
    selector->selectableRowCellSetup
        = [](CheckCell* cell, ListCheckRow<T>*) { cell->setRowHeight(SettingsBaseViewController::rowHeight); };
    selector->selectableRowCellUpdate = [openingForm](CheckCell* cell, ListCheckRow<T>*) {
        if (openingForm)
            SettingsBaseViewController::styleCell(cell);
    };

    selector->loadViewIfNeeded();

    const QString cellBackground = QStringLiteral("TableView.cellBackgroundColor");
    ThemeBinding::backgroundColor(selector, cellBackground);
    ThemeBinding::tintColor(selector, QStringLiteral("TableView.backgroundColor"));
    ThemeBinding::backgroundColor(selector->tableView(), cellBackground);
    ThemeBinding::backgroundColor(selector->tableView()->viewport(), cellBackground);
    selector->tableView()->setSeparatorStyle(TableView::SeparatorStyle::none);
}
