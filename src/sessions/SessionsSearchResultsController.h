#pragma once

#include "model/DatabaseResults.h"
#include "model/SessionStore.h"
#include "platform/gui/TableView.h"
#include "platform/gui/ViewController.h"
#include "sessions/SessionPreview.h"
#include "sessions/SessionsSearchResultsControllerDelegate.h"
#include "sessions/SessionsViewControllerCellDelegate.h"
#include "ui/WeakDelegate.h"

#include <QPointer>
#include <optional>

// The results of the session list's search: every session and folder of the library, in
// any folder, whose file name contains the typed text (case and composition folded), as
// 64-point rows of the session row cell without the more button, in the order they were
// stored. "No Results" stands alone when nothing matched or no search ran. A recording's
// row plays a preview; choosing a row hands it to the delegate and leaves it selected.
// Built in code; the search bar sits over the first 44 points.
class SessionsSearchResultsController : public ViewController,
                                        public TableViewDataSource,
                                        public TableViewDelegate,
                                        public SessionsViewControllerCellDelegate {
    Q_OBJECT
public:
    // Over the application's store; the database handle is taken now, so an update that
    // comes before the screen loads is served.
    explicit SessionsSearchResultsController(QWidget* parent = nullptr);
    explicit SessionsSearchResultsController(SessionStore& store, QWidget* parent = nullptr);
    ~SessionsSearchResultsController() override;

    // Created on first use.
    TableView* tableView();
    // Absent until the first search.
    const std::optional<DatabaseResults<Session>>& filteredDocuments() const { return filteredDocuments_; }

    SessionsSearchResultsControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(SessionsSearchResultsControllerDelegate* delegate) { delegate_.set(delegate); }

    // Runs the filter over the whole library with the text as typed and reloads; a
    // running preview keeps playing.
    void updateSearchResults(const QString& text);

    SessionPreview& preview() { return preview_; }
    void playPreview(const SessionRef& session) { preview_.playPreview(session); }
    void stopPreview() { preview_.stopPreview(); }

    static constexpr qreal rowHeight = 64;
    static constexpr int searchBarHeight = 44;

    // TableViewDataSource and TableViewDelegate.
    int numberOfRows(TableView* tableView, int section) override;
    TableViewCell* cellForRow(TableView* tableView, const TableIndexPath& indexPath) override;
    qreal heightForRow(TableView*, const TableIndexPath&) override { return rowHeight; }
    qreal heightForHeader(TableView*, int) override { return TableView::leastNormalHeight; }
    qreal heightForFooter(TableView*, int) override { return TableView::leastNormalHeight; }
    bool shouldSelectRow(TableView*, const TableIndexPath&) override { return hasResults(); }
    void didSelectRow(TableView* tableView, const TableIndexPath& indexPath) override;
    void didScroll(TableView* tableView) override;

    // SessionsViewControllerCellDelegate.
    void didTapMore(const SessionRef&) override { }
    void didTapPlay(const SessionRef& session) override { playPreview(session); }
    void didTapPause(const SessionRef&) override { stopPreview(); }

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    bool hasResults() const { return filteredDocuments_ && !filteredDocuments_->isEmpty(); }
    void refreshRow(const SessionRef& session);

    SessionStore* store_;
    QPointer<TableView> tableView_;
    std::optional<DatabaseResults<Session>> filteredDocuments_;
    WeakDelegate<SessionsSearchResultsControllerDelegate> delegate_;
    SessionPreview preview_;
};
