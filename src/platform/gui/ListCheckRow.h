#pragma once

#include "platform/gui/CheckRow.h"

// An option row of a selector list: it stands for selectableValue, and its
// value is that option while it is chosen (check mark) and none otherwise. A
// click goes to the selection handler its list installs; without one it
// toggles.
template <typename T> class ListCheckRow : public FormValueRow<ListCheckRow<T>, CheckCell, T> {
    using Base = FormValueRow<ListCheckRow<T>, CheckCell, T>;

public:
    explicit ListCheckRow(const QString& tag = {}, const typename Base::RowCallback& initializer = {})
        : Base(tag)
    {
        this->initialize(initializer);
    }

    std::optional<T> selectableValue() const { return selectableValue_; }
    void setSelectableValue(const T& value)
    {
        selectableValue_ = value;
        this->updateCell();
    }
    bool isChecked() const { return this->value().has_value(); }

    std::function<void(ListCheckRow<T>*)> selectionHandler;

    void didSelect() override
    {
        if (this->isDisabled())
            return;
        if (selectionHandler)
            selectionHandler(this);
        else
            this->setValue(this->value() ? std::nullopt : selectableValue_);
        Base::didSelect();
    }

protected:
    FormCell* makeCell() override { return new CheckCell; }
    void updateCellContent(FormCell* cell) override
    {
        Base::updateCellContent(cell);
        static_cast<CheckCell*>(cell)->setChecked(isChecked());
    }

private:
    std::optional<T> selectableValue_;
};
