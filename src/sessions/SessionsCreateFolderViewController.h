#pragma once

#include "model/SessionStore.h"
#include "sessions/SessionsCreateFolderViewControllerDelegate.h"
#include "sessions/SessionsSelectFolderViewControllerDelegate.h"
#include "ui/SettingsBaseViewController.h"
#include "ui/WeakDelegate.h"

#include <QPointer>

class QToolButton;

// The new-folder form: the name and the location (chosen in the folder picker). Saving
// refuses a name that is already taken on disk in the location, asks the delegate to
// create the folder and closes.
class SessionsCreateFolderViewController : public SettingsBaseViewController,
                                           public SessionsSelectFolderViewControllerDelegate {
    Q_OBJECT
public:
    explicit SessionsCreateFolderViewController(SessionRef session, QWidget* parent = nullptr);

    // Wraps the form in a new navigation screen and presents it full-window from `presenter`.
    static SessionsCreateFolderViewController* present(
        ViewController* presenter, SessionRef location, SessionsCreateFolderViewControllerDelegate* delegate);

    SessionsCreateFolderViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(SessionsCreateFolderViewControllerDelegate* delegate) { delegate_.set(delegate); }
    const SessionRef& session() const { return session_; }

    static inline const QString folderNameTag = QStringLiteral("Folder Name");
    static inline const QString folderLocationTag = QStringLiteral("Folder Location");
    QToolButton* createButton() const { return createButton_; }
    QToolButton* closeButton() const { return closeButton_; }

    void saveAction() { save(); }
    void closeAction();

    // SessionsSelectFolderViewControllerDelegate.
    void didSelectFolder(const SessionRef& folder) override;
    void moveSession(const SessionRef&, const SessionRef&) override { }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    virtual void setupBarButtons();
    virtual void setupForm();
    virtual void save();

private:
    void dismissForm();

    WeakDelegate<SessionsCreateFolderViewControllerDelegate> delegate_;
    SessionRef session_;
    QPointer<QToolButton> createButton_;
    QPointer<QToolButton> closeButton_;
};
