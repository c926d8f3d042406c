// Renders session rows and the search results in both themes, for a person to look at.
#include "SessionsTestSupport.h"
#include "platform/gui/ThemeBinding.h"
#include "sessions/SessionsSearchResultsController.h"
#include "sessions/SessionsViewControllerCell.h"
#include "support/ScreenshotPath.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QUuid>

namespace {

// Builds a session that is never added to the store, with no id and a fixed date. Folders get no
// size or duration, and SessionData is attached only when a score is given.
SessionRef sampleRow(const QString& filename, bool folder, std::optional<double> score, bool playing)
{
    auto session = std::make_shared<Session>();
    session->setFilename(filename);
    session->isDirectory = folder;
    session->date = QDateTime(QDate(2021, 3, 7), QTime(18, 30));
    if (!folder) {
        session->fileSize = 1'845'000;
        session->duration = 245;
    }
    if (score) {
        SessionData data;
        data.percentInTune = *score;
        session->data = data;
    }
    session->isPlaying = playing;
    return session;
}

// The rows a library shows, as the session list lays them out.
class SampleRows : public TableViewDataSource {
public:
    // Five rows: a folder, scored and unscored recordings, one marked playing, and one scored 100.
    std::vector<SessionRef> sessions { sampleRow("Etudes 2.1", true, {}, false),
        sampleRow("Bach Partita No. 2 - Allemande.m4a", false, 87.6, false),
        sampleRow("Long tones.m4a", false, {}, false), sampleRow("Scales in thirds.m4a", false, 64.2, true),
        sampleRow("Session (1).wav", false, 100, false) };
    int numberOfRows(TableView*, int) override { return int(sessions.size()); }
    // The row indexes sessions directly; numberOfRows keeps it within range.
    TableViewCell* cellForRow(TableView* table, const TableIndexPath& indexPath) override
    {
        auto* cell = table->dequeueReusableCell<SessionsViewControllerCell>();
        cell->session = sessions[size_t(indexPath.row)];
        cell->configure();
        // Bound after configure, on the cell that configure has just filled.
        ThemeBinding::backgroundColor(cell, "TableView.cellBackgroundColor");
        return cell;
    }
};

class SessionsScreenshotTest : public SessionsLibraryTest {
protected:
    // Lets the preview button's morph finish before the picture is taken.
    static void settleAnimations() { QTest::qWait(450); }
};

TEST_F(SessionsScreenshotTest, RowsAtTwoWidthsInBothThemes)
{
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        for (int width : { 320, 414 }) {
            SampleRows rows;
            TableView table;
            table.registerCell<SessionsViewControllerCell>();
            // 64-pixel rows; the height of 64·5 + 20 = 340 shows all five rows.
            table.setRowHeight(64);
            ThemeBinding::backgroundColor(&table, "TableView.backgroundColor");
            ThemeBinding::backgroundColor(table.viewport(), "TableView.backgroundColor");
            table.resize(width, 64 * 5 + 20);
            table.show();
            table.setDataSource(&rows);
            table.layoutIfNeeded();
            settleAnimations();
            const QString file = screenshotPath("sessions", QString("rows-%1-%2").arg(theme).arg(width));
            ASSERT_TRUE(table.grab().save(file)) << file.toStdString();
        }
    }
}

TEST_F(SessionsScreenshotTest, SearchResultsWithAndWithoutResultsInBothThemes)
{
    // A score of −1 stands for a recording with no SessionData.
    for (const auto& [filename, path, score] :
        std::initializer_list<std::tuple<QString, QString, double>> {
            { "Session.m4a", "", 91.3 }, { "Session (1).m4a", "Etudes", 48.0 }, { "Session (2).wav", "Scales", -1 } }) {
        Session session;
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        session.setFilename(filename);
        session.path = path;
        session.date = QDateTime(QDate(2021, 3, 7), QTime(18, 30));
        session.duration = 65;
        session.fileSize = 1536;
        if (score >= 0) {
            SessionData data;
            data.id = "data-" + session.id;
            data.percentInTune = score;
            session.data = data;
        }
        // An empty path makes the sessions root itself; the WAV is written so each session has a
        // file on disk.
        QDir().mkpath(Paths::sessions() + '/' + path);
        writeSilentWav(session.filePath(), 8000, 1, 800);
        ASSERT_TRUE(store_->add(session));
    }
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        // Shots taken with "zzz" are named "none", the others "results".
        for (const char* text : { "sess", "zzz" }) {
            SessionsSearchResultsController screen(*store_);
            // 44 pixels for the search bar strip plus room for four 64-pixel rows gives 300.
            screen.resize(414, 44 + 64 * 4);
            // The line edit only shows the text; the results come from the updateSearchResults
            // call below.
            auto* searchBar = new QLineEdit(&screen);
            searchBar->setPlaceholderText("Search");
            searchBar->setText(text);
            searchBar->setGeometry(8, 6, 414 - 16, 32);
            ThemeBinding::textColor(searchBar, "Global.textColor");
            screen.show();
            screen.beginAppearanceTransition(true, false);
            screen.endAppearanceTransition();
            screen.layout()->activate();
            screen.updateSearchResults(text);
            screen.tableView()->layoutIfNeeded();
            settleAnimations();
            const QString file = screenshotPath(
                "sessions", QString("search-%1-%2").arg(theme).arg(text == QString("zzz") ? "none" : "results"));
            ASSERT_TRUE(screen.grab().save(file)) << file.toStdString();
        }
    }
}

} // namespace
