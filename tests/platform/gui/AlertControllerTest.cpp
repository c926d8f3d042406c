// An alert's buttons in their three styles, where each goes, that its handler runs only
// after the alert has gone, and text fields whose texts reach the handler.
#include "platform/gui/AlertController.h"

#include "platform/VirtualScheduler.h"
#include "platform/gui/ThemeManager.h"
#include "support/ShownText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class AlertControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        clock.advance(300ms);
        return controller;
    }

    static Alert::Action action(const QString& title, Alert::ActionStyle style, QStringList& ran)
    {
        return { title, style, [&ran, title] { ran << title; } };
    }

    VirtualScheduler clock;
    QWidget window;
    ViewController* presenter = nullptr;
};

struct StyleCase {
    const char* name;
    Alert::ActionStyle style;
    bool bold;
    const char* colourKey; // empty: red
};

class AlertActionStyleTest : public AlertControllerTest, public ::testing::WithParamInterface<StyleCase> { };

TEST_P(AlertActionStyleTest, ButtonLooksAsItsStyleSaysAndRunsItsHandlerOnceTheAlertHasGone)
{
    QStringList ran;
    Alert alert { "Title", "Message", { action("Other", Alert::ActionStyle::Default, ran) } };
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
    clock.advance(1ms);
    EXPECT_EQ(ran, QStringList({ "Chosen" }));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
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
    EXPECT_EQ(two->actionButtons()[0]->text(), "No");
    EXPECT_LT(two->actionButtons()[0]->x(), two->actionButtons()[1]->x());
    EXPECT_EQ(two->actionButtons()[0]->y(), two->actionButtons()[1]->y());
    EXPECT_FALSE(two->messageLabel()->isVisibleTo(two));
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
    EXPECT_EQ(order, QStringList({ "Delete", "Keep", "Cancel" }));
    // The card is as tall as its content, centred in the window.
    const QRect card = three->parentWidget()->geometry();
    EXPECT_EQ(card.width(), AlertController::width);
    EXPECT_EQ(card.height(), three->presentationStyle().size.height());
    EXPECT_GE(card.height(), three->actionButtons().last()->geometry().bottom());
    EXPECT_EQ(card.center().x(), window.rect().center().x());
    // A click beside it does not answer it.
    EXPECT_FALSE(three->shouldDismissModalCard(false));
}

TEST_F(AlertControllerTest, AWordWiderThanTheCardWrapsInsteadOfBeingCutOff)
{
    const QString path = "/home/musician/.local/share/Veltoro/Veltoro/VeltoroConfig/"
                         "dbcore.realm.unreadable-20261215-010228";
    const QString hash(60, QChar('f'));
    const QString message = "The damaged copy is kept as “" + path + "”.\n\n" + hash;
    AlertController* alert = show({ "Title", message, { { "Ok", Alert::ActionStyle::Cancel, {} } } });
    QLabel* label = alert->messageLabel();

    // Every character is still there, in order; only places to break were added.
    EXPECT_EQ(shownText(label), message);
    // Laid out as the label lays out its text, no line is wider than the label.
    QTextLayout layout(label->text(), label->font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->width());
        EXPECT_LE(line.naturalTextWidth(), label->width())
            << label->text().mid(line.textStart(), line.textLength()).toStdString();
    }
    layout.endLayout();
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
    alert.textFields = { { "Name", "Take 1" }, { "Comment", "" } };
    alert.actions.push_back({ "Cancel", Alert::ActionStyle::Cancel, {} });
    alert.actions.push_back({ "Save", Alert::ActionStyle::Default, [&] { plainHandlerRan = true; },
        [&](const QStringList& texts) { received = texts; } });
    AlertController* controller = show(alert);
    ASSERT_EQ(controller->textFields().size(), 2);
    QLineEdit* name = controller->textFields()[0];
    EXPECT_EQ(name->text(), "Take 1");
    EXPECT_EQ(controller->textFields()[1]->placeholderText(), "Comment");
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(name->hasFocus()) << "the first field takes the focus when the alert appears";

    name->selectAll();
    QTest::keyClicks(name, "Chorale");
    QTest::keyClicks(controller->textFields()[1], "slower");
    controller->buttonForAction(1)->click();
    EXPECT_TRUE(received.isEmpty());
    clock.advance(300ms);
    EXPECT_TRUE(plainHandlerRan);
    EXPECT_EQ(received, QStringList({ "Chorale", "slower" }));
}

TEST_F(AlertControllerTest, PresenterShowsOverTheTopMostScreenAndQueuesAlertsThatComeWhileOneIsUp)
{
    AlertControllerPresenter alerts([this] { return presenter; });
    auto* form = new ViewController;
    presenter->present(form, PresentationStyle::modalCard(QSize(300, 300), 10), false);

    QStringList answered;
    auto ok = [&answered](const QString& title) {
        return Alert { title, "", { { "Ok", Alert::ActionStyle::Cancel, [&answered, title] { answered << title; } } } };
    };
    alerts.present(ok("First"));
    alerts.present(ok("Second"));
    alerts.present(ok("Third"));
    EXPECT_EQ(window.findChildren<AlertController*>().size(), 1) << "alerts never stack";
    EXPECT_EQ(alerts.waitingCount(), 2u);

    // Each answer brings the next, in the order they came; none is dropped.
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        clock.advance(300ms);
        QPointer<AlertController> up = qobject_cast<AlertController*>(presenter->topMostViewController());
        ASSERT_NE(up, nullptr) << i;
        shown << up->titleLabel()->text();
        EXPECT_EQ(qobject_cast<AlertController*>(up->presentingViewController()), nullptr)
            << "each shows over the screen, not over another alert";
        up->buttonForAction(0)->click();
        clock.advance(300ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return up.isNull(); }, 2000));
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

} // namespace
