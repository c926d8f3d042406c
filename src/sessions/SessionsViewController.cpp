/*
 * Shows the contents of one folder as a sectioned table, with the list logic kept in contents_ and
 * file work done by operations_. contents_ calls its reload handler to refresh the header, the
 * table and the empty state. Action sheets and alerts are built from lists of titles, and their
 * closures hold a QPointer so a late choice does nothing once the screen is gone. The screen is
 * also the delegate of the move picker, the folder creator, the search controller, the empty state
 * and the table. The folder it shows is passed to RecordService at construction and again on each
 * appearance.
 */
#include "sessions/SessionsViewController.h"

#include "audio/RecordService.h"
#include "model/MigrationService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SplitView.h"
#include "platform/gui/TabletWidth.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/TopMostScreen.h"
#include "sessions/SessionEmptyViewController.h"
#include "sessions/SessionPrompts.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsCreateFolderViewController.h"
#include "sessions/SessionsSelectFolderViewController.h"
#include "sessions/SessionsViewControllerCell.h"
#include "sessions/SessionsViewHeader.h"
#include "ui_SessionsViewController.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Page name used for page views and for most button events from this list.
const QString listPage = QStringLiteral("Sessions");
// The sort button alone reports this page name.
const QString sortPage = QStringLiteral("Session");

void logListButton(const QString& name, const QString& page = listPage)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(name, page));
}

}

SessionsViewController::SessionsViewController(SessionRef session, SessionsSort sort, QWidget* parent)
    : SessionsViewController(std::move(session), sort, SessionStore::shared(), parent)
{
}

// contents_ is built from the session, the sort, the store and the settings before the body runs,
// so currentSession() is ready when the recording target is set.
SessionsViewController::SessionsViewController(
    SessionRef session, SessionsSort sort, SessionStore& store, QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::SessionsViewController)
    , contents_(std::move(session), sort, store, Settings::shared())
    , operations_(store)
    , scheduler_(&Scheduler::main())
{
    setWindowTitle(tr("Practice Sessions"));
    RecordService::shared().setCurrentSession(*contents_.currentSession());
    // Every reload of contents_ refreshes the header, the table and the empty state. The null
    // checks cover reloads that arrive before setupViews or during teardown.
    contents_.setReloadHandler([this] {
        updateHeader();
        if (tableView_)
            tableView_->reloadData();
        if (emptyState_)
            emptyState_->reload();
    });
    // The preview refreshes its rows through refreshRow, which only reconfigures a cell that is
    // currently shown.
    preview_.setRowRefresher([this](const SessionRef& row) { refreshRow(row); });
    // Widgets made here show with the screen; made later they would stay hidden.
    setupViews();
}

SessionsViewController::~SessionsViewController()
{
    // The preview is stopped before the widgets are deleted.
    preview_.stopPreview();
    // The table asks this screen for rows while it goes; let it go first.
    delete tableView_;
    // ui_ is deleted after the table, which it also refers to.
    delete ui_;
    qCInfo(lcApp) << "removed session view controller";
}

QString SessionsViewController::emptyStateTitle() { return tr("No Sessions or Folders"); }

QString SessionsViewController::emptyStateDescription()
{
    return tr("Sessions and Folders will display here.\nStart recording a session. 😀");
}

void SessionsViewController::setupViews()
{
    // setupUi must come first, because the table is taken from the generated ui.
    ui_->setupUi(this);
    tableView_ = ui_->tableView;
    Q_ASSERT(tableView_);
    // The header scrolls with the rows, as the list's first view.
    header_ = new SessionsViewHeader;
    // fitHeight sizes the header to its labels so the table header view gets the right height.
    header_->fitHeight();
    tableView_->setTableHeaderView(header_);
    connect(header_->sortButton, &QPushButton::clicked, this, [this] { showSortMenu(); });

    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    // An empty footer: no separators under the last row.
    auto* footer = new QWidget;
    footer->setFixedHeight(0);
    tableView_->setTableFooterView(footer);
    // Registers the cell type that cellForRow gets back from dequeueReusableCell.
    tableView_->registerCell<SessionsViewControllerCell>();
    tableView_->setRowHeight(rowHeight);
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::singleLine);
    tableView_->setSeparatorColorKeyPath(QStringLiteral("TableView.headerBackgroundColor"));
    // Keeps the last row clear of the record button over the list.
    tableView_->setContentInsetBottom(bottomInset);
    ThemeBinding::backgroundColor(tableView_, QStringLiteral("Global.backgroundColor"));
    ThemeBinding::backgroundColor(tableView_->viewport(), QStringLiteral("Global.backgroundColor"));
    ThemeBinding::backgroundColor(header_, QStringLiteral("Global.backgroundColor"));
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    setupNavigationButtons();
    // The empty state sits on the table and takes its texts from titleForEmptyState and
    // descriptionForEmptyState.
    emptyState_ = new EmptyStateView(tableView_);
    emptyState_->setSource(this);
    emptyState_->setDelegate(this);
}

void SessionsViewController::viewDidLoad()
{
    NavigationItem* item = NavigationItem::of(this);
    item->setTitle(tr("Practice Sessions"));
    // The bar shows the more, create folder and search buttons, in that order.
    item->setRightBarItems({ moreButton_, createFolderButton_, searchButton_ });
    // Each deletion announced anywhere reloads this list. The subscription ends through
    // disposeBag_.
    NotificationCenter::defaultCenter()
        .addObserver(NotificationName::didDeleteSession, [this](const Notification&) { reloadSessions(); })
        .disposed(disposeBag_);
    // What the scan at launch registers behind the window shows as it comes; a list out of
    // sight reloads when it appears.
    MigrationService::registeredRows()
        .asObservable()
        .skip(1)
        .subscribe([this](const qint64&) {
            if (isVisible())
                reloadSessions();
        })
        .disposed(disposeBag_);

    // Passing the current sort as "previous" applies the button text and the contents for the
    // present order without changing it.
    updateSort(sort());
}

void SessionsViewController::setupNavigationButtons()
{
    // Each bar button calls the given member function when clicked and stays hidden until the bar
    // places it.
    auto makeButton = [this](const QString& image, const QString& name, void (SessionsViewController::*action)()) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setFixedSize(30, 30);
        button->setAutoRaise(true);
        // Flat in the bar: a faint shade under the pointer, not the style's dark panel.
        button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"
                                             "QToolButton:hover, QToolButton:pressed "
                                             "{ background: rgba(128, 128, 128, 50); border-radius: 6px; }"));
        button->setIconSize(QSize(16, 16));
        // In the bar's text colour, through every theme switch.
        ThemeBinding::iconFollowsText(button, image);
        button->hide(); // the navigation bar shows it
        connect(button, &QToolButton::clicked, this, action);
        return button;
    };
    moreButton_
        = makeButton(QStringLiteral("icon_more_16"), QStringLiteral("moreButton"), &SessionsViewController::moreAction);
    createFolderButton_ = makeButton(QStringLiteral("folder_create"), QStringLiteral("createFolderButton"),
        &SessionsViewController::createFolderAction);
    searchButton_ = makeButton(
        QStringLiteral("icon_search_16"), QStringLiteral("searchButton"), &SessionsViewController::searchAction);
}

void SessionsViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The list is read again each time it is about to show, so changes made elsewhere appear.
    reloadSessions();
    if (NavigationController* navigation = NavigationController::of(this))
        navigation->animateBarOpacity(1.0, 300);
}

void SessionsViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(listPage));
    // After going back, the next recording goes into the folder shown again.
    RecordService::shared().setCurrentSession(*currentSession());
}

void SessionsViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // Leaving the screen stops any preview that is playing.
    stopPreview();
}

void SessionsViewController::updateSort(SessionsSort previous)
{
    if (header_) {
        // The sort button text is updated and the header refitted before contents_ re-sorts.
        header_->sortButton->setText(contents_.sortButtonText());
        header_->fitHeight();
    }
    contents_.updateSort(previous);
}

void SessionsViewController::updateHeader()
{
    if (!header_)
        return;
    header_->titleLabel->setText(contents_.headerTitle());
    header_->fileCountLabel->setText(contents_.headerCountText());
    header_->fitHeight();
}

const QList<std::pair<QString, SessionsSort>>& SessionsViewController::sortChoices()
{
    // The menu order is Score, Type, Name, Date, Size. Each title is also the text logged when
    // that order is chosen.
    static const QList<std::pair<QString, SessionsSort>> choices = {
        { QStringLiteral("Score"), SessionsSort::score },
        { QStringLiteral("Type"), SessionsSort::type },
        { QStringLiteral("Name"), SessionsSort::name },
        { QStringLiteral("Date"), SessionsSort::date },
        { QStringLiteral("Size"), SessionsSort::size },
    };
    return choices;
}

void SessionsViewController::selectSort(SessionsSort sort, const QString& title)
{
    // The old order is read before setSort, so updateSort can compare the two.
    const SessionsSort previous = contents_.sort();
    contents_.setSort(sort);
    updateSort(previous);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::sessionSortChanged(title));
}

void SessionsViewController::showSheet(const QString& title, std::vector<Alert::Action> actions)
{
    auto* sheet = new ActionSheet(title, std::move(actions));
    // sheet_ keeps the last sheet shown.
    sheet_ = sheet;
    // A popover in a tablet-wide window, centred on the list.
    sheet->showFrom(this, this, true);
}

void SessionsViewController::showSortMenu()
{
    logListButton(QStringLiteral("Sort"), sortPage);
    std::vector<Alert::Action> actions;
    QPointer<SessionsViewController> list(this);
    for (const auto& [title, order] : sortChoices()) {
        // Each entry captures its own order and title. The QPointer skips the change if the list
        // has been destroyed.
        actions.push_back({ title, Alert::ActionStyle::Default, [list, title, order] {
                               if (list)
                                   list->selectSort(order, title);
                           } });
    }
    actions.push_back({ tr("Cancel"), Alert::ActionStyle::Cancel, {} });
    showSheet(tr("Select Sort"), std::move(actions));
}

QStringList SessionsViewController::moreMenuTitles(const Session& session)
{
    // For a recording with practice data and a file on disk, the entries are: Share Practice Clip,
    // Share Recording File, Analyze, Rename, Move, Delete, Cancel. A folder gets only Rename,
    // Move, Delete, Cancel. The titles must match the strings that showMoreMenu compares.
    QStringList titles;
    if (!session.isDirectory) {
        if (session.data)
            titles << QStringLiteral("Share Practice Clip");
        const QString path = session.filePath();
        if (!path.isEmpty() && QFileInfo(path).isFile())
            titles << QStringLiteral("Share Recording File") << QStringLiteral("Analyze");
    }
    titles << QStringLiteral("Rename") << QStringLiteral("Move") << QStringLiteral("Delete")
           << QStringLiteral("Cancel");
    return titles;
}

void SessionsViewController::showMoreMenu(const SessionRef& session)
{
    // A missing or invalidated row shows no menu and reloads the list instead.
    if (!session || session->isInvalidated()) {
        reloadSessions();
        return;
    }
    logListButton(session->isDirectory ? QStringLiteral("More Folder Action") : QStringLiteral("More Session Action"));
    QPointer<SessionsViewController> list(this);
    std::vector<Alert::Action> actions;
    for (const QString& title : moreMenuTitles(*session)) {
        if (title == QLatin1String("Cancel")) {
            actions.push_back({ title, Alert::ActionStyle::Cancel, {} });
            continue;
        }
        const auto style
            = title == QLatin1String("Delete") ? Alert::ActionStyle::Destructive : Alert::ActionStyle::Default;
        // The closure keeps the session alive and picks the action by comparing the title, so each
        // title from moreMenuTitles needs a matching branch here.
        actions.push_back({ title, style, [list, title, session] {
                               if (!list)
                                   return;
                               if (title == QLatin1String("Share Practice Clip"))
                                   list->sharePracticeClip(session);
                               else if (title == QLatin1String("Share Recording File"))
                                   list->shareRecordingFile(session);
                               else if (title == QLatin1String("Analyze"))
                                   list->analyze(session);
                               else if (title == QLatin1String("Rename"))
                                   list->showRenameAlert(session);
                               else if (title == QLatin1String("Move"))
                                   list->showMovePicker(session);
                               else if (title == QLatin1String("Delete"))
                                   list->showDeleteAlert(session);
                           } });
    }
    // The sheet is titled with the file name, or left empty when there is none.
    showSheet(session->filename().value_or(QString()), std::move(actions));
}

void SessionsViewController::analyze(const SessionRef& session)
{
    logListButton(QStringLiteral("Analyze Session"));
    stopPreview();
    // The live object (a SessionRef), so the player sees later changes to the row.
    NotificationCenter::defaultCenter().post(NotificationName::didSelectAnalyzeSession, session);
}

void SessionsViewController::createFolderAction()
{
    logListButton(QStringLiteral("Create Folder"));
    SessionsCreateFolderViewController::present(this, currentSession(), this);
}

void SessionsViewController::searchAction()
{
    logListButton(QStringLiteral("Search"));
    searchController()->setActive(true);
}

SessionsSearchResultsController* SessionsViewController::searchResultsController()
{
    // Created on first use with the list's store, then reused.
    if (!searchResults_)
        searchResults_ = new SessionsSearchResultsController(*contents_.store());
    return searchResults_;
}

SearchController* SessionsViewController::searchController()
{
    // Created on first use. This screen updates the results, acts as the delegate and is the
    // fallback host.
    if (!searchController_) {
        searchController_ = new SearchController(searchResultsController(), this);
        searchController_->setSearchResultsUpdater(this);
        searchController_->setDelegate(this);
        searchController_->setPlaceholder(tr("Search"));
        searchController_->setFallbackHost(this);
    }
    return searchController_;
}

void SessionsViewController::updateSearchResults(SearchController* search)
{
    searchResultsController()->updateSearchResults(search->text());
}

void SessionsViewController::presentSearchController(SearchController* search)
{
    // The results send their selection back to openSearchResult through this screen.
    searchResultsController()->setDelegate(this);
    if (isTabletWide(this)) {
        search->presentOver(this, true);
        return;
    }
    // Phone-wide, the search covers the whole tab container holding the list, its tab
    // bar included; without one nothing is presented.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(ancestor)) {
            search->presentOver(tabs, true);
            return;
        }
    }
}

// The cancel button is hidden each time the search is dismissed.
void SessionsViewController::didDismissSearchController(SearchController* search) { search->cancelButton()->hide(); }

void SessionsViewController::openSearchResult(const SessionRef& session)
{
    logListButton(QStringLiteral("Session Search Selected"));
    // The search is closed before anything opens. A null result only closes it.
    if (searchController_)
        searchController_->setActive(false);
    if (!session)
        return;
    if (session->isDirectory) {
        openFolder(session);
        return;
    }
    // A result is always presented from the list, whatever the split view shows.
    stopPreview();
    present(new NavigationController(new SessionViewController(session, false, false)), PresentationStyle::fullWindow(),
        true);
}

void SessionsViewController::openSession(const SessionRef& session)
{
    stopPreview();
    auto* navigation = new NavigationController(new SessionViewController(session, false, false));
    // Beside the list when the split view shows two columns; else over everything.
    if (SplitView* split = SplitView::of(this); split && !split->isCollapsed()) {
        split->showDetail(navigation);
        return;
    }
    presentOnTopMostScreen(navigation, PresentationStyle::fullWindow(), true, {}, window());
}

void SessionsViewController::didScroll(TableView*)
{
    // Scrolling the list closes an active search.
    if (searchController_ && searchController_->isActive())
        searchController_->setActive(false);
}

void SessionsViewController::openFolder(const SessionRef& folder)
{
    // Pushes a new list for that folder with the same sort and store. Without a navigation
    // controller nothing happens.
    if (NavigationController* navigation = NavigationController::of(this))
        navigation->pushViewController(new SessionsViewController(folder, sort(), *contents_.store()), true);
}

EmptyStateText SessionsViewController::titleForEmptyState(EmptyStateView*)
{
    return { emptyStateTitle(), EmptyStateView::systemFont(18, true) };
}

EmptyStateText SessionsViewController::descriptionForEmptyState(EmptyStateView*)
{
    return { emptyStateDescription(), EmptyStateView::systemFont(14, false) };
}

QStringList SessionsViewController::folderMenuTitles(const Session& folder)
{
    // The recordings folder itself can't be renamed, moved or deleted, so it only offers Delete
    // All Sessions and Cancel. Any other folder gets Rename, Move, Delete Folder, Delete All
    // Sessions, Cancel.
    QStringList titles;
    if (!FileSystem::pathsEqual(folder.filePath(), Paths::sessions()))
        titles << QStringLiteral("Rename") << QStringLiteral("Move") << QStringLiteral("Delete Folder");
    titles << QStringLiteral("Delete All Sessions") << QStringLiteral("Cancel");
    return titles;
}

void SessionsViewController::moreAction()
{
    const SessionRef folder = currentSession();
    if (!folder || folder->isInvalidated()) {
        reloadSessions();
        return;
    }
    logListButton(QStringLiteral("More Folder Navigation Action"));
    QPointer<SessionsViewController> list(this);
    std::vector<Alert::Action> actions;
    for (const QString& title : folderMenuTitles(*folder)) {
        if (title == QLatin1String("Cancel")) {
            actions.push_back({ title, Alert::ActionStyle::Cancel, {} });
            continue;
        }
        // Rename and Move use the default style. Delete Folder and Delete All Sessions are
        // destructive.
        const auto style = title == QLatin1String("Rename") || title == QLatin1String("Move")
            ? Alert::ActionStyle::Default
            : Alert::ActionStyle::Destructive;
        actions.push_back({ title, style, [list, title] {
                               if (!list)
                                   return;
                               // The folder shown when the entry is chosen.
                               const SessionRef shown = list->currentSession();
                               if (title == QLatin1String("Rename"))
                                   list->showRenameAlert(shown);
                               else if (title == QLatin1String("Move"))
                                   list->showMovePicker(shown);
                               else if (title == QLatin1String("Delete Folder"))
                                   list->showDeleteAlert(shown);
                               else
                                   list->showDeleteAllAlert(shown);
                           } });
    }
    showSheet(folder->displayName(), std::move(actions));
}

void SessionsViewController::showAlert(const Alert& alert, std::function<void(AlertController*)> completion)
{
    SessionPrompts::present(this, alert, std::move(completion));
}

void SessionsViewController::showSimpleAlert(const QString& title) { SessionPrompts::presentNotice(this, title); }

void SessionsViewController::showRenameAlert(const SessionRef& session)
{
    if (!session)
        return;
    logListButton(session->isDirectory ? QStringLiteral("Rename Folder") : QStringLiteral("Rename Session"));
    stopPreview();
    // renameOn gives the prompt what to do with the entered text for this session.
    SessionPrompts::presentRename(this, session, SessionPrompts::renameOn(this, session));
}

void SessionsViewController::rename(const SessionRef& session, const std::optional<QString>& text)
{
    if (!session || session->isInvalidated()) {
        reloadSessions();
        return;
    }
    // Each outcome leads to a prompt, a silent return, or the success path below.
    const SessionOperations::Result result = operations_.rename(session, text);
    switch (result.outcome) {
    case SessionOperations::Outcome::nameRequired:
        showSimpleAlert(tr("Name Required"));
        return;
    case SessionOperations::Outcome::nameExists:
        showSimpleAlert(tr("Name Already Exists"));
        return;
    case SessionOperations::Outcome::writeFailed:
        reloadAfterFailure();
        // A failed write reloads this list and the others, then shows the same refusal prompt as
        // the cases below.
        [[fallthrough]];
    case SessionOperations::Outcome::nameNotAllowed:
    case SessionOperations::Outcome::inProgress:
    case SessionOperations::Outcome::diskFailed:
    case SessionOperations::Outcome::notHeld:
        SessionPrompts::presentRenameRefused(
            this, session, result, text.value_or(QString()), SessionPrompts::renameOn(this, session));
        return;
    case SessionOperations::Outcome::unchanged:
    case SessionOperations::Outcome::refused:
        return;
    case SessionOperations::Outcome::done:
        break;
    }
    // The renamed item is the folder shown here when it is the same object or has the same path.
    // In that case the recording target and the header title are refreshed.
    if (session.get() == currentSession().get()
        || FileSystem::pathsEqual(session->filePath(), currentSession()->filePath())) {
        RecordService::shared().setCurrentSession(*currentSession());
        contents_.updateHeader();
        updateHeader();
    }
    reloadSessions();
    if (session->isDirectory) {
        SessionOperations::showBanner(tr("Success"), tr("Folder Renamed"));
        // A folder rename is logged as the cleaned name with "- Folder" appended.
        VeltoroAnalytics::shared().log(
            VeltoroAppEvent::sessionRenamed(result.cleanedName + QStringLiteral("- Folder")));
    } else {
        SessionOperations::showBanner(tr("Success"), tr("Session Renamed"));
        VeltoroAnalytics::shared().log(VeltoroAppEvent::sessionRenamed(result.cleanedName));
    }
}

void SessionsViewController::updatePaths(DatabaseWrite& write, const Session& session, const QString& newPath)
{
    operations_.updatePaths(write, session, newPath);
}

void SessionsViewController::showMovePicker(const SessionRef& session)
{
    if (!session)
        return;
    logListButton(session->isDirectory ? QStringLiteral("Move Folder") : QStringLiteral("Move Session"));
    stopPreview();
    // Move mode leaves out the session's own subtree. This screen is the delegate, so the choice
    // comes back through moveSession.
    SessionsSelectFolderViewController::present(this, SessionsSelectFolderType::move, session, this);
}

void SessionsViewController::moveSession(const SessionRef& session, const SessionRef& folder)
{
    if (!session || !folder)
        return;
    // Outcomes not listed below return without a message.
    const SessionOperations::Result result = operations_.move(session, *folder);
    switch (result.outcome) {
    case SessionOperations::Outcome::diskFailed:
        ErrorReporter::recordError(QStringLiteral("sessions"), result.error);
        SessionOperations::showBanner(tr("Unable to Move Session"), result.error);
        return;
    case SessionOperations::Outcome::writeFailed:
        reloadAfterFailure();
        return;
    case SessionOperations::Outcome::inProgress:
        SessionPrompts::presentStillBeingSaved(this, *session);
        return;
    case SessionOperations::Outcome::notHeld:
        SessionPrompts::presentNotHeld(
            this, session->isDirectory ? tr("Unable to Move Folder") : tr("Unable to Move Session"), result.error);
        return;
    case SessionOperations::Outcome::done:
        break;
    default:
        return;
    }
    // After a successful move, the row is removed only if the session is still in this list's
    // contents.
    if (const auto position = contents_.indexPath(session.get()))
        removeRow(*position);
    SessionOperations::showBanner(tr("Success"), session->isDirectory ? tr("Folder Moved") : tr("Session Moved"));
}

void SessionsViewController::removeRow(const SessionListContents::IndexPath& indexPath)
{
    if (!tableView_)
        return;
    // What contents_.removeRow returns decides whether the whole section or only the row is
    // deleted with animation.
    tableView_->reloadData();
    if (contents_.removeRow(indexPath))
        tableView_->deleteSections({ indexPath.section }, true);
    else
        tableView_->deleteRows({ { indexPath.section, indexPath.row } }, true);
    // The header count and the empty state follow the removal.
    contents_.updateHeader();
    updateHeader();
    if (emptyState_)
        emptyState_->reload();
}

void SessionsViewController::showDeleteAlert(const SessionRef& session)
{
    if (!session)
        return;
    logListButton(session->isDirectory ? QStringLiteral("Delete Folder") : QStringLiteral("Delete Session"));
    stopPreview();
    QPointer<SessionsViewController> list(this);
    // The folder title warns that the sessions inside are deleted too. Confirming calls
    // deleteSession only if the list still exists.
    showAlert({ session->isDirectory ? tr("Delete Folder and Sessions Inside?") : tr("Delete Session?"),
        session->displayName(),
        { { tr("Delete"), Alert::ActionStyle::Destructive,
              [list, session] {
                  if (list)
                      list->deleteSession(session);
              } },
            { tr("Cancel"), Alert::ActionStyle::Default, {} } } });
}

void SessionsViewController::deleteSession(const SessionRef& session)
{
    if (!session || session->isInvalidated()) {
        reloadSessions();
        return;
    }
    // The kind, the paths and the row position are read before the delete runs.
    const bool folder = session->isDirectory;
    const QString deletedPath = session->filePath();
    const QString shownPath = currentSession()->filePath();
    const auto position = contents_.indexPath(session.get());
    const SessionOperations::Result result = operations_.deleteSession(session);
    if (result.outcome == SessionOperations::Outcome::writeFailed) {
        reloadAfterFailure();
        return;
    }
    // A recording still being saved and a file not held each show their prompt. The return below
    // then stops for any outcome that is not ok.
    if (result.outcome == SessionOperations::Outcome::inProgress)
        SessionPrompts::presentStillBeingSaved(this, *session);
    if (result.outcome == SessionOperations::Outcome::notHeld)
        SessionPrompts::presentNotHeld(
            this, folder ? tr("Unable to Delete Folder") : tr("Unable to Delete Session"), result.error);
    if (!result.ok())
        return;
    SessionOperations::showBanner(tr("Success"), folder ? tr("Folder Deleted") : tr("Session Deleted"));
    showEmptyDetail();
    // Deleting the folder this list shows (reached through moreAction) goes back one screen.
    // Otherwise only the row is removed.
    if (FileSystem::pathsEqual(deletedPath, shownPath)) {
        if (NavigationController* navigation = NavigationController::of(this))
            navigation->popViewController(true);
    } else if (position) {
        removeRow(*position);
    }
}

void SessionsViewController::showDeleteAllAlert(const SessionRef& folder)
{
    if (!folder)
        return;
    logListButton(QStringLiteral("Delete All Sessions"));
    stopPreview();
    QPointer<SessionsViewController> list(this);
    showAlert({ tr("Delete All Sessions in Folder?"), folder->displayName(),
        { { tr("Delete"), Alert::ActionStyle::Destructive,
              [list, folder] {
                  if (list)
                      list->deleteAllSessions(folder);
              } },
            { tr("Cancel"), Alert::ActionStyle::Default, {} } } });
}

void SessionsViewController::deleteAllSessions(const SessionRef& folder)
{
    if (!folder)
        return;
    // Only a notHeld outcome stops here with a prompt. Every other outcome reloads the list and
    // clears the detail column.
    const SessionOperations::Result result = operations_.deleteAllSessions(*folder);
    if (result.outcome == SessionOperations::Outcome::notHeld) {
        SessionPrompts::presentNotHeld(this, tr("Unable to Delete Sessions"), result.error);
        return;
    }
    reloadSessions();
    showEmptyDetail();
}

void SessionsViewController::showEmptyDetail()
{
    // A detail that showed a deleted recording gives way to the placeholder.
    SplitView* split = SplitView::of(this);
    // Only a split view that shows two columns gets the placeholder.
    if (split && !split->isCollapsed())
        split->showDetail(new SessionEmptyViewController);
}

void SessionsViewController::createFolder(const QString& name, const SessionRef& location)
{
    if (!location)
        return;
    QString notHeld;
    // notHeld is filled with a message when the file can't be held. It is checked after the
    // reload, separately from whether a folder was created.
    const SessionRef created = operations_.createFolder(name, *location, &notHeld);
    reloadSessions();
    if (!notHeld.isEmpty())
        SessionPrompts::presentNotHeld(this, tr("Unable to Create Folder"), notHeld);
    if (!created)
        return;
    QPointer<SessionsViewController> list(this);
    // The new folder opens after openNewFolderDelayMs, unless the list is gone or the folder was
    // invalidated in the meantime. The pending call is tied to disposeBag_.
    scheduler_
        ->schedule(std::chrono::milliseconds(openNewFolderDelayMs),
            [list, created] {
                if (list && !created->isInvalidated())
                    list->openFolder(created);
            })
        .disposed(disposeBag_);
}

void SessionsViewController::reloadAfterFailure()
{
    reloadSessions();
    // Other lists read the rows again too.
    NotificationCenter::defaultCenter().post(NotificationName::didDeleteSession);
}

int SessionsViewController::numberOfRows(TableView*, int section)
{
    const auto& items = contents_.sectionItems();
    // A section outside the contents has zero rows.
    return section >= 0 && std::size_t(section) < items.size() ? int(items[section].size()) : 0;
}

SessionRef SessionsViewController::sessionAt(const TableIndexPath& indexPath) const
{
    const auto& items = contents_.sectionItems();
    if (indexPath.section < 0 || std::size_t(indexPath.section) >= items.size())
        return nullptr;
    const auto& rows = items[indexPath.section];
    // Returns null for any index outside the sections or rows, and callers treat that as no row.
    return indexPath.row >= 0 && std::size_t(indexPath.row) < rows.size() ? rows[indexPath.row] : nullptr;
}

TableViewCell* SessionsViewController::cellForRow(TableView* table, const TableIndexPath& indexPath)
{
    // Cells are reused, so the session and the delegate are set again and configure is run on
    // every call.
    auto* cell = table->dequeueReusableCell<SessionsViewControllerCell>();
    cell->session = sessionAt(indexPath);
    cell->configure();
    cell->setAutoFillBackground(false);
    cell->setDelegate(this);
    return cell;
}

QString SessionsViewController::shownSectionTitle(int section) const
{
    // The size order keeps its one section in an empty folder; a title above nothing, over
    // "No Sessions or Folders", would only puzzle.
    const auto& items = contents_.sectionItems();
    // Returns an empty title for an empty or unknown section. Both heightForHeader and
    // viewForHeader use that to hide the header.
    if (section < 0 || std::size_t(section) >= items.size() || items[std::size_t(section)].empty())
        return {};
    return contents_.sectionTitle(section);
}

qreal SessionsViewController::heightForHeader(TableView*, int section)
{
    // A section without a title collapses to the least normal height.
    return shownSectionTitle(section).isEmpty() ? TableView::leastNormalHeight : sectionHeaderHeight;
}

QWidget* SessionsViewController::viewForHeader(TableView* table, int section)
{
    const QString title = shownSectionTitle(section);
    if (title.isEmpty())
        return nullptr;
    auto* view = new QWidget;
    // The table gives it the viewport's width; the label keeps 15 points from each side.
    view->resize(table->viewport()->width(), int(sectionHeaderHeight));
    ThemeBinding::backgroundColor(view, QStringLiteral("TableView.headerBackgroundColor"));
    auto* label = new QLabel(title, view);
    label->setObjectName(QStringLiteral("sectionTitleLabel"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(15, 0, 15, 0);
    row->addWidget(label);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setBold(true);
    label->setFont(font);
    ThemeBinding::textColor(label, QStringLiteral("Global.secondaryTextColor"));
    return view;
}

// The search closes and the row is deselected before the folder or recording opens.
void SessionsViewController::didSelectRow(TableView* table, const TableIndexPath& indexPath)
{
    if (searchController_)
        searchController_->setActive(false);
    table->deselectRow(indexPath, true);
    const SessionRef session = sessionAt(indexPath);
    if (!session)
        return;
    if (session->isDirectory)
        openFolder(session);
    else
        openSession(session);
}

QList<TableViewRowAction> SessionsViewController::trailingSwipeActions(TableView*, const TableIndexPath& indexPath)
{
    const SessionRef session = sessionAt(indexPath);
    if (!session)
        return {};
    QPointer<SessionsViewController> list(this);
    // A swipe offers a single Delete action, which goes through the same confirmation alert as the
    // menu.
    TableViewRowAction remove;
    remove.style = TableViewRowAction::Style::destructive;
    remove.title = tr("Delete");
    remove.handler = [list, session](const TableIndexPath&) {
        if (!list)
            return;
        logListButton(
            session->isDirectory ? QStringLiteral("Swipe Delete Folder") : QStringLiteral("Swipe Delete Session"));
        list->showDeleteAlert(session);
    };
    return { remove };
}

void SessionsViewController::refreshRow(const SessionRef& session)
{
    if (!tableView_)
        return;
    // Nothing happens for a session that is no longer in the contents or whose cell is not
    // currently shown.
    const auto position = contents_.indexPath(session.get());
    if (!position)
        return;
    if (auto* cell
        = qobject_cast<SessionsViewControllerCell*>(tableView_->cellForRow({ position->section, position->row }))) {
        cell->session = session;
        cell->configure();
    }
}
