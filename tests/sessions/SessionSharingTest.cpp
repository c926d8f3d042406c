// Sharing a recording from the session list and the session screen: the menus and sheets,
// the compressed copy written into the private temporary folder, the practice clip, the
// share sheet's analytics and the screens that have gone before the work finished.
#include "sessions/SessionSharing.h"

#include "SessionsTestSupport.h"
#include "model/NoteHistory.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "platform/AudioFilePlayer.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/ErrorReporter.h"
#include "platform/MediaTracks.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/ShareSheet.h"
#include "sessions/SessionScoreCell.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsViewController.h"
#include "sessions/ShareScoreExporter.h"
#include "sessions/ShareVideoControllers.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/WavFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QUuid>
#include <chrono>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// A screen that holds its sharing as the list and the session screen do.
class SharingScreen : public ViewController {
public:
    // The sharing object gets this screen as its owner and the host kind, which changes what it
    // logs and how it presents.
    explicit SharingScreen(SessionSharing::Host host)
        : sharing(this, host)
    {
    }
    SessionSharing sharing;
};

// Counts the share sheets that show anywhere in the application, checking each as it shows.
class ShownSheets : public QObject {
public:
    // Installing the filter on the application lets it see Show events for every object, not only
    // this one's children.
    explicit ShownSheets(std::function<void(ShareSheet*)> check)
        : check_(std::move(check))
    {
        qApp->installEventFilter(this);
    }
    ~ShownSheets() override { qApp->removeEventFilter(this); }
    int count() const { return int(seen_.size()); }

protected:
    // Each Show event is looked at; a ShareSheet is checked only the first time it shows, tracked
    // by pointer in seen_.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* sheet = qobject_cast<ShareSheet*>(watched); sheet && !seen_.contains(sheet)) {
                seen_.insert(sheet);
                check_(sheet);
            }
        }
        // Returning false never consumes the event, so the sheet still shows normally.
        return false;
    }

private:
    std::function<void(ShareSheet*)> check_;
    // The pointers are only compared to spot a sheet seen before and are never used to reach the
    // object.
    QSet<QObject*> seen_;
};

class SessionSharingTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        // The temporary folder of the test's own.
        runtime_ = root_.path() + "/runtime";
        QDir().mkpath(runtime_);
        // Access for the owner only matches what the XDG base directory rules require of a runtime
        // folder.
        QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The previous value is kept so TearDown can put it back for later tests.
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.toUtf8());
        // The assertion proves Paths::temporary() now resolves inside the test's runtime folder,
        // so no test writes outside it.
        ASSERT_TRUE(Paths::temporary().startsWith(runtime_));

        // Every player built during the test gets a DrivenAudioDevice with input turned off
        // instead of the system device.
        AudioFilePlayer::setDefaultDeviceFactory([](const AudioStreamDescription& description) {
            AudioDeviceOptions options;
            options.inputEnabled = false;
            return std::make_unique<DrivenAudioDevice>(description, options);
        });
        // Only the descriptions of reported errors are kept, in order, for tests that count or
        // read them.
        ErrorReporter::setListener([this](const QString&, const QString& description) { reports << description; });
        analytics = RecordingAnalyticsProvider::install();
        window = std::make_unique<QMainWindow>();
        window->resize(390, 844);
        // The host stands in for the session screen and shares the fixture clock for both
        // transitions and sharing work.
        host = new SharingScreen(SessionSharing::Host::sessionScreen);
        host->setTransitionScheduler(clock);
        host->sharing.setScheduler(clock);
        window->setCentralWidget(host);
        window->show();
        // Running the appearance transition by hand marks the host as shown, so it can present
        // sheets.
        host->beginAppearanceTransition(true, false);
        host->endAppearanceTransition();
    }
    void TearDown() override
    {
        // Destroying the window first removes the host and anything it presents; the test hooks
        // below are then cleared so none leaks into the next test.
        window.reset();
        BannerPresenter::shared().dismissCurrent();
        ShareSheet::setSaveLocationChooserForTesting({});
        SessionSharing::setBackgroundMovieForTesting(std::nullopt);
        ErrorReporter::setListener({});
        AudioFilePlayer::setDefaultDeviceFactory({});
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        SessionsLibraryTest::TearDown();
    }

    SessionRef addRecording(const QString& filename, std::optional<double> score = 72.5, bool withFile = true)
    {
        Session session;
        // Each recording gets a fresh upper-case UUID without braces as its id.
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        session.setFilename(filename);
        session.type = QFileInfo(filename).suffix();
        session.date = QDateTime(QDate(2020, 12, 10), QTime(9, 30));
        session.duration = 1;
        // With a score the session gets data holding one note at that percent; with nullopt it has
        // no data and counts as unscored.
        if (score) {
            SessionData data;
            data.id = session.id + "-data";
            data.percentInTune = *score;
            NoteHistory note;
            note.note = 69;
            note.percentInTune = *score;
            note.playCount = 1;
            data.noteHistory.push_back(note);
            session.data = data;
        }
        if (withFile)
            writeSilentWav(session.filePath(), 8000, 1, 8000);
        return store_->add(session);
    }

    QStringList buttonEvents() const
    {
        // Each click becomes "button @ page", so a test can check both what was pressed and on
        // which page.
        QStringList events;
        for (const auto& event : analytics->events)
            if (event.name == "button_clicked")
                events << event.parameters.value("button_name").toString() + " @ "
                        + event.parameters.value("page_name").toString();
        return events;
    }
    std::vector<RecordingAnalyticsProvider::Event> eventsNamed(const QString& name) const
    {
        std::vector<RecordingAnalyticsProvider::Event> found;
        for (const auto& event : analytics->events)
            if (event.name == name)
                found.push_back(event);
        return found;
    }
    static QString bannerTitle()
    {
        BannerWindow* banner = BannerPresenter::shared().currentWindow();
        auto* message = banner ? qobject_cast<NotificationMessageView*>(banner->view()) : nullptr;
        return message ? message->titleLabel()->text() : QString();
    }
    static SessionRef topOfLibrary()
    {
        // A fresh folder-like session named "Sessions" used as a list's top; it is not added to
        // the store.
        auto session = std::make_shared<Session>();
        session->name = "Sessions";
        session->id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        return session;
    }
    static QString bannerName() { return BannerPresenter::shared().currentName(); }

    template <class Screen> Screen* presented(ViewController* on = nullptr)
    {
        // Looks at what the given screen presents, or the host when none is given; null when it is
        // not of the asked type.
        return qobject_cast<Screen*>((on ? on : host)->presentedViewController());
    }
    QStringList entries(ActionSheet* sheet) const
    {
        QStringList titles;
        for (QPushButton* button : sheet->actionButtons())
            titles << button->text();
        return titles;
    }
    void chooseEntry(ActionSheet* sheet, const QString& title)
    {
        // Entries are found by their button text; a missing title fails the assertion and stops
        // the helper before choosing.
        const int index = int(entries(sheet).indexOf(title));
        ASSERT_GE(index, 0) << title.toStdString();
        sheet->choose(index);
        // Moving the clock 300 ms lets what the choice starts on the virtual clock, such as a
        // sheet's dismissal, run.
        clock.advance(300ms);
    }
    // Runs the event loop until the condition holds (work on other threads), at most 60 s.
    template <class Condition> bool waitFor(Condition condition)
    {
        QElapsedTimer waited;
        waited.start();
        // Events are processed in slices of 20 ms; work on other threads is not driven by the
        // virtual clock, so real time has to pass.
        while (!condition() && waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The condition is checked once more so a caller's assertion sees its final value after a
        // timeout.
        return condition();
    }
    QStringList partialFiles() const
    {
        // Hidden files are included, so any leftover "*.partial" file is found; an empty list
        // means no half-written copy stayed behind.
        return QDir(Paths::temporary()).entryList({ "*.partial" }, QDir::Files | QDir::Hidden);
    }

    QString runtime_;
    QByteArray savedRuntime_;
    VirtualScheduler clock;
    std::unique_ptr<QMainWindow> window;
    SharingScreen* host = nullptr;
    std::shared_ptr<RecordingAnalyticsProvider> analytics;
    QStringList reports;
};

// An "m4a" in any letter case (an imported "TAKE.M4A" keeps its name) is shared as it is.
TEST_F(SessionSharingTest, AnM4aInAnyCaseIsSharedAtOnceEveryOtherTypeGetsTheChoice)
{
    const QStringList types { "m4a", "M4A", "wav", "WAV", "mp3", "aiff", "caf" };
    for (const QString& type : types) {
        SCOPED_TRACE(type.toStdString());
        const SessionRef session = addRecording("Take." + type);
        // Only "m4a" in any letter case goes straight to the share sheet; every other type first
        // gets the choice sheet.
        host->sharing.shareRecordingFile(session);
        if (type.toLower() == "m4a") {
            EXPECT_EQ(host->presentedViewController(), nullptr) << "one main-queue turn later";
            // Advancing the clock by zero runs the presentation posted for the next main-queue
            // turn.
            clock.advance(0ms);
            auto* sheet = presented<ShareSheet>();
            ASSERT_NE(sheet, nullptr);
            ASSERT_EQ(sheet->items().size(), 1u);
            EXPECT_EQ(sheet->items()[0].value, session->filePath());
        } else {
            auto* sheet = presented<ActionSheet>();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(qobject_cast<ShareSheet*>(sheet), nullptr);
            ASSERT_NE(sheet->titleLabel(), nullptr);
            EXPECT_EQ(sheet->titleLabel()->text(), "Take." + type);
            // The choice sheet is titled with the full file name, extension included.
            EXPECT_EQ(entries(sheet), QStringList({ "Share Original", "Share Compressed", "Cancel" }));
        }
        // Dismissing without animation clears the host before the next type is tried.
        host->presentedViewController()->dismiss(false);
    }
}

TEST_F(SessionSharingTest, ShareOriginalSharesTheFileItselfAndCompletingLogsItsName)
{
    const SessionRef session = addRecording("Scales.wav");
    host->sharing.shareRecordingFile(session);
    chooseEntry(presented<ActionSheet>(), "Share Original");
    clock.advance(0ms);
    auto* sheet = presented<ShareSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->items()[0].value, session->filePath());

    // Cancelled: nothing logged.
    chooseEntry(sheet, "Cancel");
    EXPECT_TRUE(eventsNamed("shared_recording").empty());

    // Saved: logged with the file's name and the activity's type; the copy is the file.
    const QString saved = root_.path() + "/saved.wav";
    // The chooser stands in for the save dialog and always answers with this path.
    ShareSheet::setSaveLocationChooserForTesting([&](QWidget*, const QString&) { return saved; });
    // Passing false shares the file itself, not a compressed copy, so the saved copy must match
    // the original byte for byte.
    host->sharing.shareFile(session->filePath(), false);
    clock.advance(0ms);
    chooseEntry(presented<ShareSheet>(), "Save a Copy…");
    const auto shared = eventsNamed("shared_recording");
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].parameters.value("filename").toString(), "Scales.wav");
    // The channel is the share sheet's activity type for saving a copy.
    EXPECT_EQ(shared[0].parameters.value("channel").toString(), ShareSheet::saveCopyActivityType);
    QFile original(session->filePath()), copy(saved);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
}

TEST_F(SessionSharingTest, TheCompressedCopysNameIsCleanedAndNeverLeavesTheFolder)
{
    const std::vector<std::pair<QString, QString>> cases {
        { "My Take #2?.wav", "My_Take_#2" },
        { "  Long \t  Tone\n.wav", "Long_Tone" },
        { "b\\c?d%e*f|g\"h<i>j.wav", "bcdefghij" },
        { "...wav", "Recording" }, // ".."
        { "..wav", "Recording" }, // "."
        { "?*%.wav", "Recording" }, // nothing left
        { ".hidden.wav", ".hidden" },
    };
    // Worked example: "My Take #2?.wav" loses its extension and the "?", and its spaces become
    // underscores, giving "My_Take_#2"; names that reduce to "." or ".." or to nothing become
    // "Recording", and a leading dot stays.
    for (const auto& [filename, expected] : cases) {
        Session session;
        session.setFilename(filename);
        EXPECT_EQ(SessionSharing::compressedCopyName(session), expected) << filename.toStdString();
    }
}

TEST_F(SessionSharingTest, ACompressedCopyIsWrittenIntoTheTemporaryFolderAndASecondReplacesIt)
{
    const SessionRef session = addRecording("My Take #2?.wav");
    // The copy's path is the cleaned name inside the temporary folder, with no extension.
    const QString destination = Paths::temporary() + "/My_Take_#2";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QDateTime before = QFileInfo(destination).lastModified();
        host->sharing.shareCompressedCopy(session);
        // The "Compressing..." banner is up while the copy is written.
        EXPECT_EQ(bannerName(), "Compressing...");
        // The finished work posts the share sheet's presentation on the virtual clock, so a
        // pending entry means the copy is written.
        ASSERT_TRUE(waitFor([&] { return clock.pendingCount() > 0; }));
        EXPECT_NE(bannerName(), "Compressing...") << "dismissed once written";
        clock.advance(0ms);
        auto* sheet = presented<ShareSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->items()[0].value, destination);
        const MediaTracks tracks = MediaTracks::read(destination);
        EXPECT_TRUE(tracks.hasAudio);
        // The compressed copy keeps the one-second length of the silent source, within 0.05 s.
        EXPECT_NEAR(tracks.audioSeconds, 1.0, 0.05);
        if (round == 1) {
            // In the second round the copy's modification time has moved, so the second
            // compression replaced the first file.
            EXPECT_NE(QFileInfo(destination).lastModified(), before);
        }
        if (round == 1) {
            // Completing the sheet logs the cleaned name, without an extension.
            ShareSheet::setSaveLocationChooserForTesting(
                [&](QWidget*, const QString&) { return root_.path() + "/copy.m4a"; });
            chooseEntry(sheet, "Save a Copy…");
            const auto shared = eventsNamed("shared_recording");
            ASSERT_EQ(shared.size(), 1u);
            // The logged name is the cleaned name, not the recording's original file name.
            EXPECT_EQ(shared[0].parameters.value("filename").toString(), "My_Take_#2");
        } else {
            sheet->dismiss(false);
        }
        // Waiting over a second makes the next copy's modification time differ even where
        // timestamps have one-second resolution.
        QTest::qWait(1100); // a later modification time
    }
    // Neither round leaves a half-written "*.partial" file behind.
    EXPECT_TRUE(partialFiles().isEmpty());
}

TEST_F(SessionSharingTest, AFolderAtTheDestinationStaysAndALinkThereIsReplacedNotFollowed)
{
    const SessionRef session = addRecording("...wav"); // cleaned to "Recording"
    const QString destination = Paths::temporary() + "/Recording";

    // A folder: kept with what it holds, and the copy fails.
    QDir().mkpath(destination);
    QFile keep(destination + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    host->sharing.shareCompressedCopy(session);
    // The conversion fails with the "Failed Conversion" banner while the folder, its file and the
    // folder above stay in place.
    ASSERT_TRUE(waitFor([&] { return bannerTitle() == "Failed Conversion"; }));
    EXPECT_TRUE(QFileInfo(destination).isDir());
    EXPECT_TRUE(QFileInfo::exists(destination + "/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(Paths::temporary()).absolutePath())) << "the folder above stays";
    clock.advance(0ms);
    // After a failed conversion no share sheet is presented.
    EXPECT_EQ(host->presentedViewController(), nullptr);
    ASSERT_TRUE(QDir(destination).removeRecursively());

    // A symbolic link: the link goes, what it pointed at stays as it was.
    const QString target = root_.path() + "/elsewhere.txt";
    QFile outside(target);
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("untouched");
    outside.close();
    // The destination is now a symbolic link to a file outside the temporary folder.
    ASSERT_TRUE(QFile::link(target, destination));
    // The failure banner from the first attempt is cleared before the second one.
    BannerPresenter::shared().dismissCurrent();
    host->sharing.shareCompressedCopy(session);
    ASSERT_TRUE(waitFor([&] { return clock.pendingCount() > 0; }));
    // The link was replaced by a real audio file rather than written through, so the outside file
    // keeps its text.
    EXPECT_FALSE(QFileInfo(destination).isSymLink());
    EXPECT_TRUE(MediaTracks::read(destination).hasAudio);
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "untouched");
    EXPECT_TRUE(partialFiles().isEmpty());
}

TEST_F(SessionSharingTest, TwoCompressionsTogetherBothHandOutACompletePlayableCopy)
{
    const SessionRef session = addRecording("Duet.wav");
    const QString destination = Paths::temporary() + "/Duet";
    // Three seconds of stereo at 44100 Hz makes each compression take long enough for the two to
    // run at the same time.
    writeSilentWav(session->filePath(), 44100, 2, 44100 * 3); // long enough to overlap
    host->sharing.shareCompressedCopy(session);
    host->sharing.shareCompressedCopy(session);
    // Every sheet that shows must offer a whole copy; when both copies finish in the same
    // turn, the later sheet takes the earlier one's place, so both still show.
    ShownSheets shown([&](ShareSheet* sheet) {
        EXPECT_EQ(sheet->items()[0].value, destination);
        const MediaTracks tracks = MediaTracks::read(destination);
        EXPECT_TRUE(tracks.hasAudio);
        // Each sheet must find the whole three-second copy at the destination when it shows, not
        // one still being written.
        EXPECT_NEAR(tracks.audioSeconds, 3.0, 0.05);
    });
    ASSERT_TRUE(waitFor([&] {
        // Each pending presentation is run as soon as it appears, so both sheets get their turn.
        if (clock.pendingCount() > 0)
            clock.advance(0ms);
        return shown.count() >= 2;
    }));
    // Exactly two sheets show, one for each compression.
    EXPECT_EQ(shown.count(), 2);
    if (auto* sheet = presented<ShareSheet>())
        sheet->dismiss(false);
    EXPECT_TRUE(partialFiles().isEmpty());
}

TEST_F(SessionSharingTest, AFailedCompressionDismissesTheNoteAndSaysSo)
{
    const SessionRef session = addRecording("Broken.wav");
    // Overwriting the recording with text leaves a file that cannot be read as audio.
    QFile file(session->filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no audio");
    file.close();
    host->sharing.shareCompressedCopy(session);
    ASSERT_TRUE(waitFor([&] { return bannerTitle() == "Failed Conversion"; }));
    auto* message = qobject_cast<NotificationMessageView*>(BannerPresenter::shared().currentWindow()->view());
    ASSERT_NE(message, nullptr);
    // The banner carries a fixed description, and the error goes to the reporter exactly once.
    EXPECT_EQ(message->descriptionLabel()->text(), "Something went wrong. Please check the audio file type.");
    EXPECT_EQ(reports.size(), 1);
    clock.advance(0ms);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    // Neither a copy nor a "*.partial" file is left after the failure.
    EXPECT_FALSE(QFileInfo::exists(Paths::temporary() + "/Broken"));
    EXPECT_TRUE(partialFiles().isEmpty());
}

TEST_F(SessionSharingTest, ACopyReadyAfterItsScreenHasGoneOnlyDismissesTheNote)
{
    const SessionRef session = addRecording("Gone.wav");
    // This screen is not the host and is never shown; it is deleted as soon as the compression
    // starts.
    auto* screen = new SharingScreen(SessionSharing::Host::sessionList);
    screen->sharing.setScheduler(clock);
    screen->sharing.shareCompressedCopy(session);
    delete screen;
    // The copy is still written after its screen is gone, and the compressing banner still goes
    // away.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(Paths::temporary() + "/Gone"); }));
    ASSERT_TRUE(waitFor([&] { return bannerName() != "Compressing..."; }));
    // The short wait gives a late presentation a chance to be posted before the check that none
    // was.
    QTest::qWait(50);
    EXPECT_EQ(clock.pendingCount(), 0) << "nothing to present";
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(SessionSharingTest, WithoutTheBackgroundMovieOrStatisticsTheClipIsUnableToShare)
{
    const SessionRef scored = addRecording("Scored.wav", 90.0);
    const SessionRef unscored = addRecording("Unscored.wav", std::nullopt);
    // Pointing the background movie at a missing file makes the clip impossible to build.
    SessionSharing::setBackgroundMovieForTesting(root_.path() + "/missing.mov");
    host->sharing.sharePracticeClip(scored);
    // The failure shows at once, without waiting on other threads, and no exporter is kept.
    EXPECT_EQ(bannerTitle(), "Unable to share");
    auto* message = qobject_cast<NotificationMessageView*>(BannerPresenter::shared().currentWindow()->view());
    EXPECT_EQ(message->descriptionLabel()->text(), "Please try again.");
    EXPECT_EQ(host->sharing.shareScoreExporter, nullptr);

    BannerPresenter::shared().dismissCurrent();
    SessionSharing::setBackgroundMovieForTesting(std::nullopt);
    // A session without a score cannot make a clip either, even with the background movie back to
    // its default.
    host->sharing.sharePracticeClip(unscored);
    EXPECT_EQ(bannerTitle(), "Unable to share");
    EXPECT_EQ(host->sharing.shareScoreExporter, nullptr) << "no note, no exporter";
}

TEST_F(SessionSharingTest, TheClipsScoreIsTruncatedClampedAndNeverNotANumber)
{
    // Worked cases: 80.9 truncates to 80 and 99.999 to 99; 250 clamps to 100 and -3.5 to 0; NaN
    // and infinity both give 0.
    const std::vector<std::pair<double, int>> cases { { 80.9, 80 }, { 99.999, 99 }, { 100.0, 100 }, { 0.4, 0 },
        { std::nan(""), 0 }, { std::numeric_limits<double>::infinity(), 0 }, { 250.0, 100 }, { -3.5, 0 } };
    for (const auto& [percent, score] : cases)
        EXPECT_EQ(SessionSharing::clipScore(percent), score) << percent;

    // Handed to the exporter with the display name and the session's date.
    const SessionRef session = addRecording("Etude 3.wav", 80.9, false);
    host->sharing.sharePracticeClip(session);
    EXPECT_EQ(bannerName(), "Creating...");
    const auto exporter = host->sharing.shareScoreExporter;
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->score, 80);
    // The exporter gets the display name without the extension and the date the session was
    // recorded.
    EXPECT_EQ(exporter->name, std::optional<QString>("Etude 3"));
    EXPECT_EQ(exporter->date, QDate(2020, 12, 10));

    // Without its audio the composition fails: the note goes, nothing else happens.
    ASSERT_TRUE(waitFor([&] { return bannerName() != "Creating..."; }));
    // When composition fails the note goes without a failure banner, and nothing is scheduled or
    // presented.
    EXPECT_TRUE(bannerTitle().isEmpty());
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(host->presentedViewController(), nullptr);

    // A second clip replaces the exporter.
    host->sharing.sharePracticeClip(session);
    // A second clip gets a new exporter in place of the first.
    EXPECT_NE(host->sharing.shareScoreExporter, exporter);
    // Waiting for the second note to go keeps the exporter's work from outliving the test.
    ASSERT_TRUE(waitFor([&] { return bannerName() != "Creating..."; }));
}

TEST_F(SessionSharingTest, AComposedClipOpensTheShareVideoScreenAfterTwoMainQueueTurns)
{
    const SessionRef session = addRecording("Clip.wav", 85.0);
    host->sharing.sharePracticeClip(session);
    EXPECT_EQ(bannerName(), "Creating...");
    // A pending entry on the clock means the composed clip is ready and its first main-queue turn
    // is queued.
    ASSERT_TRUE(waitFor([&] { return clock.pendingCount() > 0; }));
    EXPECT_NE(bannerName(), "Creating...");
    EXPECT_EQ(host->presentedViewController(), nullptr) << "presented one more turn later";
    // Exactly one turn is queued; running it presents the share video screen.
    ASSERT_EQ(clock.pendingCount(), 1);
    clock.advance(0ms);
    auto* screen = presented<ShareVideoControllers>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->url().endsWith(".mov"));
    // The composed movie is written inside the test's runtime folder.
    EXPECT_TRUE(QFileInfo(screen->url()).absolutePath().startsWith(runtime_));
}

// The entries of the two screens, their events and pages, and the preview.
class SessionSharingScreensTest : public SessionSharingTest { };

TEST_F(SessionSharingScreensTest, TheSessionScreensSheetHoldsWhatAppliesThenCancel)
{
    struct Case {
        bool scored;
        bool withFile;
        QStringList titles;
    };
    // Each case pairs whether the session is scored and has a file with the entries its sheet must
    // hold, "Cancel" always last.
    const std::vector<Case> cases {
        { true, true, { "Share Practice Clip", "Share Recording File", "Cancel" } },
        { false, true, { "Share Recording File", "Cancel" } },
        { true, false, { "Share Practice Clip", "Cancel" } },
        { false, false, { "Cancel" } },
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.join(", ").toStdString());
        const SessionRef session = addRecording(
            QString("Case %1.wav").arg(++count), c.scored ? std::optional(60.0) : std::nullopt, c.withFile);
        // shareSheetTitles is checked directly, and both screens' menus must offer the same two
        // share entries under the same conditions.
        EXPECT_EQ(SessionViewController::shareSheetTitles(*session), c.titles);
        QStringList menu = SessionViewController::moreMenuTitles(*session);
        EXPECT_EQ(menu.contains("Share Practice Clip"), c.scored);
        EXPECT_EQ(menu.contains("Share Recording File"), c.withFile);
        menu = SessionsViewController::moreMenuTitles(*session);
        EXPECT_EQ(menu.contains("Share Practice Clip"), c.scored);
        EXPECT_EQ(menu.contains("Share Recording File"), c.withFile);

        auto* screen = new SessionViewController(session, false, false);
        screen->setTransitionScheduler(clock);
        host->present(screen, PresentationStyle::fullWindow(), false);
        screen->showShareSheet();
        auto* sheet = presented<ActionSheet>(screen);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->titleLabel()->text(), session->displayName());
        EXPECT_EQ(entries(sheet), c.titles);
        host->dismiss(false);
        // Running deferred deletes destroys the dismissed screen before the next case builds
        // another.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SessionSharingScreensTest, EachEntryLogsItsButtonOnItsPage)
{
    // The missing background movie makes the practice clip fail at once, so only its button is
    // logged.
    SessionSharing::setBackgroundMovieForTesting(root_.path() + "/missing.mov"); // no rendering here
    const SessionRef session = addRecording("Logged.wav");

    SessionsViewController list(topOfLibrary(), SessionsSort::date, *store_);
    list.setTransitionScheduler(clock);
    list.sharing().setScheduler(clock);
    list.resize(390, 844);
    list.show();
    list.sharePracticeClip(session);
    list.shareRecordingFile(session);
    chooseEntry(presented<ActionSheet>(&list), "Share Original");
    clock.advance(0ms);
    list.presentedViewController()->dismiss(false);
    list.shareRecordingFile(session);
    chooseEntry(presented<ActionSheet>(&list), "Share Compressed");
    // The list logs on the "Sessions" page while the choice sheet it opens logs on the "Session"
    // page.
    EXPECT_EQ(buttonEvents(),
        QStringList({ "Share Practice Session @ Sessions", "Share Recording @ Sessions", "Share Original @ Session",
            "Share Recording @ Sessions", "Share Compressed @ Session" }));
    // The compressed copy must be written and its sheet presented before the analytics are
    // cleared.
    ASSERT_TRUE(waitFor([&] { return clock.pendingCount() > 0; }));
    clock.advance(0ms);

    analytics->clear();
    auto* screen = new SessionViewController(session, false, false);
    screen->setTransitionScheduler(clock);
    screen->sharing().setScheduler(clock);
    host->present(screen, PresentationStyle::fullWindow(), false);
    // The score card's path logs its own button and the share action's before the sheet opens.
    screen->sharePracticeSessionFromScoreCell();
    chooseEntry(presented<ActionSheet>(screen), "Share Practice Clip");
    screen->shareAction();
    chooseEntry(presented<ActionSheet>(screen), "Share Recording File");
    chooseEntry(presented<ActionSheet>(screen), "Share Original");
    EXPECT_EQ(buttonEvents(),
        QStringList({ "Share Practice Session From Score @ Session", "Share Action @ Session",
            "Share Practice Session @ Session", "Share Action @ Session", "Share Recording @ Session",
            "Share Original @ Session" }));
}

TEST_F(SessionSharingScreensTest, TheScoreCardsShareButtonOpensTheScreensSheet)
{
    const SessionRef session = addRecording("Card.wav", 70.0);
    auto* screen = new SessionViewController(session, false, false);
    screen->setTransitionScheduler(clock);
    host->present(screen, PresentationStyle::fullWindow(), false);
    // Moving the clock and processing events finishes the presentation so the table can lay out
    // its first row.
    clock.advance(1ms);
    QApplication::processEvents();
    screen->tableView()->layoutIfNeeded();
    // The score card is looked up inside the table's first row, section zero row zero.
    TableViewCell* row = screen->tableView()->cellForRow({ 0, 0 });
    ASSERT_NE(row, nullptr);
    SessionScoreCell* card = row->findChild<SessionScoreCell*>();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->shareButton);
    card->shareButton->click();
    // Clicking the card's share button logs the same two events as sharing from the score cell.
    EXPECT_EQ(buttonEvents().mid(buttonEvents().size() - 2),
        QStringList({ "Share Practice Session From Score @ Session", "Share Action @ Session" }));
    EXPECT_NE(presented<ActionSheet>(screen), nullptr);
}

TEST_F(SessionSharingScreensTest, TheListsShareEntriesStopItsPreviewTheSessionScreensPlaybackGoesOn)
{
    SessionSharing::setBackgroundMovieForTesting(root_.path() + "/missing.mov");
    const SessionRef session = addRecording("Preview.wav");
    SessionsViewController list(topOfLibrary(), SessionsSort::date, *store_);
    list.setTransitionScheduler(clock);
    list.resize(390, 844);
    list.show();
    for (int entry = 0; entry < 2; ++entry) {
        // Starting a preview first lets the test see that each share entry stops it.
        list.playPreview(session);
        ASSERT_EQ(list.preview().currentSessionPlaying(), session);
        if (entry == 0)
            list.sharePracticeClip(session);
        else
            list.shareRecordingFile(session);
        // After either entry nothing is previewing and the session is no longer marked as playing.
        EXPECT_EQ(list.preview().currentSessionPlaying(), nullptr) << entry;
        EXPECT_FALSE(session->isPlaying);
        if (list.presentedViewController())
            list.presentedViewController()->dismiss(false);
    }

    auto* screen = new SessionViewController(session, false, false);
    screen->setTransitionScheduler(clock);
    host->present(screen, PresentationStyle::fullWindow(), false);
    // Playback started on the session screen keeps running through both share entries.
    screen->playAction();
    ASSERT_EQ(screen->state(), SessionViewController::PlaybackState::play);
    screen->sharePracticeClip(session);
    screen->shareRecordingFile(session);
    EXPECT_EQ(screen->state(), SessionViewController::PlaybackState::play);
}

} // namespace
