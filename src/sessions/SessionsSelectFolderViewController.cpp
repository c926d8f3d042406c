/*
 * Builds the folder picker that is shown in select mode and in move mode. The constructor stores
 * the mode, the session being moved (or a fresh empty one) and the store. viewDidLoad applies the
 * theme, calls loadFolders to fill folders_ and reload the table, and adds the close button.
 * cellForRow reads folders_ to fill each row. didSelectRow dismisses the picker first and then
 * makes one delegate call, using values it copied before the dismissal, and reported_ blocks any
 * later selection.
 */
#include "sessions/SessionsSelectFolderViewController.h"

#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "model/VeltoroAnalytics.h"
#include "platform/FileSystem.h"
#include "platform/gui/FormCardScreen.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ThemeBinding.h"
#include "sessions/SessionsSelectFolderCell.h"

#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

SessionsSelectFolderViewController::SessionsSelectFolderViewController(
    SessionsSelectFolderType type, SessionRef currentSession, QWidget* parent)
    : SessionsSelectFolderViewController(type, std::move(currentSession), SessionStore::shared(), parent)
{
}

// A null currentSession is replaced by an empty Session, so loadFolders and didSelectRow can
// dereference currentSession_ without a check.
SessionsSelectFolderViewController::SessionsSelectFolderViewController(
    SessionsSelectFolderType type, SessionRef currentSession, SessionStore& store, QWidget* parent)
    : ViewController(parent)
    , currentSession_(currentSession ? std::move(currentSession) : std::make_shared<Session>())
    , type_(type)
    , store_(store)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Calling tableView() here creates the table on first use, so the layout holds it from the
    // start.
    layout->addWidget(tableView());
}

SessionsSelectFolderViewController::~SessionsSelectFolderViewController()
{
    // The table asks this screen for rows while it goes; let it go first.
    delete tableView_;
}

// Returns null when there is no presenter. The QPointer also turns the result into null if the
// picker is destroyed while it is being presented.
SessionsSelectFolderViewController* SessionsSelectFolderViewController::present(ViewController* presenter,
    SessionsSelectFolderType type, SessionRef currentSession, SessionsSelectFolderViewControllerDelegate* delegate)
{
    if (!presenter)
        return nullptr;
    auto* picker = new SessionsSelectFolderViewController(type, std::move(currentSession));
    picker->setDelegate(delegate);
    QPointer<SessionsSelectFolderViewController> guard(picker);
    presenter->present(new NavigationController(picker), presentationStyle(), true);
    return guard;
}

TableView* SessionsSelectFolderViewController::tableView()
{
    // The table is built once and reused; each call after that returns the same widget.
    if (!tableView_) {
        tableView_ = new TableView(this);
        tableView_->setObjectName(QStringLiteral("folderTable"));
        tableView_->setDataSource(this);
        tableView_->setDelegate(this);
        // An empty footer: no separators under the last row.
        auto* footer = new QWidget;
        footer->setFixedHeight(0);
        tableView_->setTableFooterView(footer);
        // The row height matches what heightForRow reports, so the table and the data source
        // agree.
        tableView_->setRowHeight(rowHeight);
    }
    return tableView_;
}

QString SessionsSelectFolderViewController::title() const
{
    return type_ == SessionsSelectFolderType::move ? tr("Move To") : tr("Select Folder");
}

QString SessionsSelectFolderViewController::pageName() const
{
    return type_ == SessionsSelectFolderType::move ? QStringLiteral("Session Move Folder")
                                                   : QStringLiteral("Session Select Folder");
}

void SessionsSelectFolderViewController::viewDidLoad()
{
    NavigationItem* item = NavigationItem::of(this);
    item->setTitle(title());
    setWindowTitle(title());
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    ThemeBinding::backgroundColor(tableView(), QStringLiteral("Global.backgroundColor"));
    ThemeBinding::backgroundColor(tableView()->viewport(), QStringLiteral("Global.backgroundColor"));
    loadFolders();

    auto* close = FormCardScreen::makeCloseButton(this);
    close->hide(); // the navigation bar shows it
    connect(close, &QToolButton::clicked, this, &SessionsSelectFolderViewController::closeAction);
    closeButton_ = close;
    item->setLeftBarItems({ close });
}

void SessionsSelectFolderViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(pageName()));
}

void SessionsSelectFolderViewController::loadFolders()
{
    DatabaseQuery query;
    // This asks for every stored directory at any depth, ordered by filename, before any are left
    // out.
    query.where(QStringLiteral("isDirectory"), true).sorted(QStringLiteral("filename"));
    std::vector<SessionRef> folders;
    const QString moved = currentSession_->filePath();
    for (SessionRef& folder : store_.sessions(query)) {
        // In move mode, a folder is left out when its path equals the moved path or lies below it.
        // For example, when moving "A", both "A" and "A/B" are dropped and "C" stays, so a folder
        // can never be moved into itself.
        if (type_ == SessionsSelectFolderType::move) {
            const QString path = folder->filePath();
            if (FileSystem::pathsEqual(path, moved) || FileSystem::liesBelow(path, moved))
                continue;
        }
        folders.push_back(std::move(folder));
    }
    // The recordings folder itself: never stored, so it has no name and no folder.
    auto top = std::make_shared<Session>();
    top->name = QStringLiteral("Session");
    top->id = newUniqueId<Session>();
    // The top row is placed first, at index 0, above the sorted folders, and gets a fresh id.
    folders.insert(folders.begin(), std::move(top));
    folders_ = std::move(folders);
    // folders_ is filled before the reload, so numberOfRows and cellForRow read the new list.
    tableView()->reloadData();
}

QString SessionsSelectFolderViewController::titleFor(const Session& folder) { return folder.displayName(); }

QString SessionsSelectFolderViewController::subtitleFor(const Session& folder)
{
    // Returns the name of the parent directory. For ".../Piano/Scales" that is "Piano". The
    // recordings folder itself gets the fixed "Top Folder" instead.
    const QString path = FileSystem::standardizedPath(folder.filePath());
    if (FileSystem::pathsEqual(path, Paths::sessions()))
        return tr("Top Folder");
    return QFileInfo(QFileInfo(path).path()).fileName();
}

TableViewCell* SessionsSelectFolderViewController::cellForRow(TableView*, const TableIndexPath& indexPath)
{
    // Each call makes a new cell instead of reusing one. An index outside folders_ gets a cell
    // with empty labels.
    auto* cell = new SessionsSelectFolderCell;
    if (folders_ && indexPath.row >= 0 && std::size_t(indexPath.row) < folders_->size()) {
        const Session& folder = *(*folders_)[std::size_t(indexPath.row)];
        cell->textLabel()->setText(titleFor(folder));
        cell->detailTextLabel()->setText(subtitleFor(folder));
    }
    return cell;
}

void SessionsSelectFolderViewController::dismissPicker()
{
    if (NavigationController* navigation = NavigationController::of(this))
        navigation->dismiss(true);
    else
        dismiss(true);
}

void SessionsSelectFolderViewController::closeAction() { dismissPicker(); }

void SessionsSelectFolderViewController::didSelectRow(TableView*, const TableIndexPath& indexPath)
{
    // Only the first selection reports. Taps that arrive while the dismissal runs are ignored.
    if (reported_)
        return;
    // Hold what is needed: the dismissal may delete this screen later.
    const std::optional<std::vector<SessionRef>> folders = folders_;
    const SessionRef moved = currentSession_;
    SessionsSelectFolderViewControllerDelegate* delegate = delegate_.get();
    const SessionsSelectFolderType type = type_;
    reported_ = true;
    dismissPicker();
    // The index is checked against the copied list, not the member, because this screen may
    // already be gone. With no delegate, the picker still closes but reports nothing.
    if (!folders || indexPath.row < 0 || std::size_t(indexPath.row) >= folders->size() || !delegate)
        return;
    const SessionRef chosen = (*folders)[std::size_t(indexPath.row)];
    if (type == SessionsSelectFolderType::move)
        delegate->moveSession(moved, chosen);
    else
        delegate->didSelectFolder(chosen);
}
