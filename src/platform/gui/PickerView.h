#pragma once

#include "platform/Scheduler.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class PickerView;

// Supplies the picker's columns ("components") and their row counts.
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView* pickerView) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView* pickerView, int component) = 0;
};

// Supplies the row views and hears the musician's choices.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // The view of a row. `reusingView` is the view the row showed before, if any: return it
    // (updated) to keep it, or a new view, in which case the old one is deleted.
    virtual QWidget* pickerViewViewForRow(PickerView* pickerView, int row, int component, QWidget* reusingView) = 0;
    // The musician settled on a row; not called for selections made in code.
    virtual void pickerViewDidSelectRow(PickerView* pickerView, int row, int component) = 0;
};

// Columns of rows side by side, each with one selected row that sits in a band across the
// middle. A click on a row selects it; a wheel turn or a drag moves the column and, once
// it comes to rest, settles on the row nearest the band. Every settling by the musician
// reports the row to the delegate; selectRow() reports nothing. Arrow keys move the
// focused column by one row.
class PickerView : public QWidget {
    Q_OBJECT
public:
    explicit PickerView(QWidget* parent = nullptr);
    ~PickerView() override;

    // Neither is owned. Setting them does not load the rows: call reloadAllComponents().
    void setDataSource(PickerViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(PickerViewDelegate* delegate) { delegate_ = delegate; }

    void reloadAllComponents();
    void reloadComponent(int component);

    int numberOfComponents() const { return int(columns_.size()); }
    int numberOfRowsInComponent(int component) const;
    // The selected row, or -1 for a column without rows (or no such column).
    int selectedRowInComponent(int component) const;
    // Selects without reporting. Out-of-range rows are ignored. Without animation the
    // column jumps; with it, it glides there.
    void selectRow(int row, int component, bool animated);
    QWidget* viewForRow(int row, int component) const;
    // Where a row's centre is drawn now, in the picker's coordinates (for tests and
    // accessibility); an empty point when the row is not shown.
    QPoint rowCenter(int row, int component) const;

    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height);
    int visibleRows() const { return visibleRows_; }

    QSize sizeHint() const override;

    // How long a column must be still after a wheel turn before it settles.
    static constexpr int wheelRestMilliseconds = 150;
    // The clock of that rest: the main scheduler unless a test gives its own.
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Column;
    friend class Column;

    void layoutColumns();
    void settled(Column* column);

    PickerViewDataSource* dataSource_ = nullptr;
    PickerViewDelegate* delegate_ = nullptr;
    std::vector<Column*> columns_;
    int rowHeight_ = 36;
    int visibleRows_ = 5;
    Scheduler* scheduler_ = &Scheduler::main();
};
