// The session row: what it shows for folders and recordings, its narrow layout, its
// preview button and its reuse.
#include "sessions/SessionsViewControllerCell.h"

#include "SessionsTestSupport.h"
#include "ui/CircleGradientProgressView.h"
#include "ui/FittingLabel.h"
#include "ui/PlayPauseButton.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>

namespace {

// The folder is never stored: it has no id and no path, only a name and the directory flag.
SessionRef makeFolder(const QString& name)
{
    auto session = std::make_shared<Session>();
    session->setFilename(name);
    session->isDirectory = true;
    return session;
}

// A recording of 7 March 2021, 1536 bytes, 65 s, scored 87.6 unless a case changes it.
SessionRef makeRecording(std::function<void(Session&)> change = {})
{
    auto session = std::make_shared<Session>();
    session->setFilename(QStringLiteral("Lesson 3.m4a"));
    session->date = QDateTime(QDate(2021, 3, 7), QTime(12, 0));
    session->fileSize = 1536;
    session->duration = 65;
    SessionData data;
    data.percentInTune = 87.6;
    session->data = data;
    // change runs after every default is set, so a case can reset or overwrite any of them.
    if (change)
        change(*session);
    return session;
}

// ring is the expected fraction shown by the score ring. icon and preview say whether the folder
// icon and the play button should be visible.
struct RowCase {
    const char* name;
    std::function<SessionRef()> session;
    int width;
    QString title;
    std::optional<QString> details; // none: hidden
    std::optional<QString> score; // none: hidden
    double ring;
    bool icon;
    bool preview;
};

class RowTest : public SessionsThemedTest, public ::testing::WithParamInterface<RowCase> { };

// The row is first configured with a recording lasting 3725 s and only then with the case's
// session. Anything the second configure fails to reset therefore shows up as a wrong value.
TEST_P(RowTest, ShowsWhatTheSessionHolds)
{
    const RowCase& c = GetParam();
    SessionsViewControllerCell cell;
    cell.resize(c.width, 64);
    // An earlier use of the row must not show through.
    cell.session = makeRecording([](Session& s) { s.duration = 3725; });
    cell.configure();

    cell.session = c.session();
    cell.configure();
    EXPECT_EQ(cell.nameLabel->text(), c.title);
    EXPECT_EQ(!cell.detailsLabel->isHidden(), c.details.has_value());
    if (c.details) {
        EXPECT_EQ(cell.detailsLabel->text(), *c.details);
    }
    EXPECT_EQ(!cell.scoreView->isHidden(), c.score.has_value());
    if (c.score) {
        EXPECT_EQ(cell.percentLabel->text(), *c.score);
        EXPECT_DOUBLE_EQ(cell.percentView->percent(), c.ring);
    }
    EXPECT_EQ(!cell.iconImageView->isHidden(), c.icon);
    EXPECT_EQ(!cell.iconImageView->pixmap().isNull(), c.icon);
    EXPECT_EQ(!cell.playPauseButton->isHidden(), c.preview);
    EXPECT_TRUE(cell.playPauseButton->isPaused()); // nothing plays
}

const QString day = QStringLiteral("3/7/2021");

// 1536 bytes show as "1.50kb" (1536 / 1024 = 1.5) and 65 s as "01:05". A score of 87.6 reads "87"
// with the ring at 0.876, and 99.99 reads "99". A missing or negative size drops only the size
// part. A NaN score or one of 1e300 hides the score entirely. At 320 wide a recording loses its
// play button, while a folder is unchanged.
INSTANTIATE_TEST_SUITE_P(Rows, RowTest,
    ::testing::Values(RowCase { "Folder", [] { return makeFolder("Etudes"); }, 414, "Etudes", {}, {}, 0, true, false },
        RowCase { "FolderWithADotKeepsItsWholeName", [] { return makeFolder("Etudes 2.1"); }, 414, "Etudes 2.1", {}, {},
            0, true, false },
        RowCase { "ScoredRecording", [] { return makeRecording(); }, 414, "Lesson 3", day + " • 1.50kb • 01:05",
            QString("87"), 0.876, false, true },
        RowCase { "WithoutStatistics", [] { return makeRecording([](Session& s) { s.data.reset(); }); }, 414,
            "Lesson 3", day + " • 1.50kb • 01:05", {}, 0, false, true },
        RowCase { "WithoutSize", [] { return makeRecording([](Session& s) { s.fileSize.reset(); }); }, 414, "Lesson 3",
            day + " • 01:05", QString("87"), 0.876, false, true },
        RowCase { "NegativeSize", [] { return makeRecording([](Session& s) { s.fileSize = -5; }); }, 414, "Lesson 3",
            day + " • 01:05", QString("87"), 0.876, false, true },
        RowCase { "NotANumberScore",
            [] { return makeRecording([](Session& s) { s.data->percentInTune = std::nan(""); }); }, 414, "Lesson 3",
            day + " • 1.50kb • 01:05", {}, 0, false, true },
        RowCase { "ScoreBeyondSixtyFourBits",
            [] { return makeRecording([](Session& s) { s.data->percentInTune = 1e300; }); }, 414, "Lesson 3",
            day + " • 1.50kb • 01:05", {}, 0, false, true },
        RowCase { "ScoreTruncatesTowardsZero",
            [] { return makeRecording([](Session& s) { s.data->percentInTune = 99.99; }); }, 414, "Lesson 3",
            day + " • 1.50kb • 01:05", QString("99"), 0.9999, false, true },
        RowCase { "NarrowRecordingHasNoPreviewButton", [] { return makeRecording(); }, 320, "Lesson 3",
            day + " • 1.50kb • 01:05", QString("87"), 0.876, false, false },
        RowCase {
            "NarrowFolderIsUnchanged", [] { return makeFolder("Etudes"); }, 320, "Etudes", {}, {}, 0, true, false }),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// Configuring with an invalidated session, or with none at all, leaves the earlier recording's
// name and details on screen.
TEST_F(SessionsThemedTest, ADeletedOrMissingSessionLeavesTheRowAsItWas)
{
    SessionsViewControllerCell cell;
    cell.resize(414, 64);
    cell.session = makeRecording();
    cell.configure();
    auto deleted = makeFolder("Gone");
    deleted->markInvalidated();
    cell.session = deleted;
    cell.configure();
    EXPECT_EQ(cell.nameLabel->text(), "Lesson 3");
    EXPECT_FALSE(cell.detailsLabel->isHidden());
    cell.session.reset();
    cell.configure();
    EXPECT_EQ(cell.nameLabel->text(), "Lesson 3");
}

// Narrowing the row hides the button, and widening it again does not bring it back. Only configure
// decides again whether the button shows.
TEST_F(SessionsThemedTest, ANarrowRowHidesThePreviewButtonOnEveryLayoutUntilTheNextConfigure)
{
    SessionsViewControllerCell cell;
    cell.resize(414, 64);
    cell.show(); // a hidden widget gets its resize events only when shown
    cell.session = makeRecording();
    cell.configure();
    EXPECT_FALSE(cell.playPauseButton->isHidden());
    cell.resize(320, 64);
    EXPECT_TRUE(cell.playPauseButton->isHidden());
    cell.resize(414, 64);
    EXPECT_TRUE(cell.playPauseButton->isHidden()); // only configure shows it again
    cell.configure();
    EXPECT_FALSE(cell.playPauseButton->isHidden());
}

// Each call records the session's isPlaying at the moment of the call, so a test can see whether
// the flag flipped before the delegate was told.
class RecordingDelegate : public QObject, public SessionsViewControllerCellDelegate {
public:
    struct Call {
        QString what;
        bool isPlaying;
    };
    QList<Call> calls;
    std::function<void(const SessionRef&)> onPlay;
    void didTapMore(const SessionRef& s) override { calls.append({ "more", s->isPlaying }); }
    void didTapPlay(const SessionRef& s) override
    {
        calls.append({ "play", s->isPlaying });
        if (onPlay)
            onPlay(s);
    }
    void didTapPause(const SessionRef& s) override { calls.append({ "pause", s->isPlaying }); }
};

// At play the delegate already sees true, and at pause it already sees false, which shows the flag
// is flipped first.
TEST_F(SessionsThemedTest, PlayThenPauseFlipsTheFlagBeforeTellingTheDelegateAndMorphsTheButton)
{
    SessionsViewControllerCell cell;
    cell.resize(414, 64);
    RecordingDelegate delegate;
    cell.session = makeRecording();
    cell.configure();
    cell.setDelegate(&delegate);

    cell.playPauseButton->click();
    ASSERT_EQ(delegate.calls.size(), 1);
    EXPECT_EQ(delegate.calls[0].what, "play");
    EXPECT_TRUE(delegate.calls[0].isPlaying);
    EXPECT_FALSE(cell.playPauseButton->isPaused()); // the pause look

    cell.playPauseButton->click();
    ASSERT_EQ(delegate.calls.size(), 2);
    EXPECT_EQ(delegate.calls[1].what, "pause");
    EXPECT_FALSE(delegate.calls[1].isPlaying);
    EXPECT_TRUE(cell.playPauseButton->isPaused());

    cell.moreButton->click();
    EXPECT_EQ(delegate.calls.last().what, "more");
}

// The delegate clears the flag during didTapPlay, and the button then shows play. The button
// therefore reads the flag only after the delegate returns.
TEST_F(SessionsThemedTest, TheButtonFollowsTheFlagAsTheDelegateLeftIt)
{
    SessionsViewControllerCell cell;
    cell.resize(414, 64);
    RecordingDelegate delegate;
    delegate.onPlay = [](const SessionRef& s) { s->isPlaying = false; };
    cell.session = makeRecording();
    cell.configure();
    cell.setDelegate(&delegate);
    cell.playPauseButton->click();
    EXPECT_TRUE(cell.playPauseButton->isPaused());
}

// The delegate is destroyed before the clicks. The more click and the play click must not reach
// it, yet the flag and the button still toggle.
TEST_F(SessionsThemedTest, WithoutItsHostTheRowOnlyTogglesTheFlagAndTheButton)
{
    SessionsViewControllerCell cell;
    cell.resize(414, 64);
    auto delegate = std::make_unique<RecordingDelegate>();
    cell.session = makeRecording();
    cell.configure();
    cell.setDelegate(delegate.get());
    delegate.reset();
    cell.moreButton->click();
    cell.playPauseButton->click();
    EXPECT_TRUE(cell.session->isPlaying);
    EXPECT_FALSE(cell.playPauseButton->isPaused());
}

// prepareForReuse clears the folder icon. A later configure for a recording hides the icon and
// shows the details and the play button.
TEST_F(SessionsThemedTest, AFolderRowReusedForARecordingLosesItsIcon)
{
    SessionsViewControllerCell cell;
    cell.resize(414, 64);
    cell.session = makeFolder("Etudes");
    cell.configure();
    ASSERT_FALSE(cell.iconImageView->pixmap().isNull());
    cell.prepareForReuse();
    EXPECT_TRUE(cell.iconImageView->pixmap().isNull());
    cell.session = makeRecording();
    cell.configure();
    EXPECT_TRUE(cell.iconImageView->isHidden());
    EXPECT_FALSE(cell.detailsLabel->isHidden());
    EXPECT_FALSE(cell.playPauseButton->isHidden());
}

TEST_F(SessionsThemedTest, ThePreviewButtonIsAThinOutlinedCircleInTheTextColour)
{
    SessionsViewControllerCell cell;
    // A corner radius of half the height, together with the 1-point border, makes the button an
    // outlined circle.
    EXPECT_EQ(cell.playPauseButton->kScale, 0.8);
    EXPECT_EQ(ViewLayerProperties::cornerRadius(cell.playPauseButton), cell.playPauseButton->height() / 2.0);
    EXPECT_EQ(ViewLayerProperties::borderWidth(cell.playPauseButton), 1);
    EXPECT_EQ(ViewLayerProperties::borderColor(cell.playPauseButton), themeColor("Global.CG.textColor"));
    EXPECT_EQ(cell.playPauseButton->playPauseShapeLayer.fillColor, themeColor("Global.CG.textColor"));
    EXPECT_EQ(cell.percentView->lineWidth(), 2);
    EXPECT_FALSE(cell.percentView->backgroundImageView()->pixmap().isNull());
}

// The accessible text joins the name, the details line and "score" followed by the truncated
// score, separated by commas.
TEST_F(SessionsThemedTest, TheRowsAccessibleNameIsItsNameAndDetails)
{
    SessionsViewControllerCell cell;
    cell.resize(414, 64);
    cell.session = makeRecording();
    cell.configure();
    EXPECT_EQ(cell.accessibleText(), "Lesson 3, 3/7/2021 • 1.50kb • 01:05, score 87");
}

} // namespace

namespace {

// At 320 wide the name is elided on screen with U+2026 and fits its label, yet the accessible text
// still starts with the whole name.
TEST_F(SessionsThemedTest, ALongNameEndsInAnEllipsisOnScreenAndIsReadInFull)
{
    SessionsViewControllerCell cell;
    cell.resize(320, 64);
    cell.session = makeRecording([](Session& s) { s.setFilename("Bach Partita No. 2 in D minor - Allemande.m4a"); });
    cell.configure();
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    EXPECT_TRUE(cell.nameLabel->text().endsWith(QChar(0x2026))) << cell.nameLabel->text().toStdString();
    EXPECT_LE(cell.nameLabel->fontMetrics().horizontalAdvance(cell.nameLabel->text()), cell.nameLabel->width());
    EXPECT_TRUE(cell.accessibleText().startsWith("Bach Partita No. 2 in D minor - Allemande, "));
}

// As narrow as the split view's list, beside the score ring, the details line shows whole:
// its font shrinks (not below 70 %) until the text fits.
TEST_F(SessionsThemedTest, TheDetailsLineFitsANarrowRowWhole)
{
    // The large size and a duration of 3599 s make the details line long. The score view must be
    // visible at each width, because the line has to fit beside it. The 0.01 allows for rounding
    // when checking the 70 % floor.
    for (const int width : { 414, 320, 290 }) {
        SCOPED_TRACE(width);
        SessionsViewControllerCell cell;
        cell.resize(width, 64);
        cell.session = makeRecording([](Session& s) {
            s.fileSize = 264'644'000;
            s.duration = 3599;
        });
        cell.configure();
        cell.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
        ASSERT_TRUE(cell.scoreView->isVisible());
        auto* details = qobject_cast<FittingLabel*>(cell.detailsLabel.data());
        ASSERT_NE(details, nullptr);
        const QFont shown = details->fittedFont();
        EXPECT_LE(QFontMetricsF(shown).horizontalAdvance(details->text()), details->contentsRect().width());
        EXPECT_GE(shown.pointSizeF(), details->font().pointSizeF() * 0.7 - 0.01);
    }
}

} // namespace
