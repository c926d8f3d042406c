/*
 * Runs the new-folder form. `present` builds the controller, wraps it in a navigation screen and
 * shows it full-window; on load it builds the name field and location row and puts Create and
 * Close in the navigation bar. The location starts as the session passed in and is replaced
 * whenever the folder picker calls `didSelectFolder` back, which redraws the location row's detail
 * text. Create runs `save`, which validates the name, refuses forbidden characters or a name
 * already on disk under the location, closes the form and then hands the cleaned name and location
 * to the weak delegate.
 */
#include "sessions/SessionsCreateFolderViewController.h"

#include "model/VeltoroAnalytics.h"
#include "platform/FileSystem.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/FormCardScreen.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/TextRow.h"
#include "sessions/SessionOperations.h"
#include "sessions/SessionPrompts.h"
#include "sessions/SessionsSelectFolderViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

SessionsCreateFolderViewController::SessionsCreateFolderViewController(SessionRef session, QWidget* parent)
    : SettingsBaseViewController(parent)
    , session_(session ? std::move(session) : std::make_shared<Session>())
{
}

SessionsCreateFolderViewController* SessionsCreateFolderViewController::present(
    ViewController* presenter, SessionRef location, SessionsCreateFolderViewControllerDelegate* delegate)
{
    // With no presenter nothing is created and the caller gets nullptr.
    if (!presenter)
        return nullptr;
    auto* form = new SessionsCreateFolderViewController(std::move(location));
    form->setDelegate(delegate);
    // If the form is destroyed while it is being presented, the guard turns null and the caller
    // gets nullptr instead of a dangling pointer.
    QPointer<SessionsCreateFolderViewController> guard(form);
    presenter->present(new NavigationController(form), PresentationStyle::fullWindow(), true);
    return guard;
}

void SessionsCreateFolderViewController::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    navigationItem()->setTitle(tr("Create Folder"));
    setWindowTitle(tr("Create Folder"));
    // Rows are built once, here; a later `didSelectFolder` only refreshes the existing location
    // row.
    setupForm();
    setupBarButtons();
    // The musician came to type a name.
    setFocusesFirstTextField(true);
}

void SessionsCreateFolderViewController::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(QStringLiteral("Session Create Folder")));
}

void SessionsCreateFolderViewController::setupForm()
{
    auto* name = new TextRow(folderNameTag);
    name->addRequiredRule(tr("Field required!"));
    // The required rule is checked again on each edit, so clearing the field flags it before
    // Create is pressed.
    name->setValidationOptions(FormRow::ValidationOptions::validatesOnChange);
    name->setPlaceholder(tr("Type Folder Name"));
    name->setValue(tr("New Folder"));
    // Typing replaces the offered name. The field sets its cursor after focusing, so the
    // selection follows on the next turn of the event loop.
    name->onCellHighlight([](TextCell* cell, TextRow*) {
        QPointer<QLineEdit> field(cell->textField());
        field->selectAll();
        // The field is the timer's context object, so the deferred call is dropped if the field is
        // deleted first; the inner check covers the captured pointer as well.
        QTimer::singleShot(0, field, [field] {
            if (field)
                field->selectAll();
        });
    });
    auto* nameSection = new FormSection;
    nameSection->append(name);

    // Row callbacks hold only this QPointer, so a callback that runs after the screen is deleted
    // does nothing.
    QPointer<SessionsCreateFolderViewController> screen(this);
    auto* location = new ButtonRow(folderLocationTag);
    location->cellUpdate([screen](ButtonCell* cell, ButtonRow*) {
        cell->setAccessoryType(FormCell::AccessoryType::disclosureIndicator);
        cell->textLabel()->setText(tr("Folder Location"));
        if (screen)
            cell->detailTextLabel()->setText(screen->session_->displayName());
    });
    // The picker opens on the current location and reports the choice back to this screen through
    // `didSelectFolder`.
    location->onCellSelection([screen](ButtonCell*, ButtonRow*) {
        if (screen)
            SessionsSelectFolderViewController::present(
                screen, SessionsSelectFolderType::select, screen->session_, screen);
    });
    auto* locationSection = new FormSection;
    locationSection->append(location);

    auto* form = new Form;
    form->append(nameSection).append(locationSection);
    setForm(form);
}

void SessionsCreateFolderViewController::setupBarButtons()
{
    auto* create = new QToolButton(this);
    create->setObjectName(QStringLiteral("createButton"));
    create->setText(tr("Create"));
    create->setAutoRaise(true);
    create->hide(); // the navigation bar shows it
    connect(create, &QToolButton::clicked, this, &SessionsCreateFolderViewController::saveAction);
    createButton_ = create;
    // Return in the name field creates, as the button does.
    setDefaultButton(create);

    auto* close = FormCardScreen::makeCloseButton(this);
    close->hide();
    connect(close, &QToolButton::clicked, this, &SessionsCreateFolderViewController::closeAction);
    closeButton_ = close;

    // Create sits on the right and Close on the left; both members are QPointers, so their getters
    // return null once a button is deleted.
    navigationItem()->setRightBarItems({ create });
    navigationItem()->setLeftBarItems({ close });
}

void SessionsCreateFolderViewController::didSelectFolder(const SessionRef& folder)
{
    // A null pick is ignored and the previous location stays.
    if (!folder)
        return;
    session_ = folder;
    // Before the form exists there is no row to redraw, but the new location still applies to
    // `save`.
    if (form())
        if (FormRow* row = form()->rowBy(folderLocationTag))
            row->updateCell();
}

void SessionsCreateFolderViewController::dismissForm()
{
    // When the form sits in the navigation screen that `present` creates, the whole navigation
    // screen is dismissed; otherwise the form dismisses itself.
    if (NavigationController* navigation = NavigationController::of(this))
        navigation->dismiss(true);
    else
        dismiss(true);
}

void SessionsCreateFolderViewController::closeAction() { dismissForm(); }

void SessionsCreateFolderViewController::save()
{
    // Any validation error, such as an empty name under the required rule, stops the save silently
    // and leaves the row's own messages on screen.
    if (!form() || !form()->validate().isEmpty())
        return;
    auto* row = form()->rowBy<TextRow>(folderNameTag);
    if (!row || !row->value())
        return;
    // The folder's name is its directory's: a character no directory name can hold is
    // refused with a word, and the form keeps what was typed.
    if (SessionOperations::holdsForbiddenCharacter(*row->value())) {
        auto* alert = new AlertController(Alert::notice(tr("Name Not Allowed"),
            tr("A folder name cannot contain any of these characters: %1")
                .arg(SessionPrompts::forbiddenCharactersText())));
        alert->setObjectName(QStringLiteral("nameNotAllowedAlert"));
        ViewController::present(alert, alert->presentationStyle(), true);
        return;
    }
    // The candidate path is the standardized location path, a slash and the cleaned name; for
    // example, location /Music/Takes with the name Demo checks /Music/Takes/Demo.
    const QString name = SessionOperations::cleanFolderName(*row->value());
    const QString candidate = FileSystem::standardizedPath(session_->filePath()) + QLatin1Char('/') + name;
    // An empty name leaves the location itself, which exists: the same answer.
    if (FileSystem::exists(candidate)) {
        // The single Cancel-style Ok action has no handler, so it only closes the alert and the
        // form stays as typed.
        auto* alert = new AlertController({ tr("Folder Exists"), tr("Please change folder name or location."),
            { { tr("Ok"), Alert::ActionStyle::Cancel, {} } } });
        alert->setObjectName(QStringLiteral("folderExistsAlert"));
        ViewController::present(alert, alert->presentationStyle(), true);
        return;
    }
    // The card goes first, so that whatever the list then says (a refusal) shows on the
    // list; what is needed is held, as the dismissal may delete this screen later.
    SessionsCreateFolderViewControllerDelegate* delegate = delegate_.get();
    const SessionRef location = session_;
    dismissForm();
    if (delegate)
        delegate->createFolder(name, location);
}
