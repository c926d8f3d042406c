// Every form with a text field, closed while one of its fields has the focus: by its close,
// back or cancel button, by Escape where the form goes on Escape, and by the window closing.
// The field tells of the focus leaving as the form is torn down; nothing may call back into
// a row or a screen that is half gone (Tuner Settings closed after a click into Concert A
// once aborted the application with "pure virtual method called").
#include "ThemedMainWindowFixture.h"
#include "metronome/MetronomeViewController.h"
#include "metronome/TempoEnterViewController.h"
#include "model/Settings.h"
#include "model/Temperament.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PushRow.h"
#include "platform/gui/TextRow.h"
#include "sessions/SessionsCreateFolderViewController.h"
#include "sessions/SessionsViewController.h"
#include "settings/SettingsTunerAddTemperament.h"
#include "settings/SettingsTunerViewController.h"
#include "settings/SettingsViewController.h"
#include "settings/TemperamentSelectorViewController.h"
#include "support/Eventually.h"
#include "tuner/TunerToneGeneratorViewController.h"
#include "tuner/TunerView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <vector>

namespace {

enum class Closing { button, escape, window };

const char* closingName(Closing closing)
{
    switch (closing) {
    case Closing::button:
        return "its button";
    case Closing::escape:
        return "Escape";
    case Closing::window:
        return "the window closing";
    }
    return "";
}

// A form on screen: the screen that must go when it is closed, the field to type in and the
// button that closes it; for a numeric field of a form, the value in force as text.
struct OpenForm {
    QPointer<QWidget> screen;
    QPointer<QLineEdit> field;
    QPointer<QAbstractButton> button;
    std::function<QString()> inForce = {};
};

// Typed into a numeric field, and what the field shows once editing ends (the value in force).
struct Typed {
    QString typed;
    QString shown;
};

class FormsClosedWhileTypingTest;

struct FormCase {
    const char* form;
    std::vector<Closing> closings;
    // How many fields the case types in, and how it opens the form with field i focusable.
    int fields;
    std::function<OpenForm(FormsClosedWhileTypingTest&, int field)> open;
    // What is typed into its numeric fields, in turn.
    std::vector<Typed> numbers = {};
};

class FormsClosedWhileTypingTest : public ThemedMainWindowTest {
protected:
    void SetUp() override
    {
        ThemedMainWindowTest::SetUp();
        TunerToneGeneratorViewController::setTunerSettingsForm([] { return new SettingsTunerViewController; });
        Settings::shared().bMetronomeFlash.setValue(false);
        Session session;
        session.id = QStringLiteral("TAKE");
        session.name = QStringLiteral("Take");
        session.setFilename(QStringLiteral("Take.wav"));
        session.date = QDateTime(QDate(2024, 3, 7), QTime(18, 30));
        ASSERT_TRUE(store_->add(session));
    }
    void TearDown() override
    {
        window_.reset();
        TunerToneGeneratorViewController::setTunerSettingsForm({});
        ThemedMainWindowTest::TearDown();
    }

    void openWindow()
    {
        buildWindow(false, QSize(390, 844), recorder_);
        QApplication::setActiveWindow(window_.get());
    }
    template <typename Screen> Screen* shown() const
    {
        for (Screen* screen : window_->findChildren<Screen*>())
            if (screen->isVisible())
                return screen;
        return nullptr;
    }
    // The shown button of a navigation bar with that object name.
    QToolButton* barButton(const QString& name) const
    {
        for (QToolButton* button : window_->findChildren<QToolButton*>(name))
            if (button->isVisible())
                return button;
        return nullptr;
    }
    // Waits for a shown Screen that has appeared.
    template <typename Screen> Screen* waitForTop()
    {
        Screen* screen = nullptr;
        eventually::waitFor(
            [&] {
                screen = shown<Screen>();
                return screen && screen->isAppeared();
            },
            5000);
        return screen;
    }
    // The value of a decimal row, as text.
    static std::function<QString()> valueOf(FormRow* row)
    {
        QPointer<DecimalRow> decimal(dynamic_cast<DecimalRow*>(row));
        if (!decimal)
            return {};
        return [decimal] { return decimal && decimal->value() ? QString::number(*decimal->value()) : QString(); };
    }
    static QString referenceA() { return QString::number(Settings::shared().referenceA.value()); }

    // The field of a form row, scrolled into view.
    static QLineEdit* fieldOf(FormViewController* screen, FormRow* row)
    {
        if (const std::optional<TableIndexPath> path = row->indexPath())
            screen->tableView()->scrollToRow(*path);
        QCoreApplication::processEvents();
        return row->baseCell()->findChild<QLineEdit*>();
    }

    SettingsTunerViewController* openTunerSettingsCard()
    {
        window_->tabs()->setCurrentIndex(0);
        auto* tuner = shown<TunerToneGeneratorViewController>();
        if (!tuner)
            return nullptr;
        tuner->tunerView->settingsButton->click();
        return waitForTop<SettingsTunerViewController>();
    }

    // The forms, each with the ways it closes.
    static std::vector<FormCase> cases();

    IdleRecorder recorder_;
};

std::vector<FormCase> FormsClosedWhileTypingTest::cases()
{
    const std::vector<Closing> all { Closing::button, Closing::escape, Closing::window };
    const std::vector<Closing> noEscape { Closing::button, Closing::window };
    // Concert A is applied as typed and clamped into 350...500.
    const std::vector<Typed> concertA { { "442", "442" }, { "600", "500" }, { "300", "350" } };
    return {
        { "Tuner Settings from the tuner's gear", all, 1,
            [](FormsClosedWhileTypingTest& test, int) {
                SettingsTunerViewController* form = test.openTunerSettingsCard();
                if (!form)
                    return OpenForm {};
                return OpenForm { NavigationController::of(form), fieldOf(form, form->form()->allRows().first()),
                    test.barButton("close"), &referenceA };
            },
            concertA },
        { "Tuner Settings from the Settings tab", noEscape, 1,
            [](FormsClosedWhileTypingTest& test, int) {
                test.window_->tabs()->setCurrentIndex(3);
                auto* settings = test.waitForTop<SettingsViewController>();
                if (!settings)
                    return OpenForm {};
                for (FormRow* row : settings->form()->allRows())
                    if (row->title() == "Tuner")
                        row->didSelect();
                SettingsTunerViewController* form = test.waitForTop<SettingsTunerViewController>();
                if (!form)
                    return OpenForm {};
                return OpenForm { form, fieldOf(form, form->form()->allRows().first()), test.barButton("backButton"),
                    &referenceA };
            },
            concertA },
        // The name, the first offset and the last, which lies below the fold.
        { "the temperament editor", all, 3,
            [](FormsClosedWhileTypingTest& test, int field) {
                SettingsTunerViewController* tuner = test.openTunerSettingsCard();
                if (!tuner)
                    return OpenForm {};
                tuner->form()->rowBy<PushRow<Temperament>>("Alternate Temperament")->didSelect();
                auto* list = test.waitForTop<TemperamentSelectorViewController>();
                if (!list)
                    return OpenForm {};
                list->addAction();
                auto* editor = test.waitForTop<SettingsTunerAddTemperament>();
                if (!editor)
                    return OpenForm {};
                const QString tag = field == 0 ? QStringLiteral("Temperament Name")
                    : field == 1               ? QStringLiteral("0")
                                               : QStringLiteral("11");
                FormRow* row = editor->form()->rowBy(tag);
                return OpenForm { editor, fieldOf(editor, row), test.barButton("backButton"), valueOf(row) };
            },
            { { "3.5", "3.5" }, { "-12", "-12" } } },
        { "the typed tempo", all, 1,
            [](FormsClosedWhileTypingTest& test, int) {
                test.window_->tabs()->setCurrentIndex(1);
                auto* metronome = test.waitForTop<MetronomeViewController>();
                if (!metronome)
                    return OpenForm {};
                metronome->enterTempoActionWithSender(nullptr);
                auto* card = test.waitForTop<TempoEnterViewController>();
                if (!card)
                    return OpenForm {};
                return OpenForm { card, card->textField.data(), card->closeButton.data() };
            } },
        { "the new folder", noEscape, 1,
            [](FormsClosedWhileTypingTest& test, int) {
                test.window_->tabs()->setCurrentIndex(2);
                auto* list = test.waitForTop<SessionsViewController>();
                if (!list)
                    return OpenForm {};
                list->createFolderAction();
                auto* form = test.waitForTop<SessionsCreateFolderViewController>();
                if (!form)
                    return OpenForm {};
                return OpenForm { NavigationController::of(form), fieldOf(form, form->form()->allRows().first()),
                    test.barButton("close") };
            } },
        { "the rename prompt", all, 1,
            [](FormsClosedWhileTypingTest& test, int) {
                test.window_->tabs()->setCurrentIndex(2);
                auto* list = test.waitForTop<SessionsViewController>();
                if (!list)
                    return OpenForm {};
                list->showRenameAlert(test.store_->session("TAKE"));
                auto* alert = test.waitForTop<AlertController>();
                if (!alert)
                    return OpenForm {};
                QPushButton* cancel = nullptr;
                for (QPushButton* button : alert->findChildren<QPushButton*>())
                    if (button->text() == "Cancel")
                        cancel = button;
                return OpenForm { alert, alert->findChild<QLineEdit*>(), cancel };
            } },
    };
}

} // namespace

TEST_F(FormsClosedWhileTypingTest, EveryFormClosesWhileItsFieldHasTheFocus)
{
    for (const FormCase& formCase : cases()) {
        for (const Closing closing : formCase.closings) {
            for (int field = 0; field < formCase.fields; ++field) {
                SCOPED_TRACE(QStringLiteral("%1, field %2, closed by %3")
                                 .arg(formCase.form)
                                 .arg(field)
                                 .arg(closingName(closing))
                                 .toStdString());
                openWindow();
                const OpenForm form = formCase.open(*this, field);
                ASSERT_TRUE(form.screen && form.field && form.button);
                QTest::mouseClick(form.field, Qt::LeftButton, {}, QPoint(4, form.field->height() / 2));
                ASSERT_EVENTUALLY(form.field->hasFocus(), 60000);

                switch (closing) {
                case Closing::button:
                    QTest::mouseClick(form.button, Qt::LeftButton);
                    break;
                case Closing::escape:
                    QTest::keyClick(form.field, Qt::Key_Escape);
                    break;
                case Closing::window:
                    window_->close();
                    window_.reset();
                    break;
                }
                ASSERT_EVENTUALLY(!form.screen, 60000);
                window_.reset();
            }
        }
    }
}

// A click at the left end of a numeric field, before the digits, then typing: the typed number
// replaces the value ("442" into "440" once read 442440, stored as 500), and once editing ends
// the field shows the value in force.
TEST_F(FormsClosedWhileTypingTest, OneClickInANumericFieldThenTypingReplacesItsValue)
{
    for (const FormCase& formCase : cases()) {
        for (int field = 0; field < formCase.fields && !formCase.numbers.empty(); ++field) {
            openWindow();
            const OpenForm form = formCase.open(*this, field);
            ASSERT_TRUE(form.screen && form.field);
            for (const Typed& number : form.inForce ? formCase.numbers : std::vector<Typed> {}) {
                SCOPED_TRACE(QStringLiteral("%1, field %2, typing %3")
                                 .arg(formCase.form)
                                 .arg(field)
                                 .arg(number.typed)
                                 .toStdString());
                QTest::mouseClick(form.field, Qt::LeftButton, {}, QPoint(4, form.field->height() / 2));
                ASSERT_EVENTUALLY(form.field->hasFocus(), 60000);
                QTest::keyClicks(form.field, number.typed);
                EXPECT_EQ(form.field->text(), number.typed);
                // Editing ends as the focus leaves.
                form.field->clearFocus();
                EXPECT_EQ(form.field->text(), number.shown);
                EXPECT_EQ(form.inForce(), number.shown);
            }
            window_.reset();
        }
    }
}
