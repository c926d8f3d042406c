#pragma once

#include "platform/gui/FormViewController.h"

class FormCell;
class QLineEdit;

// The section header of the settings screens, for section index section with title title:
// a titled section shows its bold title (titlePointSize), below a 2-point themed rule
// unless it is the first section; an untitled section shows only the rule, and none at all
// when it is the first. Null when there is nothing to show.
QWidget* makeSettingsHeaderView(const QString& title, int section, int titlePointSize);

// The footer rule of the settings screens: the library's footer height when the section has
// a footer title, otherwise no footer space.
qreal settingsFooterHeight(FormViewController& screen, TableView* tableView, int section);

// The themed base of every settings form. Loading it themes the screen and its table and
// installs the row defaults every settings form relies on: 56-point rows with themed
// labels, bordered text fields, tinted controls, disclosure indicators on button rows.
// The defaults are process-wide and installed again, identical, by every screen built on
// this one; they do not depend on the screen that installed them. A subclass calls this
// class's viewDidLoad first, then builds its form.
class SettingsBaseViewController : public FormViewController {
    Q_OBJECT
public:
    explicit SettingsBaseViewController(QWidget* parent = nullptr);

    // The title size of section headers.
    static constexpr int headerTitlePointSize = 22;
    static constexpr qreal rowHeight = 56;

    void setupTheme();
    static void setupRowDefaults();
    // Applied to a cell on every update: themed background, selection, labels and tints.
    static void styleCell(FormCell* cell);
    // A text field with a light grey border and placeholder, 8 points of padding.
    static void styleTextField(QLineEdit* field);
    // The header of a shown section (see makeSettingsHeaderView).
    QWidget* headerView(int section) const;

    QWidget* viewForHeader(TableView* tableView, int section) override;
    qreal heightForFooter(TableView* tableView, int section) override;

protected:
    void viewDidLoad() override;
};
