#pragma once

#include "platform/Disposable.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class Scheduler;
class TableView;
class EmptyStateView;

// A text of the empty state, with its font and colour (light grey unless told otherwise).
struct EmptyStateText {
    QString text;
    QFont font;
    QColor color = QColor(Qt::lightGray);
};

// The texts of an empty state.
class EmptyStateSource {
public:
    virtual ~EmptyStateSource() = default;
    virtual EmptyStateText titleForEmptyState(EmptyStateView*) { return {}; }
    virtual EmptyStateText descriptionForEmptyState(EmptyStateView*) { return {}; }
};

// How an empty state behaves while it shows: whether it shows at all, whether clicks go
// through it to the table, whether the table still scrolls. Yes to each by default.
class EmptyStateDelegate {
public:
    virtual ~EmptyStateDelegate() = default;
    virtual bool emptyStateShouldDisplay(EmptyStateView*) { return true; }
    virtual bool emptyStateShouldAllowTouch(EmptyStateView*) { return true; }
    virtual bool emptyStateShouldAllowScroll(EmptyStateView*) { return true; }
};

// A title and a description centred over a table whose data source reports no rows.
// It looks again after the table repaints (a reload repaints it), or when told to; a look
// that finds nothing changed touches no widget, so it never causes a paint of its own.
// Source and delegate are held weakly when they are QObjects.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(TableView* table);
    ~EmptyStateView() override;

    void setSource(EmptyStateSource* source);
    void setDelegate(EmptyStateDelegate* delegate);
    TableView* tableView() const { return table_; }
    // The clock of the look after a repaint (the main loop's by default).
    void setScheduler(Scheduler& scheduler);

    // Asks the table's data source and this view's source and delegate again.
    void reload();
    // Whether it shows (the table has no rows and the delegate lets it).
    bool isDisplayed() const { return displayed_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }

    // The platform's font at a size, bold or regular: the fonts empty states use.
    static QFont systemFont(qreal pointSize, bool bold);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool tableHasRows() const;
    void layoutLabels();
    void setScrollAllowed(bool allowed);
    EmptyStateSource* source() const;
    EmptyStateDelegate* delegate() const;
    void applyText(QLabel* label, const EmptyStateText& text, EmptyStateText& shown);

    QPointer<TableView> table_;
    QPointer<QWidget> viewport_;
    QLabel* title_;
    QLabel* description_;
    EmptyStateSource* source_ = nullptr;
    QPointer<QObject> sourceObject_;
    bool sourceIsObject_ = false;
    EmptyStateDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
    bool delegateIsObject_ = false;
    bool displayed_ = false;
    bool scrollBlocked_ = false;
    bool reloadQueued_ = false;
    Scheduler* scheduler_;
    Disposable pendingReload_;
    // What the labels show now; a label is only touched when this changes.
    EmptyStateText titleShown_;
    EmptyStateText descriptionShown_;
    bool textsApplied_ = false;
};
