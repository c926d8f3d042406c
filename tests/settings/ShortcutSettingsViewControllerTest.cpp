// The voice-shortcut settings: which rows the list gives, what each button offers, what
// the add and edit dialogs store and log, and how failures of the list show.
#include "ShortcutSettingsFixture.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/NotificationMessageView.h"
#include "support/LogCapture.h"
#include "support/ShownText.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>

namespace {

// The four add rows in the order the list shows them when nothing is stored. Every title check
// below compares whole lists, so a change in order fails as surely as a missing row.
const QString addA = QStringLiteral("Play Concert A");
const QString addF = QStringLiteral("Play Concert F");
const QString addBFlat = QStringLiteral("Play Concert B Flat");
const QString addMetronome = QStringLiteral("Start Metronome");
// Neither activity carries a value. A stored shortcut with exactly this intent takes over its add
// row, while a metronome shortcut with a tempo does not (see the next test).
const UserActivity concertAActivity { "PlayConcertAIntent", std::nullopt };
const UserActivity plainMetronome { "StartMetronomeIntent", std::nullopt };

TEST_F(ShortcutSettingsTest, NoShortcutsGiveTheFourAddRows)
{
    openForm();
    EXPECT_EQ(NavigationItem::of(screen)->title(), "Voice Shortcuts");
    EXPECT_EQ(events("page_viewed"), QStringList { "Siri Shortcuts Settings" });
    // Shown and logged once on opening. The four add rows come before any stored shortcut.
    EXPECT_EQ(titles(), QStringList({ addA, addF, addBFlat, addMetronome }));
    EXPECT_EQ(buttonTexts(), QStringList({ "Add", "Add", "Add", "Add" }));
    ButtonRow* first = row(addA);
    ButtonCell* cell = first->cell();
    EXPECT_EQ(cell->rowHeight(), ShortcutSettingsViewController::shortcutRowHeight);
    EXPECT_EQ(cell->selectionStyle(), TableViewCell::SelectionStyle::none);
    EXPECT_EQ(cell->accessoryType(), FormCell::AccessoryType::none);
    // The control's frame in the cell's own coordinates, so the gap and the centring are measured
    // wherever the cell sits in the form.
    const QRect placed(cell->control()->mapTo(cell, QPoint(0, 0)), cell->control()->size());
    // The button ends 16 points short of the cell's right edge.
    EXPECT_EQ(cell->width() - (placed.x() + placed.width()), 16);
    // A tolerance of one point allows for the integer halving of an odd cell height.
    EXPECT_NEAR(placed.center().y(), cell->height() / 2, 1);
    // Each add button already holds its prefilled shortcut. The concert phrases drop the leading
    // "Play", and the metronome keeps its whole title.
    EXPECT_EQ(button(addA)->shortcut()->suggestedInvocationPhrase, "Concert A");
    EXPECT_EQ(button(addF)->shortcut()->suggestedInvocationPhrase, "Concert F");
    EXPECT_EQ(button(addBFlat)->shortcut()->suggestedInvocationPhrase, "Concert B Flat");
    EXPECT_EQ(button(addMetronome)->shortcut()->suggestedInvocationPhrase, "Start Metronome");
}

TEST_F(ShortcutSettingsTest, ExistingShortcutsReplaceTheirAddRowsAndFollowThem)
{
    // A stored intent that matches an add row's intent exactly removes that row. Every stored
    // shortcut then follows the add rows, with an Edit button. With a tempo of "90" the intent no
    // longer matches, so all four add rows stay.
    const struct {
        const char* name;
        QList<std::pair<QString, UserActivity>> stored;
        QStringList titles;
        QStringList buttons;
    } cases[] = {
        { "an A shortcut", { { "Tune up", concertAActivity } }, { addF, addBFlat, addMetronome, "Tune up" },
            { "Add", "Add", "Add", "Edit" } },
        { "a metronome shortcut with a tempo", { { "Ninety", { "StartMetronomeIntent", QString("90") } } },
            { addA, addF, addBFlat, addMetronome, "Ninety" }, { "Add", "Add", "Add", "Add", "Edit" } },
        { "a plain metronome shortcut", { { "Go", plainMetronome } }, { addA, addF, addBFlat, "Go" },
            { "Add", "Add", "Add", "Edit" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the list keeps each case from inheriting the shortcuts stored by the one
        // before.
        QFile::remove(listPath);
        for (const auto& [phrase, intent] : c.stored)
            stored(phrase, intent);
        openForm();
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(buttonTexts(), c.buttons);
    }
}

TEST_F(ShortcutSettingsTest, AShortcutOfAnUnknownRequestIsLeftOut)
{
    // Written by hand rather than through stored(), so the intent class can be one no add row
    // offers.
    QFile file(listPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"voiceShortcuts": [{"identifier": "5C1B4F0E-8F57-4D6E-9C43-0B6D0D8A3E11",
        "invocationPhrase": "Drone", "intent": {"class": "PlayDroneIntent"}}]})");
    file.close();
    openForm();
    // The entry is simply dropped: the four add rows stay and nothing else is shown.
    EXPECT_EQ(titles(), QStringList({ addA, addF, addBFlat, addMetronome }));
}

TEST_F(ShortcutSettingsTest, TheConcertPhrasesFollowTheNotation)
{
    // Under this notation A and F take their solfège names. B flat keeps its letter name, as the
    // third expectation shows.
    Settings::shared().tuningNotation.setValue(Notation::Fixed_Do_Sharp);
    openForm();
    EXPECT_EQ(button(addA)->shortcut()->suggestedInvocationPhrase, "Concert La");
    EXPECT_EQ(button(addF)->shortcut()->suggestedInvocationPhrase, "Concert Fa");
    EXPECT_EQ(button(addBFlat)->shortcut()->suggestedInvocationPhrase, "Concert B Flat");

    auto* dialog = open<AddVoiceShortcutViewController>(addA);
    ASSERT_NE(dialog, nullptr);
    // The add dialog starts from the button's suggested phrase.
    EXPECT_EQ(dialog->phrase(), "Concert La");
    // No phrase, no adding.
    dialog->phraseField()->setText("  ");
    // A phrase made only of spaces counts as empty.
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    dialog->phraseField()->setText("La");
    EXPECT_TRUE(dialog->addButton()->isEnabled());
}

// "Add", drawn as the default button, adds: clicked, or by Return or Enter on the keypad
// in the phrase as in every prompt.
TEST_F(ShortcutSettingsTest, AddingStoresLogsAndReloads)
{
    // Each way of confirming must give the same event, reload and resulting row.
    const struct {
        const char* name;
        std::function<void(AddVoiceShortcutViewController*)> add;
    } ways[] = {
        { "the button", [](AddVoiceShortcutViewController* dialog) { dialog->addButton()->click(); } },
        { "Return",
            [](AddVoiceShortcutViewController* dialog) { QTest::keyClick(dialog->phraseField(), Qt::Key_Return); } },
        { "Enter on the keypad",
            [](AddVoiceShortcutViewController* dialog) {
                // The keypad Enter is a different key from Return (Key_Enter with KeypadModifier),
                // so each needs its own case.
                QTest::keyClick(dialog->phraseField(), Qt::Key_Enter, Qt::KeypadModifier);
            } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way starts from an empty list.
        QFile::remove(listPath);
        openForm();
        // Cleared after opening, so only the dialog's page view and the add event are counted.
        analytics->clear();
        auto* dialog = open<AddVoiceShortcutViewController>(addBFlat);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(events("page_viewed"), QStringList { "Add Siri Shortcut" });
        EXPECT_EQ(dialog->phrase(), "Concert B Flat");
        EXPECT_TRUE(dialog->addButton()->isDefault());
        // The key presses of the Return and Enter ways go to the phrase field, so it gets the
        // focus first.
        dialog->phraseField()->setFocus();
        // A reload builds a new form. formReplaced compares against this pointer to see that one
        // happened.
        const Form* before = screen->form();
        way.add(dialog);
        // The event names the add row's title, not the phrase that was stored.
        EXPECT_EQ(events("added_siri_shortcut"), QStringList { "Play Concert B Flat" });
        // Without the reload, the title check below would still see the old rows.
        ASSERT_TRUE(formReplaced(before));
        settle();
        EXPECT_EQ(presented<AddVoiceShortcutViewController>(), nullptr);
        // The new shortcut removes the B flat add row and appears at the end under its phrase.
        EXPECT_EQ(titles(), QStringList({ addA, addF, addMetronome, "Concert B Flat" }));
        EXPECT_EQ(button("Concert B Flat")->text(), "Edit");
    }
}

// Each dialog opens typing into its phrase, from a click on the row's button as from the
// keyboard: what the musician types replaces the phrase, and Return ends the dialog with it.
TEST_F(ShortcutSettingsTest, TheDialogsOpenTypingIntoThePhraseAndReturnTakesIt)
{
    // Shared by both halves of the test. It proves that focus landed in the phrase field by
    // itself, types there, confirms with Return and waits for the reload.
    const auto typeOverThePhrase = [this](VoiceShortcutDialog* dialog, const QString& phrase) {
        ASSERT_NE(dialog, nullptr);
        QWidget* typedInto = dialog->window()->focusWidget();
        // On failure, prints the class of whatever widget holds the focus instead, or "nothing".
        ASSERT_EQ(typedInto, dialog->phraseField()) << (typedInto ? typedInto->metaObject()->className() : "nothing");
        const Form* before = screen->form();
        // The title that results equals exactly the typed text. This shows the prefilled phrase
        // was selected and replaced, not typed onto.
        QTest::keyClicks(typedInto, phrase);
        QTest::keyClick(typedInto, Qt::Key_Return);
        ASSERT_TRUE(formReplaced(before));
        settle();
    };
    openForm();
    analytics->clear();
    ASSERT_NE(button(addBFlat), nullptr);
    // A real mouse click rather than click(), so the dialog has to take the focus on its own.
    QTest::mouseClick(button(addBFlat), Qt::LeftButton);
    settle();
    typeOverThePhrase(presented<AddVoiceShortcutViewController>(), "B flat please");
    EXPECT_EQ(events("added_siri_shortcut"), QStringList { "Play Concert B Flat" });
    EXPECT_EQ(titles(), QStringList({ addA, addF, addMetronome, "B flat please" }));

    AddVoiceShortcutButton* added = button("B flat please");
    ASSERT_NE(added, nullptr);
    // The keyboard path: Space on the focused Edit button opens the edit dialog.
    added->setFocus();
    QTest::keyClick(added, Qt::Key_Space);
    settle();
    typeOverThePhrase(presented<EditVoiceShortcutViewController>(), "Tune to B flat");
    // Editing logs the intent's add row title, not the old or the new phrase.
    EXPECT_EQ(events("edited_siri_shortcut"), QStringList { "Play Concert B Flat" });
    EXPECT_EQ(titles(), QStringList({ addA, addF, addMetronome, "Tune to B flat" }));
}

TEST_F(ShortcutSettingsTest, EditingAndDeletingLogTheirEvents)
{
    // The returned shortcut keeps the identifier that the delete event is checked against.
    const VoiceShortcut metronome = stored("Start Metronome", plainMetronome);
    openForm();
    ASSERT_EQ(titles(), QStringList({ addA, addF, addBFlat, "Start Metronome" }));
    analytics->clear();

    auto* edit = open<EditVoiceShortcutViewController>("Start Metronome");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(events("page_viewed"), QStringList { "Edit Siri Shortcut" });
    edit->phraseField()->setText("Count me in");
    const Form* before = screen->form();
    edit->doneButton()->click();
    // Named after the metronome add row, not after the new phrase.
    EXPECT_EQ(events("edited_siri_shortcut"), QStringList { "Start Metronome" });
    ASSERT_TRUE(formReplaced(before));
    settle();
    EXPECT_EQ(titles(), QStringList({ addA, addF, addBFlat, "Count me in" }));

    edit = open<EditVoiceShortcutViewController>("Count me in");
    ASSERT_NE(edit, nullptr);
    before = screen->form();
    edit->deleteButton()->click();
    // The delete event carries the identifier in place of a title, written without braces and in
    // upper case.
    const QString uuidText = metronome.identifier.toString(QUuid::WithoutBraces).toUpper();
    // Checks the 8-4-4-4-12 hexadecimal shape, so a braced or lower-case form fails here.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(uuidText).hasMatch());
    EXPECT_EQ(events("deleted_siri_shortcut"), QStringList { uuidText });
    ASSERT_TRUE(formReplaced(before));
    settle();
    // With the shortcut gone, its add row comes back and the list is again the four add rows.
    EXPECT_EQ(titles(), QStringList({ addA, addF, addBFlat, addMetronome }));
}

TEST_F(ShortcutSettingsTest, CancellingChangesLogsAndReloadsNothing)
{
    stored("Tune up", concertAActivity);
    openForm();
    // A byte snapshot of the list, or empty if it can't be read, to prove below that cancelling
    // wrote nothing.
    const QByteArray list = [&] {
        QFile file(listPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // No reload means this same form object is still in place at the end.
    const Form* before = screen->form();
    analytics->clear();

    auto* add = open<AddVoiceShortcutViewController>(addF);
    ASSERT_NE(add, nullptr);
    add->cancelButton()->click();
    settle();
    auto* edit = open<EditVoiceShortcutViewController>("Tune up");
    ASSERT_NE(edit, nullptr);
    edit->phraseField()->setText("Changed my mind");
    edit->cancelButton()->click();
    settle();
    // Both dialogs must have closed; waits up to a minute.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return presented<AddVoiceShortcutViewController>() == nullptr
                && presented<EditVoiceShortcutViewController>() == nullptr;
        },
        60000));

    EXPECT_EQ(presented<AddVoiceShortcutViewController>(), nullptr);
    EXPECT_EQ(presented<EditVoiceShortcutViewController>(), nullptr);
    // Only the two page views are logged, with no add or edit event.
    EXPECT_EQ(events("page_viewed"), QStringList({ "Add Siri Shortcut", "Edit Siri Shortcut" }));
    EXPECT_EQ(analytics->events.size(), 2u);
    // The same form object: neither cancel reloaded the screen.
    EXPECT_EQ(screen->form(), before);
    QFile file(listPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), list);
}

TEST_F(ShortcutSettingsTest, AReadOnlyListMakesAddingFailWithAConsoleLineAndTheListIsFetchedAgain)
{
    stored("Tune up", concertAActivity);
    // Owner read only, so storing a shortcut in the list fails.
    ASSERT_TRUE(QFile::setPermissions(listPath, QFileDevice::ReadOwner));
    openForm();
    auto* dialog = open<AddVoiceShortcutViewController>(addF);
    ASSERT_NE(dialog, nullptr);
    analytics->clear();
    const Form* before = screen->form();
    LogCapture log;
    dialog->addButton()->click();
    // On failure, prints every captured line.
    EXPECT_TRUE(log.containsText("Error adding voice shortcut: ")) << log.lines().join('\n').toStdString();
    // A failed add logs no analytics event.
    EXPECT_TRUE(analytics->events.empty());
    // Even a failed add reloads the form, so the rows come from the list as it really is.
    ASSERT_TRUE(formReplaced(before));
    settle();
    EXPECT_EQ(presented<AddVoiceShortcutViewController>(), nullptr);
    // The list is unchanged: "Tune up" still replaces the A row, and F stays an add row.
    EXPECT_EQ(titles(), QStringList({ addF, addBFlat, addMetronome, "Tune up" }));
}

TEST_F(ShortcutSettingsTest, AnUnreadableListShowsTheErrorBannerAndStillOffersTheAddRows)
{
    // Valid JSON made too big. maximumFileSize spaces alone reach the limit, and the wrapper bytes
    // around them push the file past it.
    QByteArray oversized = R"({"voiceShortcuts": [], "padding": ")";
    oversized.append(QByteArray(VoiceShortcutCenter::maximumFileSize, ' '));
    oversized.append(R"("})");
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = { { "malformed", "{\"voiceShortcuts\": [" }, { "oversized", oversized } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(listPath);
        // The screen starts from a good list. The bad contents are written only after it is built,
        // so the explicit reload below meets them.
        stored("Tune up", concertAActivity);
        openForm();
        {
            QFile file(listPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.contents);
        }
        // Clears any earlier banner, so the wait sees the banner of this load.
        BannerPresenter::shared().dismissCurrent();
        screen->loadShortcuts();
        ASSERT_TRUE(QTest::qWaitFor([] { return BannerPresenter::shared().isShowing(); }, 60000));
        const auto* view = qobject_cast<NotificationMessageView*>(BannerPresenter::shared().currentWindow()->view());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->titleLabel()->text(), "Error");
        // The description, read as shown, names the list file.
        EXPECT_TRUE(shownText(view->descriptionLabel()).contains("voice-shortcuts.json"));
        // The unreadable list went aside: the screen offers every add row again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() == 4; }, 60000));
        // The comparison shows the A row is back, which means the stored "Tune up" no longer
        // counts.
        EXPECT_EQ(titles(), QStringList({ addA, addF, addBFlat, addMetronome }));
        // Leaves no banner behind for the next case.
        BannerPresenter::shared().dismissCurrent();
    }
}

TEST_F(ShortcutSettingsTest, OneBadEntryCostsOnlyItself)
{
    // The list's folder may not exist yet, and writing the file needs it.
    QDir().mkpath(QFileInfo(listPath).absolutePath());
    {
        QFile file(listPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first entry has an invalid identifier and no intent. The second is complete.
        file.write(R"({"voiceShortcuts": [
            {"identifier": "not a uuid", "invocationPhrase": "broken"},
            {"identifier": "7A2D2C7B-1E0B-4B43-8C7F-2A0B8E4A5F22", "invocationPhrase": "Tune up",
             "intent": {"class": "PlayConcertAIntent"}}
        ]})");
    }
    openForm();
    // The valid entry still replaces the A row.
    EXPECT_EQ(titles(), QStringList({ addF, addBFlat, addMetronome, "Tune up" }));
    // A single bad entry raises no banner, unlike a list that can't be read as a whole.
    EXPECT_FALSE(BannerPresenter::shared().isShowing());
}

TEST_F(ShortcutSettingsTest, TheCommandQuotesEveryArgumentForTheShell)
{
    // A tempo that contains a quote and a shell command.
    stored("Odd tempo", { "StartMetronomeIntent", QString("'; touch x'") });
    openForm();
    auto* edit = open<EditVoiceShortcutViewController>("Odd tempo");
    ASSERT_NE(edit, nullptr);
    const QString command = edit->commandLine();
    EXPECT_TRUE(edit->commandField()->isReadOnly());
    // The program path is quoted by the same function, so the command must begin with it followed
    // by a space.
    const QString program = VoiceShortcutDialog::shellQuoted(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(command.startsWith(program + ' ')) << command.toStdString();
    // Copying puts exactly the shown command on the clipboard.
    edit->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), command);

    // The shell reads the arguments back one by one, running nothing of the tempo text.
    QProcess shell;
    // Runs in the test folder, so an executed "touch x" would leave a file the last check finds.
    shell.setWorkingDirectory(folder.path());
    // The program prefix is cut off. "set --" makes the shell parse the rest as arguments, and
    // printf prints each one on its own line.
    shell.start("sh", { "-c", "set -- " + command.mid(program.size() + 1) + "; printf '%s\\n' \"$@\"" });
    ASSERT_TRUE(shell.waitForFinished(60000));
    // Four arguments, with the tempo reaching the shell unchanged, quote included.
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), "--intent\nstart-metronome\n--tempo\n'; touch x'\n");
    // No file was created, so nothing of the tempo text ran.
    EXPECT_FALSE(QFile::exists(folder.filePath("x")));
}

} // namespace
