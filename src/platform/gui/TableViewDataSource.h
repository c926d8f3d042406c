#pragma once

#include "platform/gui/TableViewIndexPath.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

class QWidget;
class TableView;
class TableViewCell;

// One button revealed behind a row dragged to the left (or offered by the Delete key).
struct TableViewRowAction {
    enum class Style { normal, destructive };
    Style style = Style::normal;
    QString title;
    // Runs once the button is chosen; the row closes first.
    std::function<void(const TableIndexPath&)> handler;
    // The button's colour; the style's own (red or grey) when not valid.
    QColor backgroundColor = {};
};

// What a TableView shows. The cells come from TableView::dequeueReusableCell (or are new
// ones the table deletes when they leave the screen); the table owns them either way.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSections(TableView*) { return 1; }
    virtual int numberOfRows(TableView* tableView, int section) = 0;
    virtual TableViewCell* cellForRow(TableView* tableView, const TableIndexPath& indexPath) = 0;
};

// Heights, section views, selection and row actions. Every call has a default, so a
// delegate answers only what it changes. A negative height means the table's own default.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;

    virtual qreal heightForRow(TableView*, const TableIndexPath&) { return -1; }
    // A height below one point (the smallest positive value included) means no header.
    virtual qreal heightForHeader(TableView*, int /*section*/) { return -1; }
    virtual qreal heightForFooter(TableView*, int /*section*/) { return -1; }
    // A new widget, which the table owns and deletes when it leaves the screen.
    virtual QWidget* viewForHeader(TableView*, int /*section*/) { return nullptr; }
    virtual QWidget* viewForFooter(TableView*, int /*section*/) { return nullptr; }

    virtual bool shouldSelectRow(TableView*, const TableIndexPath&) { return true; }
    // A click on the row, or Return on the selected row.
    virtual void didSelectRow(TableView*, const TableIndexPath&) { }
    virtual QList<TableViewRowAction> trailingSwipeActions(TableView*, const TableIndexPath&) { return {}; }
    virtual void didScroll(TableView*) { }
    // Each time a cell is about to be shown (scrolled in, or the table reloaded).
    virtual void willDisplayCell(TableView*, TableViewCell*, const TableIndexPath&) { }
};
