#pragma once

#include "platform/gui/FormViewController.h"
#include "platform/gui/ListCheckRow.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PushRow.h"

#include <QPointer>

// The option list a PushRow pushes: one ListCheckRow per option, in the
// sections of the row's grouping rules (one section headed with the row's title without
// them), the check mark on the option equal to
// the row's value. Choosing an option checks it alone (or, with deselection on,
// unchecks the checked one), sets the row's value when it differs and, with
// dismissOnSelection (or dismissOnChange and a change), dismisses the list:
// onDismiss when set, otherwise a pop.
template <typename T> class SelectorViewController : public FormViewController {
public:
    using OptionRow = ListCheckRow<T>;
    using OptionCallback = std::function<void(CheckCell*, OptionRow*)>;

    explicit SelectorViewController(QWidget* parent = nullptr)
        : FormViewController(parent)
    {
    }

    PushRow<T>* row() const { return static_cast<PushRow<T>*>(row_.data()); }
    void setRow(PushRow<T>* row) { row_ = row; }

    bool enableDeselection = true;
    bool dismissOnSelection = true;
    bool dismissOnChange = true;
    // Set-up and update hooks of the option cells.
    OptionCallback selectableRowCellSetup;
    OptionCallback selectableRowCellUpdate;
    std::function<void(SelectorViewController<T>*)> onDismiss;

    // The option rows, in list order.
    QList<OptionRow*> optionRows() const
    {
        QList<OptionRow*> rows;
        if (form()) {
            for (FormRow* row : form()->allRows()) {
                if (auto* option = dynamic_cast<OptionRow*>(row))
                    rows << option;
            }
        }
        return rows;
    }

    // Builds the list from the row (done on load).
    void setupForm()
    {
        auto* form = new Form;
        PushRow<T>* pushRow = row();
        if (pushRow) {
            for (const auto& [key, options] : pushRow->groupedOptions()) {
                // Without grouping, the one section is headed like the row.
                auto* section
                    = new FormSection(pushRow->isGrouped() ? pushRow->sectionHeaderTitle(key) : pushRow->title());
                for (const T& option : options)
                    section->append(makeOptionRow(*pushRow, option));
                form->append(section);
            }
        }
        setForm(form);
    }

    void dismissSelector()
    {
        if (onDismiss) {
            onDismiss(this);
            return;
        }
        if (NavigationController* navigation = NavigationController::of(this)) {
            if (navigation->topViewController() == this)
                navigation->popViewController(true);
        }
    }

protected:
    void viewDidLoad() override
    {
        FormViewController::viewDidLoad();
        if (row())
            NavigationItem::of(this)->setTitle(row()->title());
        setupForm();
    }

private:
    OptionRow* makeOptionRow(PushRow<T>& pushRow, const T& option)
    {
        auto* optionRow = new OptionRow(QString(), [&](OptionRow* row) {
            row->setTitle(pushRow.displayText(option));
            row->setSelectableValue(option);
            if (pushRow.value() && *pushRow.value() == option)
                row->setValue(option);
            if (selectableRowCellSetup)
                row->cellSetup(selectableRowCellSetup);
            if (selectableRowCellUpdate)
                row->cellUpdate(selectableRowCellUpdate);
        });
        optionRow->selectionHandler = [this](OptionRow* chosen) { select(chosen); };
        return optionRow;
    }

    void select(OptionRow* chosen)
    {
        if (!chosen->isChecked())
            chosen->setValue(chosen->selectableValue());
        else if (enableDeselection)
            chosen->setValue(std::nullopt);
        for (OptionRow* other : optionRows()) {
            if (other != chosen && other->isChecked())
                other->setValue(std::nullopt);
        }
        PushRow<T>* pushRow = row();
        const std::optional<T> value = chosen->value();
        const bool changed = pushRow && pushRow->value() != value;
        if (pushRow)
            pushRow->setValue(value);
        if (dismissOnSelection || (changed && dismissOnChange))
            dismissSelector();
    }

    QPointer<FormRow> row_;
};
