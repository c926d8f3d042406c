/*
 * Implements the picker as one Column child widget per component, placed side by side by
 * layoutColumns(). Each column keeps the row views that the delegate supplies and a fractional
 * position_, which is the row index under the band's centre. Drags, wheel turns, clicks and arrow
 * keys move position_ and then settle: settling selects a row, glides to it and calls
 * PickerView::settled(), the only place the delegate hears a choice. Columns read the picker's
 * dataSource_, delegate_, rowHeight_ and scheduler_ directly, so rows appear only once
 * reloadAllComponents() has run after the data source is set.
 */
#include "platform/gui/PickerView.h"

#include "platform/Disposable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

// One column: its row views, the row under the band, and the gestures that move it.
class PickerView::Column : public QWidget {
public:
    // The component number is the column's index in columns_ and does not change for the column's
    // lifetime.
    Column(PickerView* picker, int component)
        : QWidget(picker)
        , picker_(picker)
        , component_(component)
    {
        setFocusPolicy(Qt::StrongFocus);
        animation_.setDuration(180);
        animation_.setEasingCurve(QEasingCurve::OutCubic);
        // Each animation frame writes the interpolated position and lays the rows out again, so a
        // glide passes through fractional positions.
        connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            position_ = value.toDouble();
            layoutRows();
        });
    }

    // Disposes the pending wheel-rest settle, whose callback captures this column, before the row
    // views it owns are deleted.
    ~Column() override
    {
        rest_.dispose();
        for (QWidget* row : rows_)
            delete row;
    }

    int count() const { return int(rows_.size()); }
    // selected_ stays at 0 for an empty column, so emptiness is reported here as -1.
    int selected() const { return rows_.empty() ? -1 : selected_; }
    QWidget* row(int index) const { return index >= 0 && index < count() ? rows_[size_t(index)] : nullptr; }

    // Asks the data source for the row count, treating a negative count as 0, and offers the
    // delegate the old view at the same index for reuse. A returned view replaces the old one,
    // which is then deleted. A null return gets an empty placeholder. Old views past the new count
    // are deleted: going from 5 rows to 3 deletes old views 3 and 4.
    void reload()
    {
        PickerViewDataSource* source = picker_->dataSource_;
        PickerViewDelegate* delegate = picker_->delegate_;
        const int newCount = source ? std::max(0, source->pickerViewNumberOfRowsInComponent(picker_, component_)) : 0;
        std::vector<QWidget*> old = std::move(rows_);
        rows_.clear();
        for (int i = 0; i < newCount; ++i) {
            QWidget* reusing = i < int(old.size()) ? old[size_t(i)] : nullptr;
            QWidget* view = delegate ? delegate->pickerViewViewForRow(picker_, i, component_, reusing) : nullptr;
            if (!view)
                view = new QWidget;
            if (reusing && view != reusing)
                delete reusing;
            // Clearing the slot keeps the final sweep from deleting a view that was kept or
            // already deleted.
            if (i < int(old.size()))
                old[size_t(i)] = nullptr;
            view->setParent(this);
            // The rows let presses through so the column itself receives every gesture.
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            view->show();
            rows_.push_back(view);
        }
        for (QWidget* left : old)
            delete left;
        // The selection survives a reload, clamped to the new rows: row 7 with 3 new rows becomes
        // 2. The column then jumps there without animation or report.
        selected_ = std::clamp(selected_, 0, std::max(0, newCount - 1));
        position_ = selected_;
        layoutRows();
    }

    // Selecting from code never reaches settled(), so the delegate is not told.
    void select(int index, bool animated)
    {
        if (index < 0 || index >= count())
            return;
        selected_ = index;
        moveTo(index, animated);
    }

    // Row i is centred (i - position_) row heights from the column's middle. With a 180 px column,
    // 36 px rows and position 2.0, row 2's top is 90 - 18 = 72 and row 0's top is 90 - 72 - 18 =
    // 0. A row is hidden once it lies wholly outside the column.
    void layoutRows()
    {
        const int height = picker_->rowHeight_;
        const double centre = this->height() / 2.0;
        for (int i = 0; i < count(); ++i) {
            const double top = centre + (i - position_) * height - height / 2.0;
            rows_[size_t(i)]->setGeometry(0, int(std::lround(top)), width(), height);
            rows_[size_t(i)]->setVisible(top > -height && top < this->height());
        }
    }

    QPoint rowCenter(int index) const
    {
        QWidget* view = row(index);
        if (!view || !view->isVisible())
            return {};
        // Maps into picker coordinates because callers address rows through the picker, not the
        // column.
        return mapTo(picker_, view->geometry().center());
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutRows(); }

    // A press stops any glide and any pending wheel settle, then records where the gesture began.
    // It counts as a click until the pointer moves far enough.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || rows_.empty())
            return;
        animation_.stop();
        rest_.dispose();
        pressY_ = event->position().y();
        pressPosition_ = position_;
        pressed_ = true;
        dragging_ = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressed_)
            return;
        const double distance = event->position().y() - pressY_;
        if (!dragging_ && std::abs(distance) < QApplication::startDragDistance())
            return;
        dragging_ = true;
        // Follows the pointer one row per row height: dragging 36 px down with 36 px rows lowers
        // position by 1, bringing the previous row under the band.
        setPosition(pressPosition_ - distance / picker_->rowHeight_);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!pressed_ || event->button() != Qt::LeftButton)
            return;
        pressed_ = false;
        if (dragging_) {
            settle();
            return;
        }
        // A click is turned into the row under it. Clicking 54 px below centre with 36 px rows at
        // position 2 gives an offset of 1.5 and lround(3.5) = 4. Clicks beyond the first or last
        // row are ignored.
        const double offset = (event->position().y() - height() / 2.0) / picker_->rowHeight_;
        const int index = int(std::lround(position_ + offset));
        if (index < 0 || index >= count())
            return;
        settleOn(index);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        if (rows_.empty())
            return;
        animation_.stop();
        double rows = 0;
        // Pixel deltas move by row heights; otherwise each 120-unit notch moves one row, and
        // turning down moves to later rows.
        if (!event->pixelDelta().isNull())
            rows = -double(event->pixelDelta().y()) / picker_->rowHeight_;
        else
            rows = -double(event->angleDelta().y()) / 120.0;
        setPosition(position_ + rows);
        // Each notch puts the settling off: the column settles once the wheel has rested.
        rest_.dispose();
        rest_ = picker_->scheduler_->schedule(std::chrono::milliseconds(wheelRestMilliseconds), [this] { settle(); });
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
        if (step == 0 || rows_.empty()) {
            QWidget::keyPressEvent(event);
            return;
        }
        // Arrow keys stop at the ends without settling, so holding Down on the last row reports
        // nothing; other keys go to QWidget.
        const int index = std::clamp(selected_ + step, 0, count() - 1);
        if (index != selected_)
            settleOn(index);
    }

private:
    void setPosition(double position)
    {
        // A little beyond the ends, as a column that is pulled too far.
        position_ = std::clamp(position, -0.4, count() - 1 + 0.4);
        layoutRows();
    }

    void moveTo(int index, bool animated)
    {
        animation_.stop();
        if (!animated) {
            position_ = index;
            layoutRows();
            return;
        }
        // Starts from the current fractional position, so an interrupted glide continues smoothly
        // from where it was.
        animation_.setStartValue(position_);
        animation_.setEndValue(double(index));
        animation_.start();
    }

    // Comes to rest on the row nearest the band.
    void settle() { settleOn(std::clamp(int(std::lround(position_)), 0, count() - 1)); }

    // Sets the selection and reports it at once, before the glide has finished.
    void settleOn(int index)
    {
        selected_ = index;
        moveTo(index, true);
        picker_->settled(this);
    }

    // PickerView reads selected_ and component_ in settled().
    friend class PickerView;
    PickerView* picker_;
    int component_;
    std::vector<QWidget*> rows_;
    int selected_ = 0;
    // Fractional row index under the band's centre, moved by gestures and animation.
    double position_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
    double pressY_ = 0;
    double pressPosition_ = 0;
    // The pending settle scheduled by the last wheel turn.
    Disposable rest_;
    QVariantAnimation animation_;
};

PickerView::PickerView(QWidget* parent)
    : QWidget(parent)
{
}

PickerView::~PickerView() = default;

// Trims or adds columns to match the data source; kept columns keep their selections. Columns are
// sized before reloading because layoutRows() uses each column's width and height.
void PickerView::reloadAllComponents()
{
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfComponentsInPickerView(this)) : 0;
    while (int(columns_.size()) > count) {
        delete columns_.back();
        columns_.pop_back();
    }
    while (int(columns_.size()) < count) {
        auto* column = new Column(this, int(columns_.size()));
        column->show();
        columns_.push_back(column);
    }
    layoutColumns();
    for (Column* column : columns_)
        column->reload();
}

void PickerView::reloadComponent(int component)
{
    if (component >= 0 && component < numberOfComponents())
        columns_[size_t(component)]->reload();
}

int PickerView::numberOfRowsInComponent(int component) const
{
    return component >= 0 && component < numberOfComponents() ? columns_[size_t(component)]->count() : 0;
}

int PickerView::selectedRowInComponent(int component) const
{
    return component >= 0 && component < numberOfComponents() ? columns_[size_t(component)]->selected() : -1;
}

void PickerView::selectRow(int row, int component, bool animated)
{
    if (component >= 0 && component < numberOfComponents())
        columns_[size_t(component)]->select(row, animated);
}

QWidget* PickerView::viewForRow(int row, int component) const
{
    return component >= 0 && component < numberOfComponents() ? columns_[size_t(component)]->row(row) : nullptr;
}

QPoint PickerView::rowCenter(int row, int component) const
{
    return component >= 0 && component < numberOfComponents() ? columns_[size_t(component)]->rowCenter(row) : QPoint();
}

void PickerView::setRowHeight(int height)
{
    // At least 1, so the divisions by rowHeight_ in the gestures stay defined.
    rowHeight_ = std::max(1, height);
    for (Column* column : columns_)
        column->layoutRows();
    updateGeometry();
    update();
}

// With the defaults this is 320 by 5 × 36 = 180.
QSize PickerView::sizeHint() const { return { 320, rowHeight_ * visibleRows_ }; }

void PickerView::resizeEvent(QResizeEvent*) { layoutColumns(); }

void PickerView::layoutColumns()
{
    if (columns_.empty())
        return;
    // Equal widths; the last column takes what division leaves over.
    const int count = int(columns_.size());
    // For 3 columns in 100 px this gives widths 33, 33 and 34.
    const int width = this->width() / count;
    for (int i = 0; i < count; ++i) {
        const int left = i * width;
        const int right = i == count - 1 ? this->width() : left + width;
        columns_[size_t(i)]->setGeometry(left, 0, right - left, height());
    }
}

void PickerView::paintEvent(QPaintEvent*)
{
    // The selection band behind the rows, in a faint shade of the text colour.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor band = palette().color(QPalette::WindowText);
    band.setAlphaF(0.1);
    // Centred vertically, one row tall, inset 4 px on each side.
    const QRectF rect(4, (height() - rowHeight_) / 2.0, width() - 8, rowHeight_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(band);
    painter.drawRoundedRect(rect, 8, 8);
}

// Only musician settling comes here; select() never does.
void PickerView::settled(Column* column)
{
    if (delegate_)
        delegate_->pickerViewDidSelectRow(this, column->selected_, column->component_);
}
