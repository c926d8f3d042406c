// Renders the session list in both themes at phone and tablet widths, for a person to
// look at: a folder with sub-folders and recordings in the date and score orders, an empty
// folder in the date and the size orders, the sort sheet and a row menu.
#include "SessionsTestSupport.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/NavigationController.h"
#include "sessions/SessionsViewController.h"
#include "sessions/SessionsViewControllerCell.h"
#include "support/ScreenshotPath.h"

#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>
#include <chrono>

using namespace std::chrono_literals;

namespace {

class SessionsListScreenshotTest : public SessionsLibraryTest {
protected:
    void add(const QString& filename, bool folder, QDate day, std::optional<double> score = {})
    {
        Session session;
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        session.setFilename(filename);
        session.isDirectory = folder;
        session.date = QDateTime(day, QTime(18, 30));
        if (!folder) {
            session.fileSize = 1'845'000;
            session.duration = 245;
        }
        if (score) {
            SessionData data;
            data.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            data.percentInTune = *score;
            session.data = data;
        }
        store_->add(session);
    }

    // Renders the top list in a window of the width; `action` may open a sheet first.
    void render(const QString& name, SessionsSort sort, int width,
        const std::function<void(SessionsViewController&)>& action = {})
    {
        VirtualScheduler clock;
        QWidget window;
        window.resize(width, 760);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto top = std::make_shared<Session>();
        top->name = "Sessions";
        top->id = newUniqueId<Session>();
        auto* list = new SessionsViewController(top, sort, *store_);
        list->setTransitionScheduler(clock);
        auto* navigation = new NavigationController(list);
        navigation->setTransitionScheduler(clock);
        layout->addWidget(navigation);
        window.show();
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        layout->activate();
        list->tableView()->layoutIfNeeded();
        clock.advance(400ms);
        if (action) {
            action(*list);
            clock.advance(400ms);
        }
        QTest::qWait(50);
        const QImage image = window.grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(screenshotPath("sessions", name)));
    }
};

}

TEST_F(SessionsListScreenshotTest, ListsSheetsAndEmptyFolderInBothThemesAtTwoWidths)
{
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        for (int width : { 390, 820 }) {
            const QString suffix = QString("-%1-%2").arg(theme).arg(width);
            render("session-list-empty" + suffix, SessionsSort::date, width);
            // The size order keeps its section with nothing in it, and no title above it.
            render("session-list-empty-size" + suffix, SessionsSort::size, width);
            add("Etudes", true, QDate(2024, 5, 2));
            add("Scales", true, QDate(2024, 4, 12));
            add("Bach Partita No. 2 - Allemande.m4a", false, QDate(2024, 5, 20), 87.6);
            add("Long tones.m4a", false, QDate(2024, 5, 3));
            add("Scales in thirds.wav", false, QDate(2024, 4, 18), 64.2);
            add("Session (1).m4a", false, QDate(2023, 12, 30), 100);
            render("session-list-date" + suffix, SessionsSort::date, width);
            render("session-list-score" + suffix, SessionsSort::score, width);
            render("session-list-sort-sheet" + suffix, SessionsSort::date, width,
                [](SessionsViewController& list) { list.header()->sortButton->click(); });
            render("session-list-row-menu" + suffix, SessionsSort::score, width,
                [](SessionsViewController& list) { list.showMoreMenu(list.contents().sectionItems()[0][0]); });
            // The next pass starts from an empty library again.
            store_->remove(store_->sessions());
        }
    }
}
