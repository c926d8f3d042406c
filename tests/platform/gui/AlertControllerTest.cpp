// An alert's buttons in their three styles, where each goes, that its handler runs only
// after the alert has gone, text fields whose texts reach the handler, and an alert's own
// tint (the update alert's) in the drawn buttons.
#include "platform/gui/AlertController.h"

#include "platform/UpdatePrompt.h"
#include "platform/UserDefaults.h"
#include "platform/VirtualScheduler.h"
#include "platform/WallClock.h"
#include "platform/gui/ThemeManager.h"
#include "support/ShownText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Fixture loading the light theme and filling a 390 by 780 window with a ViewController presenter
// on the virtual clock; show presents an alert and runs its entrance, action makes an action whose
// handler logs its title.
class AlertControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The style cases read their colours from this theme, so it must load before any of them.
        ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
        window.resize(390, 780);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        presenter = new ViewController;
        presenter->setTransitionScheduler(clock);
        layout->addWidget(presenter);
        window.show();
    }

    // Presents the alert over the presenter, lets its entrance finish.
    AlertController* show(const Alert& alert)
    {
        auto* controller = new AlertController(alert);
        presenter->present(controller, controller->presentationStyle(), true);
        // 300 ms is the transition length: the style test shows a dismissal not finished at 299 ms
        // and finished at 300.
        clock.advance(300ms);
        return controller;
    }

    static Alert::Action action(const QString& title, Alert::ActionStyle style, QStringList& ran)
    {
        // ran is captured by reference, so the list must outlive the alert; each run appends the
        // action's title.
        return { title, style, [&ran, title] { ran << title; } };
    }

    VirtualScheduler clock;
    QWidget window;
    ViewController* presenter = nullptr;
};

// One row per action style: whether its button is bold and which theme key gives its text colour.
struct StyleCase {
    const char* name;
    Alert::ActionStyle style;
    bool bold;
    const char* colourKey; // empty: red
};

// The fixture made parameterised; GetParam gives the current StyleCase.
class AlertActionStyleTest : public AlertControllerTest, public ::testing::WithParamInterface<StyleCase> { };

TEST_P(AlertActionStyleTest, ButtonLooksAsItsStyleSaysAndRunsItsHandlerOnceTheAlertHasGone)
{
    QStringList ran;
    Alert alert { "Title", "Message", { action("Other", Alert::ActionStyle::Default, ran) } };
    // The tested action is second, index 1, after a default one used for the late click.
    alert.actions.push_back(action("Chosen", GetParam().style, ran));
    QPointer<AlertController> controller = show(alert);
    QPushButton* button = controller->buttonForAction(1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Chosen");
    EXPECT_EQ(button->font().bold(), GetParam().bold);
    const QColor expected
        = *GetParam().colourKey ? ThemeManager::shared().color(GetParam().colourKey).value() : QColor(255, 59, 48);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), expected);

    button->click();
    // Still on its way out: the handler waits.
    clock.advance(299ms);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(presenter->presentedViewController(), controller);
    // A second click while it leaves chooses nothing more.
    controller->buttonForAction(0)->click();
    // The last millisecond finishes the exit; only then does the chosen handler run, once.
    clock.advance(1ms);
    EXPECT_EQ(ran, QStringList({ "Chosen" }));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    // A further second proves nothing else was left to run later.
    clock.advance(1s);
    EXPECT_EQ(ran, QStringList({ "Chosen" }));
}

INSTANTIATE_TEST_SUITE_P(Styles, AlertActionStyleTest,
    ::testing::Values(StyleCase { "Default", Alert::ActionStyle::Default, false, "Global.tintColor" },
        StyleCase { "Cancel", Alert::ActionStyle::Cancel, true, "Global.tintColor" },
        StyleCase { "Destructive", Alert::ActionStyle::Destructive, false, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlertControllerTest, CancelIsLeftOfTwoAndLastOfMoreAndEmptyHandlersOnlyDismiss)
{
    QStringList ran;
    AlertController* two = show(
        { "Two", "", { action("Yes", Alert::ActionStyle::Default, ran), { "No", Alert::ActionStyle::Cancel, {} } } });
    ASSERT_EQ(two->actionButtons().size(), 2);
    // With two buttons the cancel one comes first, to the left on the same row.
    EXPECT_EQ(two->actionButtons()[0]->text(), "No");
    EXPECT_LT(two->actionButtons()[0]->x(), two->actionButtons()[1]->x());
    EXPECT_EQ(two->actionButtons()[0]->y(), two->actionButtons()[1]->y());
    // An empty message hides the message label.
    EXPECT_FALSE(two->messageLabel()->isVisibleTo(two));
    // buttonForAction takes the index in the alert's actions, not the drawn order: 1 is No, which
    // is drawn at position 0.
    two->buttonForAction(1)->click();
    clock.advance(300ms);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    AlertController* three = show({ "Three", "Message",
        { { "Cancel", Alert::ActionStyle::Cancel, {} }, action("Delete", Alert::ActionStyle::Destructive, ran),
            action("Keep", Alert::ActionStyle::Default, ran) } });
    QStringList order;
    int lastY = -1;
    for (QPushButton* button : three->actionButtons()) {
        order << button->text();
        EXPECT_GT(button->y(), lastY);
        lastY = button->y();
    }
    // With three actions the buttons stack top to bottom in the given order, except that cancel is
    // moved last.
    EXPECT_EQ(order, QStringList({ "Delete", "Keep", "Cancel" }));
    // The card is as tall as its content, centred in the window.
    const QRect card = three->parentWidget()->geometry();
    EXPECT_EQ(card.width(), AlertController::width);
    // The card takes the height that its presentation style asks for, which must cover the last
    // button.
    EXPECT_EQ(card.height(), three->presentationStyle().size.height());
    EXPECT_GE(card.height(), three->actionButtons().last()->geometry().bottom());
    EXPECT_EQ(card.center().x(), window.rect().center().x());
    // A click beside it does not answer it.
    EXPECT_FALSE(three->shouldDismissModalCard(false));
}

TEST_F(AlertControllerTest, AWordWiderThanTheCardWrapsInsteadOfBeingCutOff)
{
    // A long path without spaces, which cannot wrap unless break places are added.
    const QString path = "/home/musician/.local/share/Veltoro/Veltoro/VeltoroConfig/"
                         "dbcore.realm.unreadable-20261215-010228";
    // Sixty letters with no place to break, wider than the card.
    const QString hash(60, QChar('f'));
    const QString message = "The damaged copy is kept as “" + path + "”.\n\n" + hash;
    AlertController* alert = show({ "Title", message, { { "Ok", Alert::ActionStyle::Cancel, {} } } });
    QLabel* label = alert->messageLabel();

    // Every character is still there, in order; only places to break were added.
    EXPECT_EQ(shownText(label), message);
    // Laid out as the label lays out its text, no line is wider than the label.
    QTextLayout layout(label->text(), label->font());
    // Same alignment and wrap mode as the label, so the lines break where the label breaks them.
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line is offered the label's width; a word that could not be broken would report a
        // wider natural width.
        line.setLineWidth(label->width());
        EXPECT_LE(line.naturalTextWidth(), label->width())
            << label->text().mid(line.textStart(), line.textLength()).toStdString();
    }
    layout.endLayout();
    // The path and the hash each need several lines, so more than four in all.
    EXPECT_GT(layout.lineCount(), 4);
    // The card grows to show them all.
    EXPECT_GE(alert->parentWidget()->height(), alert->actionButtons().last()->geometry().bottom());

    // A message whose words all fit is shown as it is.
    AlertController plain({ "Title", "A short message.", {} });
    EXPECT_EQ(plain.messageLabel()->text(), "A short message.");
}

TEST_F(AlertControllerTest, TextFieldsShowPlaceholderAndTextAndTheirTextsReachTheHandler)
{
    QStringList received;
    bool plainHandlerRan = false;
    Alert alert { "Rename", "A new name", {} };
    // Each field has a placeholder and a starting text; the second starts empty, so its
    // placeholder shows.
    alert.textFields = { { "Name", "Take 1" }, { "Comment", "" } };
    alert.actions.push_back({ "Cancel", Alert::ActionStyle::Cancel, {} });
    // Save has both a plain handler and one that takes the fields' texts; both must run.
    alert.actions.push_back({ "Save", Alert::ActionStyle::Default, [&] { plainHandlerRan = true; },
        [&](const QStringList& texts) { received = texts; } });
    AlertController* controller = show(alert);
    ASSERT_EQ(controller->textFields().size(), 2);
    QLineEdit* name = controller->textFields()[0];
    EXPECT_EQ(name->text(), "Take 1");
    EXPECT_EQ(controller->textFields()[1]->placeholderText(), "Comment");
    // Focus is reported only in the active window, so the window is activated before checking.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(name->hasFocus()) << "the first field takes the focus when the alert appears";

    // selectAll makes the typed text replace "Take 1" instead of adding to it.
    name->selectAll();
    QTest::keyClicks(name, "Chorale");
    QTest::keyClicks(controller->textFields()[1], "slower");
    controller->buttonForAction(1)->click();
    // The texts arrive only after the 300 ms exit.
    EXPECT_TRUE(received.isEmpty());
    clock.advance(300ms);
    EXPECT_TRUE(plainHandlerRan);
    // Texts arrive in the fields' order.
    EXPECT_EQ(received, QStringList({ "Chorale", "slower" }));
}

// The keys of a prompt, typed into its field as the musician does: Return answers with
// the prompt's first default action and the typed text, Escape with its cancel action,
// or, without one, closes it unanswered. An alert without fields leaves Return alone.
TEST_F(AlertControllerTest, ReturnAndEscapeAnswerAPrompt)
{
    // One row per key press: whether the alert has a field and a cancel-style action, the key, and
    // the handlers expected to run.
    struct Case {
        const char* name;
        bool withField;
        bool withCancel;
        Qt::Key key;
        QStringList ran; // handlers run, in order
    };
    const Case cases[] = {
        { "Return saves what was typed", true, false, Qt::Key_Return, { "Save:Chorale" } },
        { "Enter on the keypad too", true, false, Qt::Key_Enter, { "Save:Chorale" } },
        { "Escape cancels", true, true, Qt::Key_Escape, { "Cancel" } },
        { "Escape without a cancel action closes unanswered", true, false, Qt::Key_Escape, {} },
        { "Return on an alert without fields does nothing", false, true, Qt::Key_Return, {} },
        { "Escape on an alert without fields cancels", false, true, Qt::Key_Escape, { "Cancel" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ran;
        Alert alert { "Rename", "", {} };
        if (c.withField)
            alert.textFields = { { "New Name", "Take 1" } };
        Alert::Action save { "Save", Alert::ActionStyle::Default, {} };
        // texts.value(0) yields an empty string if there are no texts.
        save.textsHandler = [&ran](const QStringList& texts) { ran << "Save:" + texts.value(0); };
        alert.actions.push_back(save);
        // As the rename prompt has it: a second default action titled "Cancel".
        alert.actions.push_back({ "Cancel", c.withCancel ? Alert::ActionStyle::Cancel : Alert::ActionStyle::Default,
            [&ran] { ran << "Cancel"; } });
        QPointer<AlertController> controller = show(alert);
        QApplication::setActiveWindow(&window);
        // Without a field the key goes to the alert itself; with one, to the focused field.
        QWidget* target = controller.data();
        if (c.withField) {
            QLineEdit* field = controller->textFields()[0];
            ASSERT_TRUE(field->hasFocus());
            field->selectAll();
            QTest::keyClicks(field, "Chorale");
            target = field;
        }
        QTest::keyClick(target, c.key);
        clock.advance(300ms);
        EXPECT_EQ(ran, c.ran);
        // Only Return on an alert without fields leaves it up.
        const bool stays = !c.withField && c.key == Qt::Key_Return;
        EXPECT_EQ(presenter->presentedViewController() != nullptr, stays);
        if (stays) {
            // The alert that stayed is closed through Cancel, so the next case starts with nothing
            // presented.
            controller->buttonForAction(1)->click();
            clock.advance(300ms);
        }
    }
}

TEST_F(AlertControllerTest, PresenterShowsOverTheTopMostScreenAndQueuesAlertsThatComeWhileOneIsUp)
{
    // The lambda supplies the controller alerts show over, here the fixture's presenter.
    AlertControllerPresenter alerts([this] { return presenter; });
    auto* form = new ViewController;
    // A form is presented first, so the screen on top is the form and not the presenter.
    presenter->present(form, PresentationStyle::modalCard(QSize(300, 300), 10), false);

    QStringList answered;
    auto ok = [&answered](const QString& title) {
        return Alert { title, "", { { "Ok", Alert::ActionStyle::Cancel, [&answered, title] { answered << title; } } } };
    };
    alerts.present(ok("First"));
    alerts.present(ok("Second"));
    alerts.present(ok("Third"));
    // Three calls in a row: one alert on screen, two waiting.
    EXPECT_EQ(window.findChildren<AlertController*>().size(), 1) << "alerts never stack";
    EXPECT_EQ(alerts.waitingCount(), 2u);

    // Each answer brings the next, in the order they came; none is dropped.
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        clock.advance(300ms);
        // The top-most controller is the alert on screen; the QPointer lets the loop wait for its
        // deletion.
        QPointer<AlertController> up = qobject_cast<AlertController*>(presenter->topMostViewController());
        ASSERT_NE(up, nullptr) << i;
        shown << up->titleLabel()->text();
        // It was presented by the form, not by an earlier alert.
        EXPECT_EQ(qobject_cast<AlertController*>(up->presentingViewController()), nullptr)
            << "each shows over the screen, not over another alert";
        up->buttonForAction(0)->click();
        clock.advance(300ms);
        // qWaitFor keeps handling events for up to 60 s until the alert has been deleted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return up.isNull(); }, 60000));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shown, QStringList({ "First", "Second", "Third" }));
    EXPECT_EQ(answered, QStringList({ "First", "Second", "Third" }));
    EXPECT_EQ(alerts.waitingCount(), 0u);

    // Without a screen the alert only goes to the log.
    AlertControllerPresenter nowhere([] { return nullptr; });
    nowhere.present({ "Lost", "", {} });
    EXPECT_EQ(nowhere.waitingCount(), 0u);
    EXPECT_EQ(window.findChildren<AlertController*>().size(), 0);
}

// An alert no longer true is taken back: one waiting never shows, the one on screen goes
// without an answer (its handler does not run), and the next one shows in its place.
TEST_F(AlertControllerTest, PresenterTakesBackAlertsThatAreNoLongerTrue)
{
    AlertControllerPresenter alerts([this] { return presenter; });
    QStringList answered;
    auto ok = [&answered](const QString& title) {
        return Alert { title, "", { { "Ok", Alert::ActionStyle::Cancel, [&answered, title] { answered << title; } } } };
    };
    // Builds a match on an alert's title, the form that holds and withdraw take.
    auto titled = [](const QString& title) { return [title](const Alert& alert) { return alert.title == title; }; };
    alerts.present(ok("Stopped"));
    alerts.present(ok("Saved"));
    alerts.present(ok("Back"));
    clock.advance(300ms);
    // holds is true for the alert on screen and for those waiting.
    EXPECT_TRUE(alerts.holds(titled("Stopped")));
    EXPECT_TRUE(alerts.holds(titled("Back")));
    EXPECT_FALSE(alerts.holds(titled("Other")));

    // withdraw returns how many alerts it took back; Back was waiting, so one still waits.
    EXPECT_EQ(alerts.withdraw(titled("Back")), 1) << "waiting";
    EXPECT_EQ(alerts.waitingCount(), 1u);
    QPointer<AlertController> up = qobject_cast<AlertController*>(presenter->topMostViewController());
    ASSERT_NE(up, nullptr);
    // Stopped is on screen; withdrawing it starts its exit without running its handler.
    EXPECT_EQ(alerts.withdraw(titled("Stopped")), 1) << "on screen";
    EXPECT_FALSE(alerts.holds(titled("Stopped"))) << "going counts as gone";
    clock.advance(300ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return up.isNull(); }, 60000));
    QCoreApplication::processEvents();
    // Once the withdrawn alert is deleted, another 300 ms brings up Saved, the next waiting one.
    clock.advance(300ms);
    up = qobject_cast<AlertController*>(presenter->topMostViewController());
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->titleLabel()->text(), "Saved");
    // No alert matches any more, so 0.
    EXPECT_EQ(alerts.withdraw(titled("Stopped")), 0);
    up->buttonForAction(0)->click();
    clock.advance(300ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return up.isNull(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, QStringList({ "Saved" })) << "what was taken back was never answered";
    EXPECT_EQ(alerts.waitingCount(), 0u);
    EXPECT_EQ(window.findChildren<AlertController*>().size(), 0);
}

// Pixels of the button drawn in this colour (give or take the rounding of blending).
int pixelsOf(QPushButton* button, const QColor& colour)
{
    // Counts pixels within 6 of the colour in each of red, green and blue, with alpha ignored.
    const QImage image = button->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The comparison adds 1 for a match and 0 otherwise.
            count += std::abs(pixel.red() - colour.red()) <= 6 && std::abs(pixel.green() - colour.green()) <= 6
                && std::abs(pixel.blue() - colour.blue()) <= 6;
        }
    return count;
}

// The newest release is one the installed version is not.
class NewerRelease : public UpdateVersionSource {
public:
    // Always calls done at once, with 9.0 and an empty error text.
    void lookUp(std::function<void(std::optional<Release>, const QString&)> done) override
    {
        done(Release { QVersionNumber(9, 0), {} }, {});
    }
};

TEST_F(AlertControllerTest, TheUpdateAlertDrawsItsButtonsInItsOwnTintAndADestructiveOneStaysRed)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    SettableWallClock wallClock(QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
    // Installed 1.0 against the reported 9.0; the test then expects an alert with two buttons
    // after start.
    UpdatePrompt prompt(defaults, wallClock, QVersionNumber(1, 0), std::make_unique<NewerRelease>());
    AlertControllerPresenter alerts([this] { return presenter; });
    // alerts is the current AlertPresenter only around start, and the alert shown afterwards is
    // checked on the fixture's presenter.
    AlertPresenter::setCurrent(&alerts);
    prompt.start({});
    AlertPresenter::setCurrent(nullptr);
    clock.advance(300ms);
    auto* shown = qobject_cast<AlertController*>(presenter->presentedViewController());
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->actionButtons().size(), 2);

    const QColor tint(220, 0, 103);
    const QColor themeTint = ThemeManager::shared().color("Global.tintColor").value();
    // The two colours must differ, or finding none of the theme's would prove nothing.
    ASSERT_NE(themeTint, tint);
    for (QPushButton* button : shown->actionButtons()) {
        SCOPED_TRACE(button->text().toStdString());
        // More than 20 pixels in the tint and none in the theme's tint colour.
        EXPECT_GT(pixelsOf(button, tint), 20);
        EXPECT_EQ(pixelsOf(button, themeTint), 0);
    }
    EXPECT_TRUE(shown->buttonForAction(1)->font().bold()) << "\"Next time\" keeps the cancel style's weight";
    EXPECT_FALSE(shown->buttonForAction(0)->font().bold());

    // A tinted alert's destructive action stays red; an alert without a tint uses the theme's.
    Alert mixed { "Mixed", "",
        { { "Delete", Alert::ActionStyle::Destructive, {} }, { "Keep", Alert::ActionStyle::Cancel, {} } } };
    // The alert's own tint, given as one packed RGBA number; the checks below expect its cancel
    // button drawn in tint.
    mixed.tintRgba = 0xDC0067FF;
    // The update alert is answered with its second action and its exit run out before the mixed
    // alert is shown.
    shown->buttonForAction(1)->click();
    clock.advance(300ms);
    AlertController* tinted = show(mixed);
    // The destructive button is drawn in red (255, 59, 48), not in the alert's tint.
    EXPECT_GT(pixelsOf(tinted->buttonForAction(0), QColor(255, 59, 48)), 20);
    EXPECT_EQ(pixelsOf(tinted->buttonForAction(0), tint), 0);
    EXPECT_GT(pixelsOf(tinted->buttonForAction(1), tint), 20);
}

} // namespace
