// Today's practice time with its small unit letters, the goal title, and the weekly
// community figure from the "practicetracker" document file.
#include "practice/CurrentPracticeCell.h"

#include "PracticeTestSupport.h"
#include "model/DocumentCollectionListener.h"
#include "practice/PracticeTrackerService.h"
#include "support/Eventually.h"
#include "ui/LabelExtension.h"

#include <QFile>
#include <QLocale>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The community label shows this text whenever the document file is absent or its figure cannot be
// used; the cases below expect it word for word.
const QString interfaceText = QStringLiteral("Practice along with musicians everywhere this week.");

class CurrentPracticeCellTest : public PracticeDatabaseTest {
protected:
    void SetUp() override
    {
        PracticeDatabaseTest::SetUp();
        // The default locale is saved, then forced to US English so that grouped numbers read as
        // 1,234 and 7,500; TearDown puts the saved one back for later tests.
        savedLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The service runs on a virtual scheduler and a settable clock held at a fixed local time,
        // so no real timer or wall time reaches the cell.
        service_ = std::make_unique<PracticeTrackerService>(scheduler_, wall_);
        service_->launch();
    }
    void TearDown() override
    {
        QLocale::setDefault(savedLocale_);
        // Released before the base TearDown, in the reverse order of SetUp.
        service_.reset();
        PracticeDatabaseTest::TearDown();
    }

    void writeDocuments(const QByteArray& contents)
    {
        // Writes the file the listener resolves for the practicetracker collection, truncating it
        // so that shorter contents leave no old bytes behind.
        QFile file(DocumentCollectionListener::fileFor(QStringLiteral("practicetracker")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    SettableWallClock wall_ { localTime(2026, 6, 10, 10) };
    VirtualScheduler scheduler_;
    std::unique_ptr<PracticeTrackerService> service_;
    QLocale savedLocale_;
};

// Each character of the label's text with the point size it is drawn at.
std::vector<std::pair<QChar, qreal>> characterSizes(const QLabel* label)
{
    std::vector<std::pair<QChar, qreal>> sizes;
    const QTextDocument* document = LabelExtension::attributedText(label);
    // Without rich text, every character takes the label's own font size.
    if (!document) {
        for (const QChar c : label->text())
            sizes.emplace_back(c, label->font().pointSizeF());
        return sizes;
    }
    // With rich text, each fragment carries one character format, so all of its characters share
    // that fragment's point size.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const qreal size = fragment.fragment().charFormat().font().pointSizeF();
            for (const QChar c : fragment.fragment().text())
                sizes.emplace_back(c, size);
        }
    }
    return sizes;
}

TEST_F(CurrentPracticeCellTest, TodaysTimeWithOnlyTheUnitLettersAt24Points)
{
    CurrentPracticeCell cell(*service_);
    const qreal digitSize = cell.currentPracticeLabel->font().pointSizeF();
    // If both sizes were equal, the loop below could not tell unit letters from digits, so this
    // fails first.
    ASSERT_NE(digitSize, CurrentPracticeCell::unitPointSize);
    // Zero parts are left out, except for zero itself: 3725 s is 1 h, 2 m and 5 s, while 3600 s
    // reads only 1h.
    const std::pair<qint64, const char*> cases[]
        = { { 0, "0s" }, { 59, "59s" }, { 60, "1m" }, { 3600, "1h" }, { 3725, "1h 2m 5s" } };
    for (const auto& [seconds, text] : cases) {
        service_->duration().setValue(seconds);
        EXPECT_EQ(LabelExtension::text(cell.currentPracticeLabel), QString(text)) << seconds;
        for (const auto& [c, size] : characterSizes(cell.currentPracticeLabel)) {
            const bool unit = c == 'h' || c == 'm' || c == 's';
            // Spaces between the parts are skipped, since no size rule covers them.
            if (c == ' ')
                continue;
            EXPECT_EQ(size, unit ? CurrentPracticeCell::unitPointSize : digitSize)
                << seconds << " '" << c.toLatin1() << "'";
        }
    }
}

TEST_F(CurrentPracticeCellTest, ShowsTheCurrentValueAtOnceAndLeavesTheLabelAloneForAnEqualOne)
{
    service_->duration().setValue(125);
    CurrentPracticeCell cell(*service_);
    EXPECT_EQ(LabelExtension::text(cell.currentPracticeLabel), QStringLiteral("2m 5s"));
    // The marker shows whether the label is written again: the equal value 125 must leave it, and
    // the new value 126 must replace it.
    cell.currentPracticeLabel->setText(QStringLiteral("marker"));
    service_->duration().setValue(125);
    EXPECT_EQ(cell.currentPracticeLabel->text(), QStringLiteral("marker"));
    service_->duration().setValue(126);
    EXPECT_EQ(LabelExtension::text(cell.currentPracticeLabel), QStringLiteral("2m 6s"));
}

TEST_F(CurrentPracticeCellTest, SubscriptionEndsWithTheCell)
{
    // Compared with the count before the cell exists, so only the cell's own subscription is
    // measured.
    const int before = service_->duration().subscriberCount();
    {
        CurrentPracticeCell cell(*service_);
        EXPECT_EQ(service_->duration().subscriberCount(), before + 1);
    }
    EXPECT_EQ(service_->duration().subscriberCount(), before);
    // A value set after the cell is gone must not reach it.
    service_->duration().setValue(7);
}

TEST_F(CurrentPracticeCellTest, GoalTitles)
{
    CurrentPracticeCell cell(*service_);
    // Goals show hours and minutes without seconds: 3725 s reads 1h 2m with the 5 s dropped, and 0
    // still reads 0m.
    const std::pair<qint64, const char*> cases[]
        = { { 1800, "Goal: 30m" }, { 0, "Goal: 0m" }, { 5400, "Goal: 1h 30m" }, { 3725, "Goal: 1h 2m" } };
    for (const auto& [goal, title] : cases) {
        service_->setGoal(goal);
        // The title is refreshed by hand after setGoal, so the test does not depend on the cell
        // noticing the change itself.
        cell.updateGoalTitle();
        EXPECT_EQ(cell.goalButton->text(), QString(title)) << goal;
    }
}

TEST_F(CurrentPracticeCellTest, HelpOnlyWritesAConsoleLine)
{
    CurrentPracticeCell cell(*service_);
    LogLines log;
    cell.currentPracticeHelpButton->click();
    // LogLines gathers one category's lines while it lives; the click must write exactly this one
    // line.
    EXPECT_EQ(log.of("veltoro.practice"), QStringList { "help action" });
}

TEST_F(CurrentPracticeCellTest, CommunityFigureFromTheDocumentFile)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> contents; // none: no file
        QString text;
        QStringList log;
    };
    // Two MiB of spaces inside brackets is valid JSON, so only its size can make it fail the 1 MiB
    // limit.
    const QByteArray twoMegabytes = "[" + QByteArray(2 * 1024 * 1024, ' ') + "]";
    // Durations are seconds shown as whole minutes, truncated: 450000 s is 7500 minutes and 119 s
    // is 1 minute. A text people count, a missing duration or a fractional one fall back to
    // interfaceText without a log line, while an empty, malformed, non-array or oversized file
    // also logs one.
    const Case cases[] = {
        { "no file", std::nullopt, interfaceText, {} },
        { "grouped numbers", R"([{"lastUpdated": 1700000000, "duration": 450000, "people": 1234}])",
            "1,234 people practiced 7,500 minutes this week", {} },
        { "no plural, minutes truncated", R"([{"lastUpdated": 1, "duration": 119, "people": 1}])",
            "1 people practiced 1 minutes this week", {} },
        { "people as text", R"([{"lastUpdated": 1, "duration": 119, "people": "1"}])", interfaceText, {} },
        { "duration missing", R"([{"lastUpdated": 1, "people": 3}])", interfaceText, {} },
        { "duration not whole", R"([{"lastUpdated": 1, "duration": 1.5, "people": 3}])", interfaceText, {} },
        { "the newer of two wins",
            R"([{"lastUpdated": 100, "duration": 600, "people": 2}, {"lastUpdated": 200, "duration": 1200, "people": 3}])",
            "3 people practiced 20 minutes this week", {} },
        { "empty array", "[]", interfaceText, { "Document data was empty." } },
        { "malformed", "[{", interfaceText, { "Error fetching document: " } },
        { "not an array", R"({"duration": 1})", interfaceText, { "Error fetching document: " } },
        { "larger than 1 MiB", twoMegabytes, interfaceText, { "Error fetching document: " } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps the previous case's contents out of a case that expects no
        // file.
        QFile::remove(DocumentCollectionListener::fileFor(QStringLiteral("practicetracker")));
        if (c.contents)
            writeDocuments(*c.contents);
        LogLines log;
        // The file is in place before the cell is built, and the label is checked at once with no
        // waiting.
        CurrentPracticeCell cell(*service_);
        EXPECT_EQ(cell.totalPracticeLabel->text(), c.text);
        const QStringList lines = log.of("veltoro.practice");
        ASSERT_EQ(lines.size(), c.log.size()) << lines.join('\n').toStdString();
        // Matched by prefix, since the expected text is only the start of each line.
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.log[i])) << lines[i].toStdString();
    }
}

TEST_F(CurrentPracticeCellTest, AFileWrittenLaterUpdatesTheFigure)
{
    CurrentPracticeCell cell(*service_);
    EXPECT_EQ(cell.totalPracticeLabel->text(), interfaceText);
    // Written after the cell exists, so the figure can only change by the cell picking up the new
    // file; the wait allows up to 60 seconds.
    writeDocuments(R"([{"lastUpdated": 1, "duration": 6000, "people": 12}])");
    ASSERT_EVENTUALLY_EQ(
        cell.totalPracticeLabel->text(), QStringLiteral("12 people practiced 100 minutes this week"), 60000);
    // The added record has the larger lastUpdated, so it replaces the figure: 60 s is 1 minute.
    writeDocuments(
        R"([{"lastUpdated": 1, "duration": 6000, "people": 12}, {"lastUpdated": 2, "duration": 60, "people": 1}])");
    ASSERT_EVENTUALLY_EQ(
        cell.totalPracticeLabel->text(), QStringLiteral("1 people practiced 1 minutes this week"), 60000);
}

} // namespace
