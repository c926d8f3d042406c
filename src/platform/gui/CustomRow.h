#pragma once

#include "platform/gui/FormRow.h"

#include <QWidget>

// A form cell with content of its own: a plain widget that fills the cell and holds the
// cell's parts (made in code, or from an interface file by FormUiCell). The built-in title
// and detail labels stay unused unless the cell asks for them.
class FormContentCell : public FormCell {
    Q_OBJECT
public:
    explicit FormContentCell(QWidget* parent = nullptr);

    QWidget* contentView() const { return contentView_; }

    // A cell whose height follows its content: the row is as tall as the content asks at
    // the table's width (heightForWidth when the content's layout has one, else its size
    // hint). Off by default; a fixed rowHeight() wins over it.
    bool hasAutomaticHeight() const { return automaticHeight_; }
    void setAutomaticHeight(bool automatic) { automaticHeight_ = automatic; }
    qreal fittingHeight(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* contentView_;
    bool automaticHeight_ = false;
};

// A cell laid out from an interface file: UiForm is the class uic makes from it
// (Ui::Name). ui() gives its outlets. The row is as tall as the form in the file, unless
// the cell or a row hook sets another height.
template <typename UiForm> class FormUiCell : public FormContentCell {
public:
    explicit FormUiCell(QWidget* parent = nullptr)
        : FormContentCell(parent)
    {
        ui_.setupUi(contentView());
        // setupUi gives the content the file's size; that is the row's height.
        if (contentView()->height() > 0)
            setRowHeight(contentView()->height());
        contentView()->setGeometry(rect());
    }

    UiForm& ui() { return ui_; }
    const UiForm& ui() const { return ui_; }

private:
    UiForm ui_;
};

namespace detail {
// What a custom row shows by itself: only whether it is enabled and its validation
// messages. Everything else is the cell's, filled by the row's update hooks.
void updateCustomCellContent(FormRow& row, FormCell* cell);
}

// A row kind without a value whose cell is Cell, a FormCell of its own. Row is the kind
// deriving from it; its constructor calls initialize(initializer) last, as every kind does.
// Override makeCell() for a cell that needs arguments.
template <typename Row, typename Cell> class CustomRow : public FormRowOf<Row, Cell> {
public:
    explicit CustomRow(const QString& tag = {})
        : FormRowOf<Row, Cell>(tag)
    {
    }

protected:
    FormCell* makeCell() override { return new Cell; }
    void updateCellContent(FormCell* cell) override { detail::updateCustomCellContent(*this, cell); }
};

// A row kind with a value of type T whose cell is Cell, a FormCell of its own. The value
// follows the change rules of every value row.
template <typename Row, typename Cell, typename T> class CustomValueRow : public FormValueRow<Row, Cell, T> {
public:
    explicit CustomValueRow(const QString& tag = {})
        : FormValueRow<Row, Cell, T>(tag)
    {
    }

protected:
    FormCell* makeCell() override { return new Cell; }
    void updateCellContent(FormCell* cell) override { detail::updateCustomCellContent(*this, cell); }
};
