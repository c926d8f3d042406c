// A text and an address handed to the share sheet: only "Copy" is offered, and it puts
// both on the clipboard.
#include "platform/VirtualScheduler.h"
#include "platform/gui/ShareSheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The presenter is built as in the share sheet fixture: a view controller filling a 390 by 780
// window, appeared once without animation.
TEST(ShareSheetTextItems, OnlyCopyIsOfferedAndItCopiesTheTextAndTheAddress)
{
    VirtualScheduler clock;
    QWidget window;
    window.resize(390, 780);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* presenter = new ViewController;
    presenter->setTransitionScheduler(clock);
    layout->addWidget(presenter);
    window.show();
    presenter->beginAppearanceTransition(true, false);
    presenter->endAppearanceTransition();

    // A text and an address, neither a file, so only Copy applies.
    auto* sheet = new ShareSheet({ ShareItem::text("Check this out."), ShareItem::url("https://example.org/get") });
    std::vector<std::pair<QString, bool>> completions;
    sheet->setCompletionHandler(
        [&completions](const QString& type, bool completed) { completions.emplace_back(type, completed); });
    // The offered types are known before the sheet is shown.
    EXPECT_EQ(sheet->activityTypes(), QStringList({ ShareSheet::copyActivityType }));
    sheet->showFrom(presenter, nullptr, false);

    // Seeded so the later check cannot pass on stale text.
    QGuiApplication::clipboard()->setText("before");
    QPushButton* copy = nullptr;
    for (QPushButton* button : sheet->actionButtons())
        if (button->text() == "Copy")
            copy = button;
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    // Lets the sheet finish closing.
    clock.advance(300ms);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The text joins the items in order with a newline; the address also goes in as a URL.
    EXPECT_EQ(data->text(), "Check this out.\nhttps://example.org/get");
    EXPECT_EQ(data->urls(), QList<QUrl>({ QUrl("https://example.org/get") }));
    // Exactly one completion, Copy with completed true.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0], std::make_pair(ShareSheet::copyActivityType, true));
}
