#pragma once

#include "model/SessionStore.h"
#include "model/SessionsSort.h"
#include "platform/DisposeBag.h"
#include "platform/Scheduler.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/EmptyStateView.h"
#include "platform/gui/SearchController.h"
#include "platform/gui/TableView.h"
#include "platform/gui/ViewController.h"
#include "sessions/SessionListContents.h"
#include "sessions/SessionOperations.h"
#include "sessions/SessionPreview.h"
#include "sessions/SessionSharing.h"
#include "sessions/SessionsCreateFolderViewControllerDelegate.h"
#include "sessions/SessionsSearchResultsController.h"
#include "sessions/SessionsSearchResultsControllerDelegate.h"
#include "sessions/SessionsSelectFolderViewControllerDelegate.h"
#include "sessions/SessionsViewControllerCellDelegate.h"
#include "sessions/SessionsViewHeader.h"

#include <QPointer>
#include <QStringList>
#include <QToolButton>

namespace Ui {
class SessionsViewController;
}

// The recorder tab's list of one folder of the library: its sub-folders and recordings
// in titled sections for the chosen order, a header with the folder's name, the counts
// and the sort button, a quick preview per recording row, a menu per row and swipe
// delete. Every list sets the recorder's target folder when it is made and each time it
// appears, so the next recording goes into the folder shown.
class SessionsViewController : public ViewController,
                               public TableViewDataSource,
                               public TableViewDelegate,
                               public SessionsViewControllerCellDelegate,
                               public SessionsSearchResultsControllerDelegate,
                               public SearchResultsUpdater,
                               public SearchControllerDelegate,
                               public EmptyStateSource,
                               public EmptyStateDelegate,
                               public SessionsSelectFolderViewControllerDelegate,
                               public SessionsCreateFolderViewControllerDelegate {
    Q_OBJECT
public:
    // The list of `session` (a folder row, or the unsaved top of the library) in `sort`.
    SessionsViewController(SessionRef session, SessionsSort sort, QWidget* parent = nullptr);
    SessionsViewController(SessionRef session, SessionsSort sort, SessionStore& store, QWidget* parent = nullptr);
    ~SessionsViewController() override;

    static constexpr qreal rowHeight = 76;
    static constexpr qreal sectionHeaderHeight = 32;
    static constexpr qreal bottomInset = 57;
    static QString emptyStateTitle();
    static QString emptyStateDescription();

    const SessionRef& currentSession() const { return contents_.currentSession(); }
    SessionsSort sort() const { return contents_.sort(); }
    SessionListContents& contents() { return contents_; }

    // Rebuilds the sections and the header and reloads the table.
    void reloadSessions() { contents_.reloadSessions(); }
    // Stores this list's order and titles the sort button; reloads when it changed.
    void updateSort(SessionsSort previous);
    void updateHeader();

    TableView* tableView() const { return tableView_; }
    SessionsViewHeader* header() const { return header_; }
    QToolButton* moreButton() const { return moreButton_; }
    QToolButton* createFolderButton() const { return createFolderButton_; }
    QToolButton* searchButton() const { return searchButton_; }

    // The sort sheet's choice: remembers the old order, takes the new one, stores it,
    // logs the choice (also when it did not change).
    void selectSort(SessionsSort sort, const QString& title);
    static const QList<std::pair<QString, SessionsSort>>& sortChoices();

    // The sheet on screen (sort or row menu), while one is up.
    ActionSheet* presentedSheet() const { return sheet_; }
    EmptyStateView* emptyStateView() const { return emptyState_; }
    // Made on first use.
    SearchController* searchController();
    SessionsSearchResultsController* searchResultsController();

    // The row menu's entries for a session, in order, "Cancel" last.
    static QStringList moreMenuTitles(const Session& session);
    // The row menu: a deleted row reloads the list instead.
    void showMoreMenu(const SessionRef& session);
    void showSortMenu();

    // Stops the preview and hands the session to the popup player.
    void analyze(const SessionRef& session);
    // A recording's session screen: the split view's detail when it shows two columns,
    // else presented on the top-most screen.
    void openSession(const SessionRef& session);

    SessionPreview& preview() { return preview_; }
    void playPreview(const SessionRef& session) { preview_.playPreview(session); }
    void stopPreview() { preview_.stopPreview(); }

    // Opens the new-folder form for the folder shown.
    void createFolderAction();
    void searchAction();
    // The folder menu of the folder shown.
    void moreAction();
    static QStringList folderMenuTitles(const Session& folder);

    // Prompts for one row (the folder shown, from the folder menu).
    void showDeleteAlert(const SessionRef& session);
    void showRenameAlert(const SessionRef& session);
    void showMovePicker(const SessionRef& session);
    void showDeleteAllAlert(const SessionRef& folder);

    // The confirmed operations behind the prompts.
    void rename(const SessionRef& session, const std::optional<QString>& text);
    void deleteSession(const SessionRef& session);
    void deleteAllSessions(const SessionRef& folder);
    void updatePaths(DatabaseWrite& write, const Session& session, const QString& newPath);
    // Takes one row out of the table with an animation and recounts the header.
    void removeRow(const SessionListContents::IndexPath& indexPath);

    // SessionsSelectFolderViewControllerDelegate and SessionsCreateFolderViewControllerDelegate.
    void didSelectFolder(const SessionRef&) override { }
    void moveSession(const SessionRef& session, const SessionRef& folder) override;
    void createFolder(const QString& name, const SessionRef& location) override;
    // The new folder's list opens this long after its row was stored.
    static constexpr int openNewFolderDelayMs = 500;
    // The clock of that delay (the main scheduler by default).
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

    // Sharing, as on the session screen; the preview stops first.
    void sharePracticeClip(const SessionRef& session) { sharing_.sharePracticeClip(session); }
    void shareRecordingFile(const SessionRef& session) { sharing_.shareRecordingFile(session); }
    void shareCompressedCopy(const SessionRef& session) { sharing_.shareCompressedCopy(session); }
    void shareFile(const QString& path, bool isVideo) { sharing_.shareFile(path, isVideo); }
    const std::shared_ptr<ShareScoreExporter>& shareScoreExporter() const { return sharing_.shareScoreExporter; }
    SessionSharing& sharing() { return sharing_; }

    // TableViewDataSource and TableViewDelegate.
    int numberOfSections(TableView*) override { return int(contents_.sections().size()); }
    int numberOfRows(TableView* tableView, int section) override;
    TableViewCell* cellForRow(TableView* tableView, const TableIndexPath& indexPath) override;
    qreal heightForRow(TableView*, const TableIndexPath&) override { return rowHeight; }
    qreal heightForHeader(TableView*, int section) override;
    qreal heightForFooter(TableView*, int) override { return TableView::leastNormalHeight; }
    QWidget* viewForHeader(TableView* tableView, int section) override;
    void didSelectRow(TableView* tableView, const TableIndexPath& indexPath) override;
    QList<TableViewRowAction> trailingSwipeActions(TableView*, const TableIndexPath& indexPath) override;

    void didScroll(TableView*) override;

    // Search: the results screen gets the text; a chosen result opens here.
    void openSearchResult(const SessionRef& session) override;
    void updateSearchResults(SearchController* searchController) override;
    void presentSearchController(SearchController* searchController) override;
    void didDismissSearchController(SearchController* searchController) override;

    // Empty state.
    EmptyStateText titleForEmptyState(EmptyStateView*) override;
    EmptyStateText descriptionForEmptyState(EmptyStateView*) override;

    // SessionsViewControllerCellDelegate.
    void didTapMore(const SessionRef& session) override { showMoreMenu(session); }
    void didTapPlay(const SessionRef& session) override { playPreview(session); }
    void didTapPause(const SessionRef&) override { stopPreview(); }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void showEmptyDetail();
    void setupViews();
    void setupNavigationButtons();
    void refreshRow(const SessionRef& session);
    SessionRef sessionAt(const TableIndexPath& indexPath) const;
    void openFolder(const SessionRef& folder);
    void showSheet(const QString& title, std::vector<Alert::Action> actions);
    void showAlert(const Alert& alert, std::function<void(AlertController*)> completion = {});
    void showSimpleAlert(const QString& title);
    // The title shown above a section: none above a section without rows.
    QString shownSectionTitle(int section) const;
    // After an operation could not write its rows.
    void reloadAfterFailure();

    Ui::SessionsViewController* ui_;
    SessionListContents contents_;
    QPointer<TableView> tableView_;
    QPointer<SessionsViewHeader> header_;
    QPointer<QToolButton> moreButton_;
    QPointer<QToolButton> createFolderButton_;
    QPointer<QToolButton> searchButton_;
    SessionPreview preview_;
    QPointer<ActionSheet> sheet_;
    QPointer<EmptyStateView> emptyState_;
    QPointer<SearchController> searchController_;
    QPointer<SessionsSearchResultsController> searchResults_;
    SessionOperations operations_;
    Scheduler* scheduler_;
    DisposeBag disposeBag_;
    SessionSharing sharing_ { this, SessionSharing::Host::sessionList, [this] { stopPreview(); } };
};
