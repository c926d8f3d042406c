// The new-folder form: its rows, cleaning and checking the name against the disk, the
// location chosen in the picker, and the folder the list then creates.
#include "sessions/SessionsCreateFolderViewController.h"

#include "FolderOperationsFixture.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/TextRow.h"
#include "sessions/SessionsSelectFolderViewController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <functional>

namespace {

// Adds to the folder-operations fixture a way to present the new-folder form over the list and to
// reach its two rows and its alert. form is a QPointer, so it turns null once the form object is
// destroyed, which lets a test tell whether the form is still there.
class SessionsCreateFolderTest : public FolderOperationsTest {
protected:
    // Opens the top folder only when no list exists yet, then presents the form for the given
    // location. It uses EXPECT_NE rather than ASSERT_NE because gtest's fatal assertions can only
    // be used in functions returning void, and this one returns a reference.
    SessionsCreateFolderViewController& showForm(SessionRef location)
    {
        // Tests that clear list beforehand, as the saving cases do, get a freshly opened top list
        // each time.
        if (!list)
            open(top());
        SessionsCreateFolderViewController::present(list, std::move(location), list);
        settle();
        // The form is wrapped in a navigation controller, so what the list presents is that
        // controller, and the form is found at the top of its stack.
        auto* nav = qobject_cast<NavigationController*>(list->presentedViewController());
        EXPECT_NE(nav, nullptr);
        form = qobject_cast<SessionsCreateFolderViewController*>(nav->topViewController());
        return *form;
    }
    // Both rows are found by their title strings; a changed title makes these return null, which
    // the tests guard with ASSERT_NE.
    TextRow* nameRow() const { return form->form()->rowBy<TextRow>("Folder Name"); }
    ButtonRow* locationRow() const { return form->form()->rowBy<ButtonRow>("Folder Location"); }
    // Null while no alert is presented over the form. The empty-name check and the refusal cases
    // rely on that.
    AlertController* formAlert() const { return qobject_cast<AlertController*>(form->presentedViewController()); }

    QPointer<SessionsCreateFolderViewController> form;
};

}

TEST_F(SessionsCreateFolderTest, TheFormOffersANameAndTheLocation)
{
    const SessionRef etudes = addFolder("Etudes");
    showForm(etudes);
    EXPECT_EQ(NavigationItem::of(form)->title(), "Create Folder");
    // Showing the form is expected to log a page view, and it must be the latest event logged.
    EXPECT_EQ(analytics->events.back().parameters.value("page_name"), "Session Create Folder");
    ASSERT_NE(nameRow(), nullptr);
    EXPECT_EQ(nameRow()->value(), QString("New Folder"));
    EXPECT_EQ(nameRow()->placeholder(), "Type Folder Name");
    // Validation runs on change, so clearing the value below reports the rule at once, without any
    // save.
    EXPECT_EQ(nameRow()->validationOptions(), FormRow::ValidationOptions::validatesOnChange);
    nameRow()->setValue(QString());
    EXPECT_EQ(nameRow()->validationErrors(), QStringList({ "Field required!" }));
    ASSERT_NE(locationRow(), nullptr);
    EXPECT_EQ(locationRow()->cell()->textLabel()->text(), "Folder Location");
    // The detail text is the name of the location passed to showForm, here Etudes.
    EXPECT_EQ(locationRow()->cell()->detailTextLabel()->text(), "Etudes");
    EXPECT_EQ(locationRow()->cell()->accessoryType(), FormCell::AccessoryType::disclosureIndicator);
    form->saveAction();
    EXPECT_EQ(formAlert(), nullptr) << "an empty field only shows its rule";
    EXPECT_EQ(list->presentedViewController() != nullptr, true);
}

// The musician came to type a name: the field has the focus when the form opens, with
// the offered name selected, so typing replaces it.
TEST_F(SessionsCreateFolderTest, TypingAtOnceNamesTheFolder)
{
    // The window must be active for focus to land in the field. Because the top list is open
    // before showForm, showForm does not reopen it.
    open(top());
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    showForm(top());
    QLineEdit* field = nameRow()->cell()->textField();
    EXPECT_TRUE(field->hasFocus());
    // Pending events are processed before the selection is read, and only then is the offered name
    // expected to be selected.
    QCoreApplication::processEvents();
    EXPECT_EQ(field->selectedText(), "New Folder");
    // Each of the six characters is sent as its own key press to the window, which delivers it to
    // the focused field. The first press replaces the selected "New Folder".
    for (const char character : QByteArray("Etudes"))
        QTest::keyClick(window->windowHandle(), character);
    EXPECT_EQ(nameRow()->value(), QString("Etudes"));
    form->saveAction();
    settle();
    // The folder is expected directly under the sessions directory, because the form was shown for
    // top().
    EXPECT_TRUE(QFileInfo(Paths::sessions() + "/Etudes").isDir());
}

// Return and Enter on the keypad in the name field create as the button does, and refuse
// what it refuses with the same alert.
TEST_F(SessionsCreateFolderTest, SavingCleansTheNameOrRefusesOneThatIsTakenOrCannotBeAFolderName)
{
    const QString exists = "Folder Exists";
    const QString notAllowed = "Name Not Allowed";
    struct Case {
        QString typed;
        QString created; // empty: refused with the alert below
        // Left empty for cases that create a folder.
        QString alertTitle = {};
    };
    // "  Long   tones  " shows the cleaning: the ends are trimmed and inner runs of spaces become
    // one, giving "Long tones". Blank input is refused as existing, not as not allowed. A colon
    // passes while a slash is refused, and "v1.2" keeps its dot.
    const Case cases[] = {
        { "   ", {}, exists },
        { "/?*", {}, notAllowed },
        { " / ", {}, notAllowed },
        { "Bach 1/2", {}, notAllowed },
        { "Bach 1:2", "Bach 1:2" },
        { "Scales: Arps", "Scales: Arps" },
        { "  Long   tones  ", "Long tones" },
        { "take.m4a", {}, exists }, // an existing file
        { "Etudes", {}, exists }, // an existing folder
        { "v1.2", "v1.2" },
    };
    // Each way saves into a folder of its own, holding the same file and folder.
    struct Way {
        QString folder;
        std::function<void(SessionsCreateFolderViewController&, QLineEdit*)> save;
    };
    // There are three ways to save, and each is given the form and its name field: the create
    // button, Return, and Enter with the keypad modifier.
    const Way ways[] = {
        { "Button", [](SessionsCreateFolderViewController& screen, QLineEdit*) { screen.createButton()->click(); } },
        { "Return",
            [](SessionsCreateFolderViewController&, QLineEdit* field) { QTest::keyClick(field, Qt::Key_Return); } },
        { "Keypad Enter",
            [](SessionsCreateFolderViewController&, QLineEdit* field) {
                QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
            } },
    };
    // Each way gets a folder of its own. Otherwise a name created by an earlier way, such as "Bach
    // 1:2" under Button, would already exist when a later way tries it and would be refused.
    for (const Way& way : ways) {
        const SessionRef location = addFolder(way.folder);
        addRecording("take.m4a", way.folder);
        addFolder("Etudes", way.folder);
        for (const Case& c : cases) {
            SCOPED_TRACE((way.folder + ": \"" + c.typed + "\"").toStdString());
            // The rows before this case, used to show that a refusal adds none.
            const auto before = rows();
            // Dropping the window and the list makes showForm start from a fresh top list. A
            // created case closes the form, and a refused one leaves it open under its alert.
            window.reset();
            list = nullptr;
            showForm(location);
            // The value is set directly, so the cases' exact spacing reaches the save unchanged.
            nameRow()->setValue(c.typed);
            way.save(*form, nameRow()->cell()->textField());
            settle();
            if (c.created.isEmpty()) {
                ASSERT_TRUE(form) << "the form stays open";
                ASSERT_NE(formAlert(), nullptr);
                EXPECT_EQ(formAlert()->titleLabel()->text(), c.alertTitle);
                // Each of the two refusals has a fixed message, and the not-allowed one lists the
                // forbidden characters.
                EXPECT_EQ(formAlert()->messageLabel()->text(),
                    c.alertTitle == exists
                        ? "Please change folder name or location."
                        : "A folder name cannot contain any of these characters: / \\ ? % * | \" < >");
                EXPECT_EQ(formAlert()->alert().actions[0].title, "Ok");
                EXPECT_EQ(rows(), before);
                EXPECT_EQ(nameRow()->value(), c.typed) << "the form keeps what was typed";
            } else {
                EXPECT_EQ(list->presentedViewController(), nullptr) << "the form closed";
                // The created row is found by the cleaned filename and by a path equal to the
                // way's folder. Its name is the generic "Folder", not the typed text.
                const auto made
                    = store_->sessions(DatabaseQuery().where("filename", c.created).where("path", way.folder));
                ASSERT_EQ(made.size(), 1u);
                EXPECT_EQ(made[0]->name, "Folder");
                EXPECT_TRUE(made[0]->isDirectory);
                EXPECT_TRUE(QFileInfo(Paths::sessions() + '/' + way.folder + '/' + c.created).isDir());
            }
        }
    }
}

TEST_F(SessionsCreateFolderTest, TheTopFolderChosenInThePickerTakesTheNewFolder)
{
    const SessionRef etudes = addFolder("Etudes");
    showForm(etudes);
    // Selecting the location row presents the picker over the form, inside its own navigation
    // controller.
    locationRow()->didSelect();
    settle();
    auto* nav = qobject_cast<NavigationController*>(form->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* picker = qobject_cast<SessionsSelectFolderViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->type(), SessionsSelectFolderType::select);
    // Row 0 of section 0 is the top folder, titled Sessions, so choosing it moves the location up
    // from Etudes.
    picker->didSelectRow(picker->tableView(), { 0, 0 });
    settle();
    EXPECT_EQ(locationRow()->cell()->detailTextLabel()->text(), "Sessions");
    nameRow()->setValue(QString("Scales"));
    form->saveAction();
    settle();
    // A row listed with nothing before the bar is at the top. The disk checks confirm that no copy
    // was made inside Etudes.
    EXPECT_TRUE(rows().count("|Scales"));
    EXPECT_TRUE(onDisk("Scales"));
    EXPECT_FALSE(onDisk("Etudes/Scales"));
}

TEST_F(SessionsCreateFolderTest, ANewFolderWithADotOpensAndShowsInThePicker)
{
    open(top());
    // The open top list's current session serves as the location.
    showForm(list->currentSession());
    nameRow()->setValue(QString("v1.2"));
    form->saveAction();
    // The new folder's list opens only after a delay, so the virtual clock is moved past it before
    // settling.
    clock.advance(500ms);
    settle();
    ASSERT_EQ(navigation->viewControllers().size(), 2) << "its list opened";
    auto* inner = qobject_cast<SessionsViewController*>(navigation->topViewController());
    EXPECT_EQ(inner->currentSession()->filename(), QString("v1.2"));
    EXPECT_EQ(inner->currentSession()->type, "") << "a folder has no type";
    // A separate picker over the same store must list the new folder. It is at index 1, after the
    // top folder at index 0, and its title keeps the dot.
    SessionsSelectFolderViewController picker(SessionsSelectFolderType::select, top(), *store_);
    picker.loadViewIfNeeded();
    ASSERT_EQ(picker.folders()->size(), 2u);
    EXPECT_EQ(SessionsSelectFolderViewController::titleFor(*picker.folders()->at(1)), "v1.2");
}
