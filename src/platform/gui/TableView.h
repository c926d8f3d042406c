#pragma once

#include "platform/gui/TableViewCell.h"
#include "platform/gui/TableViewDataSource.h"
#include "platform/gui/TableViewIndexPath.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;

class Scheduler;

// The platform's table: a vertical list of rows in sections, each section with an optional
// header and footer view, and an optional footer view after the last section.
//
// Built as a scroll area of its own rather than on the shared CollectionView or on Qt's
// item views. CollectionView sits in the controls layer above this one and keeps a widget
// per element until the next reload; a table of 10,000 recordings needs a handful of
// widgets recycled as the rows scroll by. Qt's item views paint rows through a delegate,
// while our rows are live widgets (a preview button that morphs, a score ring) that keep
// their own state between paints; placing widgets on an item view (setIndexWidget) makes
// one widget per row and undoes the recycling. So the table keeps the rows' geometry as
// running sums (one height call per row on reload, a binary search per scroll), creates
// only the rows on screen, and gives a row that scrolls away to the next one that comes in
// (prepareForReuse() first). Keyboard work and screen-reader names are added here: the
// arrow keys move the selection, Return opens the row, Delete offers the row's delete
// action, and every row carries its title and subtitle as its accessible name.
//
// Dragging scrolls with the mouse or a finger, as on a phone; dragging a row to the left
// reveals its trailing actions. Main thread only.
class TableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class SeparatorStyle { none, singleLine };

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    // Held weakly when they are QObjects, so a destroyed one reads as none.
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDataSource* dataSource() const;
    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* delegate() const;

    // Defaults for the delegate's heights.
    qreal rowHeight() const { return rowHeight_; }
    void setRowHeight(qreal height);
    qreal sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(qreal height);
    qreal sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(qreal height);
    // The height that stands for "no header": the smallest positive value.
    static constexpr qreal leastNormalHeight = std::numeric_limits<qreal>::min();

    // A view above the first section (owned; the old one is deleted). It scrolls with the
    // rows; its height is kept.
    void setTableHeaderView(QWidget* view);
    QWidget* tableHeaderView() const { return headerView_; }
    // A view after the last section (owned; the old one is deleted); its height is kept.
    void setTableFooterView(QWidget* view);
    QWidget* tableFooterView() const { return footerView_; }

    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(SeparatorStyle style);
    // The theme key path of the separator colour and its opacity (by default a faint
    // "Global.secondaryTextColor").
    void setSeparatorColorKeyPath(const QString& keyPath, qreal alpha = 1.0);
    QColor separatorColor() const { return separatorColor_; }

    qreal contentInsetBottom() const { return contentInsetBottom_; }
    void setContentInsetBottom(qreal inset);

    // Cells by kind: a kind is registered once, then dequeued by its type.
    void registerCell(const QString& identifier, std::function<TableViewCell*()> factory);
    template <typename Cell> void registerCell()
    {
        registerCell(QString::fromLatin1(Cell::staticMetaObject.className()), [] { return new Cell; });
    }
    // A cell of the kind from the reuse queue (told prepareForReuse() first) or a new one;
    // null for a kind that was never registered.
    TableViewCell* dequeueReusableCell(const QString& identifier);
    template <typename Cell> Cell* dequeueReusableCell()
    {
        return qobject_cast<Cell*>(dequeueReusableCell(QString::fromLatin1(Cell::staticMetaObject.className())));
    }

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRows(int section) const;

    // Asks the data source again for everything; keeps the scroll position where it can.
    void reloadData();
    // Asks again for these rows only (those on screen get new cells now).
    void reloadRows(const QList<TableIndexPath>& indexPaths);
    // Rows and sections the data source no longer has: the rest close up, over
    // removalMilliseconds when animated, while the removed rows fade out.
    void deleteRows(const QList<TableIndexPath>& indexPaths, bool animated);
    void deleteSections(const QList<int>& sections, bool animated);
    static constexpr int removalMilliseconds = 300;
    bool isAnimatingRemoval() const { return removal_ != nullptr; }

    // The cell showing the row, when it is on screen.
    TableViewCell* cellForRow(const TableIndexPath& indexPath) const;
    std::optional<TableIndexPath> indexPathForCell(const TableViewCell* cell) const;
    QList<TableViewCell*> visibleCells() const;
    QList<TableIndexPath> indexPathsForVisibleRows() const;
    // The row under a point of the viewport, if any.
    std::optional<TableIndexPath> indexPathForRow(const QPointF& viewportPoint) const;
    // The row's rectangle in content coordinates (empty for an unknown row).
    QRectF rectForRow(const TableIndexPath& indexPath) const;
    QWidget* headerView(int section) const;
    QWidget* footerView(int section) const;

    // Selection: one row at most.
    std::optional<TableIndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRow(const TableIndexPath& indexPath, bool animated = false, bool scrollToVisible = false);
    void deselectRow(const TableIndexPath& indexPath, bool animated);

    // The trailing actions shown behind a row, when one is open.
    std::optional<TableIndexPath> swipedRow() const { return swiped_; }
    qreal swipeOffset() const { return swipeOffset_; }
    void showSwipeActions(const TableIndexPath& indexPath);
    void hideSwipeActions();
    QList<QPushButton*> swipeActionButtons() const;

    // Scrolling, in content coordinates.
    qreal contentOffset() const;
    void setContentOffset(qreal offset);
    qreal contentHeight() const;
    void scrollToRow(const TableIndexPath& indexPath);

    // The clock of the animations (deselection, removal).
    void setScheduler(Scheduler& scheduler);

    // Places the rows now (it happens by itself on scroll, resize and reload).
    void layoutIfNeeded();

    // Whether a drag that began on a control of a row (a button, a slider, a text field)
    // takes the press from the control and scrolls or swipes. Yes here; a form's table
    // lets its sliders, switches and text fields keep theirs.
    virtual bool touchesShouldCancelInContentView(QWidget* view) const;

    // The number of cell widgets the table has made, for tests and benchmarks.
    int createdCellCount() const { return createdCells_; }

signals:
    void didScroll();
    void rowSelected(const TableIndexPath& indexPath);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Section {
        qreal top = 0;
        qreal headerHeight = 0;
        qreal footerHeight = 0;
        std::vector<qreal> rowTops; // rows + 1 entries, relative to the first row
        qreal height() const { return headerHeight + rowTops.back() + footerHeight; }
        qreal rowsTop() const { return top + headerHeight; }
    };
    enum class Drag { none, undecided, scrolling, swiping, kept };

    void computeGeometry();
    void placeVisible();
    void placeCell(TableViewCell* cell, const TableIndexPath& indexPath);
    void enqueue(TableViewCell* cell);
    // Takes the focus when it lies in a view the table is about to hide.
    void keepFocusFrom(QWidget* leaving);
    void updateScrollBar();
    qreal rowHeightFor(const TableIndexPath& indexPath) const;
    QRectF rowRectInViewport(const TableIndexPath& indexPath) const;
    std::optional<TableIndexPath> nextSelectableRow(std::optional<TableIndexPath> from, int step) const;
    bool isValid(const TableIndexPath& indexPath) const;

    // Pointer handling shared by mouse and touch.
    // Whether a click on receiver gives the focus to it or a widget between it and the rows.
    bool takesClickFocus(QWidget* receiver) const;
    bool pointerPressed(QWidget* receiver, const QPoint& global);
    bool pointerMoved(const QPoint& global);
    bool pointerReleased(const QPoint& global);
    bool ownsEventsOf(QWidget* receiver) const;
    void cancelPress(QWidget* view);
    void setSwipeOffset(qreal offset);
    void buildSwipeActions(const TableIndexPath& indexPath);
    qreal swipeActionsWidth() const;

    // Moves the visible cells to their rows' new numbers (map gives none for a removed row),
    // then closes the gaps.
    void applyRemoval(const std::function<std::optional<TableIndexPath>(const TableIndexPath&)>& map, bool animated);
    void finishRemoval();

    // Held weakly: a QObject that is gone reads as none.
    template <typename T> struct WeakRef {
        T* pointer = nullptr;
        QPointer<QObject> object;
        bool isObject = false;
        T* get() const { return isObject && !object ? nullptr : pointer; }
        void set(T* value)
        {
            pointer = value;
            object = dynamic_cast<QObject*>(value);
            isObject = object != nullptr;
        }
    };
    WeakRef<TableViewDataSource> dataSource_;
    WeakRef<TableViewDelegate> delegate_;

    qreal rowHeight_ = 44;
    qreal sectionHeaderHeight_ = 0;
    qreal sectionFooterHeight_ = 0;
    qreal contentInsetBottom_ = 0;
    SeparatorStyle separatorStyle_ = SeparatorStyle::singleLine;
    QColor separatorColor_;
    QPointer<QWidget> headerView_;
    QPointer<QWidget> footerView_;

    std::vector<Section> sections_;
    qreal sectionsHeight_ = 0;
    bool geometryValid_ = false;

    QHash<QString, std::function<TableViewCell*()>> factories_;
    QHash<QString, QList<TableViewCell*>> reuseQueues_;
    QHash<TableIndexPath, TableViewCell*> visible_;
    QHash<int, QWidget*> headers_;
    QHash<int, QWidget*> footers_;
    int createdCells_ = 0;

    std::optional<TableIndexPath> selected_;

    std::optional<TableIndexPath> swiped_;
    qreal swipeOffset_ = 0;
    QWidget* swipeActions_ = nullptr;
    QList<QPushButton*> swipeButtons_;

    Drag drag_ = Drag::none;
    QPointer<QWidget> touched_;
    QPoint pressGlobal_;
    qreal pressOffset_ = 0;
    qreal pressSwipeOffset_ = 0;
    std::optional<TableIndexPath> pressRow_;
    bool cancelling_ = false;

    // Removal animation: the displacement of surviving cells and the fading removed ones.
    QPointer<QVariantAnimation> removal_;
    QHash<TableViewCell*, qreal> displacement_;
    QList<QPointer<TableViewCell>> fading_;
    qreal removalProgress_ = 1;

    Scheduler* scheduler_;
    bool placing_ = false;
};
