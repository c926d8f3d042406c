#pragma once

#include "model/SessionStore.h"
#include "platform/gui/TableView.h"
#include "platform/gui/ViewController.h"
#include "sessions/SessionsSelectFolderViewControllerDelegate.h"
#include "ui/WeakDelegate.h"

#include <QPointer>
#include <optional>
#include <vector>

class QToolButton;

enum class SessionsSelectFolderType { select, move };

// The folder picker: "Top Folder" (the recordings folder itself) and every folder of
// the library at any depth, sorted by name. In move mode the moved folder and all
// below it are left out. A choice dismisses the picker and then reports once.
class SessionsSelectFolderViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    SessionsSelectFolderViewController(
        SessionsSelectFolderType type, SessionRef currentSession, QWidget* parent = nullptr);
    SessionsSelectFolderViewController(
        SessionsSelectFolderType type, SessionRef currentSession, SessionStore& store, QWidget* parent = nullptr);
    ~SessionsSelectFolderViewController() override;

    // Wraps the picker in a new navigation screen and presents it full-window from `presenter`.
    static SessionsSelectFolderViewController* present(ViewController* presenter, SessionsSelectFolderType type,
        SessionRef currentSession, SessionsSelectFolderViewControllerDelegate* delegate);
    static PresentationStyle presentationStyle() { return PresentationStyle::fullWindow(); }

    TableView* tableView();
    SessionsSelectFolderViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(SessionsSelectFolderViewControllerDelegate* delegate) { delegate_.set(delegate); }
    const std::optional<std::vector<SessionRef>>& folders() const { return folders_; }
    const SessionRef& currentSession() const { return currentSession_; }
    SessionsSelectFolderType type() const { return type_; }
    QToolButton* closeButton() const { return closeButton_; }

    static constexpr qreal rowHeight = 64;
    QString title() const;
    QString pageName() const;
    // The row texts of a folder: its name without extension, and its parent's name
    // ("Top Folder" for the recordings folder itself).
    static QString titleFor(const Session& folder);
    static QString subtitleFor(const Session& folder);

    void closeAction();

    // TableViewDataSource and TableViewDelegate.
    int numberOfRows(TableView*, int) override { return folders_ ? int(folders_->size()) : 0; }
    TableViewCell* cellForRow(TableView* tableView, const TableIndexPath& indexPath) override;
    qreal heightForRow(TableView*, const TableIndexPath&) override { return rowHeight; }
    qreal heightForHeader(TableView*, int) override { return TableView::leastNormalHeight; }
    qreal heightForFooter(TableView*, int) override { return TableView::leastNormalHeight; }
    void didSelectRow(TableView* tableView, const TableIndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void loadFolders();
    void dismissPicker();

    QPointer<TableView> tableView_;
    WeakDelegate<SessionsSelectFolderViewControllerDelegate> delegate_;
    std::optional<std::vector<SessionRef>> folders_;
    SessionRef currentSession_;
    SessionsSelectFolderType type_;
    SessionStore& store_;
    QPointer<QToolButton> closeButton_;
    bool reported_ = false;
};
