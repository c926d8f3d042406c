/*
 * Checks the settings card size worked out from the presenting window's size, and the card screen
 * that puts a form under a navigation bar. The bar's first action is the close item: it emits
 * closeRequested when triggered and shows either the text "Close" or, when an image is given, only
 * that image.
 */
#include "platform/gui/FormCardScreen.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A presenting window's size and the card size expected for it.
struct CardCase {
    QSize presenter;
    QSize card;
};

class SettingsCardStyleTest : public ::testing::TestWithParam<CardCase> { };

// Width is min(presenter width − 16, 400) and height is 70 % of the presenter height, truncated:
// 320×481 gives min(304, 400) = 304 and 336.7 → 336.
TEST_P(SettingsCardStyleTest, IsTheNarrowerOfWidthLessSixteenAndFourHundredBySeventyPercentOfHeight)
{
    const PresentationStyle style = settingsCardStyle(GetParam().presenter);
    EXPECT_EQ(style.kind, PresentationStyle::Kind::ModalCard);
    EXPECT_EQ(style.size, GetParam().card);
    EXPECT_EQ(style.cornerRadius, 10);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SettingsCardStyleTest,
    ::testing::Values(CardCase { QSize(390, 780), QSize(374, 546) }, // a phone: 8 on each side
        CardCase { QSize(416, 1000), QSize(400, 700) }, // exactly at the cap
        CardCase { QSize(1024, 768), QSize(400, 537) }, // a tablet: capped, 537.6 truncated
        CardCase { QSize(320, 481), QSize(304, 336) }));

TEST(FormCardScreenTest, BarHoldsTheFormBelowAndItsCloseItemAsksToClose)
{
    auto* form = new QLabel(QStringLiteral("form"));
    FormCardScreen screen(form);
    EXPECT_EQ(screen.form(), form);
    EXPECT_EQ(form->parentWidget(), &screen);
    EXPECT_EQ(screen.navigationBar()->property("veltoroRole").toString(), "navigationBar");
    QAction* close = screen.navigationBar()->actions().value(0);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close, screen.closeAction());
    EXPECT_EQ(close->objectName(), "close");

    QSignalSpy closes(&screen, &FormCardScreen::closeRequested);
    // Triggering the action by hand emits closeRequested exactly once.
    close->trigger();
    EXPECT_EQ(closes.count(), 1);
}

TEST(FormCardScreenTest, CloseItemIsTheTextCloseWithoutAnImageAndTheImageOnlyWithOne)
{
    FormCardScreen textual(new QLabel);
    EXPECT_EQ(textual.closeAction()->text(), "Close");
    EXPECT_TRUE(textual.closeAction()->icon().isNull());

    const QIcon image = FormCardScreen::closeImage();
    ASSERT_FALSE(image.isNull()) << "resources/close.svg is missing";
    FormCardScreen pictured(new QLabel, image);
    EXPECT_FALSE(pictured.closeAction()->icon().isNull());
    // With an image, the bar's button for the close action shows the icon without its text.
    auto* button = qobject_cast<QToolButton*>(pictured.navigationBar()->widgetForAction(pictured.closeAction()));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

} // namespace
