/*
 * Tests a modal card for typing a tempo. The card saves through its button, Return or keypad
 * Enter, refuses bad numbers with a banner, admits only ASCII digits, and closes without saving on
 * Escape or its close button. The fixture places a ViewController in a window and drives its
 * transitions with a VirtualScheduler clock, so a card appears or goes away only when the test
 * advances that clock. The card's saveAction records each saved tempo. dismissed() advances the
 * clock and flushes deferred deletes before asking whether a card is still presented.
 */
#include "metronome/TempoEnterViewController.h"

#include "metronome/MetronomeTestSupport.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/NotificationMessageView.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

class TempoEnterViewControllerTest : public MetronomeTest {
protected:
    void SetUp() override
    {
        MetronomeTest::SetUp();
        // BannerPresenter is shared, so a banner left over from an earlier test would break the
        // banner checks.
        BannerPresenter::shared().dismissCurrent();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(presenter);
        // Transitions run on the virtual clock, which makes a 300 ms advance finish them the same
        // way on every run.
        presenter->setTransitionScheduler(clock);
        window.resize(390, 700);
        window.show();
        // Making the window active lets the card's field take keyboard focus, which the focus
        // checks rely on.
        QApplication::setActiveWindow(&window);
        presentDialog();
    }
    void TearDown() override { BannerPresenter::shared().dismissCurrent(); }

    // A fresh card, presented (and appeared) over the presenter.
    void presentDialog()
    {
        clock.advance(1s);
        dialog = new TempoEnterViewController;
        dialog->saveAction = [this](int tempo) { saved.push_back(tempo); };
        presenter->present(dialog, PresentationStyle::modalCard(QSize(300, 260), 12), true);
        // Advancing 300 ms completes the present transition before the assertion checks that the
        // card appeared.
        clock.advance(300ms);
        ASSERT_TRUE(dialog && dialog->isAppeared());
    }
    // Whether the card went away (its dismissal finished).
    bool dismissed()
    {
        // 300 ms covers the dismissal transition.
        clock.advance(300ms);
        // The card's widgets go on the next turn of the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return presenter->presentedViewController() == nullptr;
    }

    // Gives the banner as "title: description", for example "Tempo: Enter a number between 1 and
    // 400". It returns nullopt when no banner is up or the banner's view is not a
    // NotificationMessageView.
    std::optional<QString> bannerDescription() const
    {
        const BannerWindow* banner = BannerPresenter::shared().currentWindow();
        if (!banner)
            return std::nullopt;
        const auto* view = qobject_cast<NotificationMessageView*>(banner->view());
        if (!view)
            return std::nullopt;
        return view->titleLabel()->text() + ": " + view->descriptionLabel()->text();
    }

    VirtualScheduler clock;
    QWidget window;
    ViewController* presenter = new ViewController(&window);
    // The QPointer becomes null once the card is deleted, and the case loop uses that to present a
    // fresh card.
    QPointer<TempoEnterViewController> dialog;
    // Each tempo passed to saveAction, in order.
    std::vector<int> saved;
};

} // namespace

// Return and Enter on the keypad save as the button does: the same tempo saved, or the
// same banner (or silence) with the card left open and the text as typed.
TEST_F(TempoEnterViewControllerTest, SavingAcceptsTwoTo399AndOtherwiseWarnsOrIgnores)
{
    struct Case {
        QString text;
        std::optional<int> saved;
        bool banner;
    };
    // Only 2 to 399 are saved, and leading zeros still parse ("0060" saves 60). 1, 400, 0 and an
    // eleven-digit number bring the banner, while an empty field and the 25-digit text bring
    // nothing.
    const std::vector<Case> cases {
        { "120", 120, false },
        { "2", 2, false },
        { "399", 399, false },
        { "0060", 60, false },
        { "1", std::nullopt, true },
        { "400", std::nullopt, true },
        { "0", std::nullopt, true },
        { "99999999999", std::nullopt, true },
        { "", std::nullopt, false },
        { "1234567890123456789012345", std::nullopt, false },
    };
    struct Way {
        const char* name;
        std::function<void(TempoEnterViewController&)> save;
    };
    const Way ways[] = {
        { "the save button",
            [](TempoEnterViewController& card) { QTest::mouseClick(card.saveButton, Qt::LeftButton); } },
        { "Return", [](TempoEnterViewController& card) { QTest::keyClick(card.textField, Qt::Key_Return); } },
        { "Enter on the keypad",
            [](TempoEnterViewController& card) {
                QTest::keyClick(card.textField, Qt::Key_Enter, Qt::KeypadModifier);
            } },
    };
    // Every case runs through all three ways of saving.
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": \"" + c.text.toStdString() + "\"");
            saved.clear();
            BannerPresenter::shared().dismissCurrent();
            // A saved case dismisses the card, so the next case needs a new one.
            if (!dialog)
                presentDialog();
            dialog->textField->setText(c.text);
            way.save(*dialog);
            EXPECT_EQ(saved, c.saved ? std::vector<int> { *c.saved } : std::vector<int> {});
            if (dialog) {
                // A refused or ignored save leaves the card open with the typed text unchanged.
                EXPECT_EQ(dialog->textField->text(), c.text);
            }
            // The card goes away exactly when a tempo was saved.
            EXPECT_EQ(dismissed(), c.saved.has_value());
            if (c.banner)
                EXPECT_EQ(bannerDescription(), QString("Tempo: Enter a number between 1 and 400"));
            else
                EXPECT_FALSE(BannerPresenter::shared().isShowing());
        }
    }
}

TEST_F(TempoEnterViewControllerTest, OnlyDigitsGetIntoTheField)
{
    // The field has the focus as soon as the card is up.
    ASSERT_TRUE(dialog->textField->hasFocus());
    // Letters and the minus sign are dropped as they are typed, leaving only the digits.
    QTest::keyClicks(dialog->textField, "1a-2");
    EXPECT_EQ(dialog->textField->text(), "12");
    // A paste holding any non-digit is refused whole rather than stripped, so "12a" leaves "12" as
    // it was, while "345" is appended.
    QApplication::clipboard()->setText("12a");
    dialog->textField->paste();
    EXPECT_EQ(dialog->textField->text(), "12");
    QApplication::clipboard()->setText("345");
    dialog->textField->paste();
    EXPECT_EQ(dialog->textField->text(), "12345");
    QTest::keyClick(dialog->textField, Qt::Key_Backspace);
    EXPECT_EQ(dialog->textField->text(), "1234");

    struct Case {
        QString replacement;
        bool allowed;
    };
    // An empty replacement (a deletion) is allowed; a space, a sign, or a Unicode digit outside
    // 0-9 makes the whole replacement refused.
    for (const Case& c :
        std::vector<Case> { { "", true }, { "0", true }, { "0123456789", true }, { "12a", false }, { "-", false },
            { " 1", false }, { QString::fromUtf8("\u0663"), false } }) // an Arabic-Indic three is a digit, but not 0-9
        EXPECT_EQ(TempoEnterViewController::shouldChangeCharacters(c.replacement), c.allowed)
            << c.replacement.toStdString();
}

// A tempo refused under Return leaves the field to be mended: the next keys go into it.
TEST_F(TempoEnterViewControllerTest, ARefusedReturnKeepsTheFieldForTheNextTry)
{
    // "400" is refused; after one Backspace the field reads "40", which Return then saves.
    QTest::keyClicks(dialog->textField, "400");
    QTest::keyClick(dialog->textField, Qt::Key_Return);
    EXPECT_EQ(bannerDescription(), QString("Tempo: Enter a number between 1 and 400"));
    EXPECT_TRUE(saved.empty());
    ASSERT_TRUE(dialog->textField->hasFocus());
    QTest::keyClick(dialog->textField, Qt::Key_Backspace);
    QTest::keyClick(dialog->textField, Qt::Key_Return);
    EXPECT_EQ(saved, std::vector<int> { 40 });
    EXPECT_TRUE(dismissed());
}

// Escape, typed into the field or once the focus has left it, closes as the close button
// does.
TEST_F(TempoEnterViewControllerTest, EscapeClosesWithoutSaving)
{
    // The second pass presents a new card, because the first pass dismissed the old one.
    for (const bool fieldFocused : { true, false }) {
        SCOPED_TRACE(fieldFocused ? "while typing" : "the focus elsewhere in the card");
        if (!fieldFocused)
            presentDialog();
        QTest::keyClicks(dialog->textField, "120");
        QWidget* target = dialog->textField;
        if (!fieldFocused) {
            dialog->textField->clearFocus();
            // With the field unfocused, Escape is sent to the card itself rather than to the
            // field.
            target = dialog.data();
        }
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(dismissed());
        EXPECT_TRUE(saved.empty());
    }
}

TEST_F(TempoEnterViewControllerTest, CloseNeverSaves)
{
    // Text that would be valid to save is in the field, showing that the close button ignores it.
    dialog->textField->setText("120");
    QTest::mouseClick(dialog->closeButton, Qt::LeftButton);
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(dismissed());
}

TEST_F(TempoEnterViewControllerTest, Screenshot)
{
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        // The same card is grabbed in each theme with "96" typed in.
        dialog->textField->setText("96");
        EXPECT_TRUE(dialog->grab().save(outputPath(QString("tempo-enter-%1").arg(theme))));
    }
}
