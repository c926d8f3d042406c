/*
 * Shows search results over a SessionStore as a table. `updateSearchResults` replaces the stored
 * result set, makes its change handler reload the table and reloads at once; `numberOfRows` and
 * `cellForRow` read that set and draw a single "No Results" row when it is absent or empty.
 * Selecting a real row passes its session to the weak delegate. Play and pause in the cells drive
 * the preview, whose row refresher redraws just the affected row, and leaving the screen stops it.
 */
#include "sessions/SessionsSearchResultsController.h"

#include "platform/gui/ThemeBinding.h"
#include "sessions/SessionsViewControllerCell.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

SessionsSearchResultsController::SessionsSearchResultsController(QWidget* parent)
    : SessionsSearchResultsController(SessionStore::shared(), parent)
{
}

SessionsSearchResultsController::SessionsSearchResultsController(SessionStore& store, QWidget* parent)
    : ViewController(parent)
    , store_(&store)
{
    // The refresher captures `this`; the preview is a member, so it cannot call back after the
    // controller is gone.
    preview_.setRowRefresher([this](const SessionRef& session) { refreshRow(session); });
}

SessionsSearchResultsController::~SessionsSearchResultsController()
{
    // The table asks this screen for rows while it goes; let it go first.
    delete tableView_;
}

TableView* SessionsSearchResultsController::tableView()
{
    // Built lazily; `tableView_` is a QPointer, so if the table is deleted elsewhere the next call
    // builds a new one.
    if (!tableView_) {
        tableView_ = new TableView(this);
        tableView_->registerCell<SessionsViewControllerCell>();
        tableView_->setRowHeight(rowHeight);
        // An empty footer: no separators under the last row.
        auto* footer = new QWidget;
        footer->setFixedHeight(0);
        tableView_->setTableFooterView(footer);
        tableView_->setDataSource(this);
        tableView_->setDelegate(this);
    }
    return tableView_;
}

void SessionsSearchResultsController::viewDidLoad()
{
    // The table fills the screen below the search bar.
    auto* layout = new QVBoxLayout(this);
    // The 44-point top margin keeps the table clear of the search bar.
    layout->setContentsMargins(0, searchBarHeight, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tableView());
    // A screen loaded while shown would otherwise show its table a turn later.
    tableView()->show();
    ThemeBinding::backgroundColor(tableView(), QStringLiteral("Global.backgroundColor"));
    ThemeBinding::backgroundColor(tableView()->viewport(), QStringLiteral("Global.backgroundColor"));
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
}

void SessionsSearchResultsController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    stopPreview();
}

void SessionsSearchResultsController::updateSearchResults(const QString& text)
{
    // Each search replaces the previous result set, and its change handler with it.
    filteredDocuments_ = store_->searchResults(text);
    // Writes elsewhere (a rename, a deletion) show at once.
    filteredDocuments_->setChangeHandler([this] { tableView()->reloadData(); });
    tableView()->reloadData();
}

int SessionsSearchResultsController::numberOfRows(TableView*, int)
{
    // One row is reported even with no results, so the "No Results" cell has a place.
    return hasResults() ? int(filteredDocuments_->size()) : 1;
}

TableViewCell* SessionsSearchResultsController::cellForRow(TableView* table, const TableIndexPath& indexPath)
{
    if (!hasResults()) {
        // The placeholder is a fresh cell rather than a dequeued one, and it turns separators off;
        // result rows turn them back on below.
        auto* cell = new TableViewCell;
        cell->textLabel()->setText(tr("No Results"));
        cell->textLabel()->setAlignment(Qt::AlignCenter);
        ThemeBinding::textColor(cell->textLabel(), QStringLiteral("Global.textColor"));
        cell->setSelectionStyle(TableViewCell::SelectionStyle::none);
        cell->setAutoFillBackground(false);
        table->setSeparatorStyle(TableView::SeparatorStyle::none);
        return cell;
    }
    auto* cell = table->dequeueReusableCell<SessionsViewControllerCell>();
    // The row is within the set, because `numberOfRows` reported its size.
    cell->session = filteredDocuments_->at(indexPath.row);
    cell->configure();
    cell->setAutoFillBackground(false);
    cell->moreButton->setVisible(false);
    table->setSeparatorStyle(TableView::SeparatorStyle::singleLine);
    cell->setDelegate(this);
    return cell;
}

void SessionsSearchResultsController::didSelectRow(TableView*, const TableIndexPath& indexPath)
{
    // The bounds check guards against an index left over after the result set shrank.
    if (!hasResults() || indexPath.row >= filteredDocuments_->size())
        return;
    if (SessionsSearchResultsControllerDelegate* target = delegate())
        target->openSearchResult(filteredDocuments_->at(indexPath.row));
}

void SessionsSearchResultsController::didScroll(TableView*)
{
    // The keyboard goes away as soon as the results move.
    QWidget* focused = QApplication::focusWidget();
    // Only a line edit in this window loses focus, so focus in other windows is untouched.
    if (qobject_cast<QLineEdit*>(focused) && focused->window() == window())
        focused->clearFocus();
}

void SessionsSearchResultsController::refreshRow(const SessionRef& session)
{
    // Before the first search or before the table exists there is no row to redraw.
    if (!filteredDocuments_ || !tableView_)
        return;
    const std::optional<qsizetype> row = filteredDocuments_->indexOf(session.get());
    if (!row)
        return;
    // If the table hands back no cell of the session row type, nothing is redrawn.
    if (auto* cell = qobject_cast<SessionsViewControllerCell*>(tableView_->cellForRow({ 0, int(*row) }))) {
        cell->session = session;
        cell->configure();
    }
}
