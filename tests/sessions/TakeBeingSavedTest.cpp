// A take recorded the way the application records it, into a folder of the list, with
// its writer held back as a slow disk would: while "Saving Recording…" shows, its folder
// and the folders above it are kept where they are, the musician is told why, and once
// the take is whole the same rename goes through and the library lists the take once.
#include "FolderOperationsFixture.h"
#include "audio/PdDispatcher.h"
#include "model/MigrationService.h"
#include "model/Settings.h"
#include "platform/gui/AlertController.h"
#include "sessions/SessionsViewHeader.h"
#include "support/AudioFileProbe.h"
#include "support/DrivenMicrophone.h"
#include "support/RecordingAlertPresenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <cmath>
#include <future>

namespace {

class TakeBeingSavedTest : public FolderOperationsTest {
protected:
    void SetUp() override
    {
        FolderOperationsTest::SetUp();
        savedScoreSetting_ = Settings::shared().bCreatePracticeScore;
        Settings::shared().bCreatePracticeScore = true;
        ASSERT_NO_FATAL_FAILURE(microphone_.start());
        device_ = microphone_.device;
    }
    void TearDown() override
    {
        microphone_.stop();
        Settings::shared().bCreatePracticeScore = savedScoreSetting_;
        FolderOperationsTest::TearDown();
    }

    // Feeds `seconds` of a 440 Hz tone into the microphone; returns the frames fed.
    long long feed(double seconds)
    {
        const double rate = device_->sampleRate();
        const auto total = static_cast<long long>(std::llround(seconds * rate));
        constexpr long long block = 512;
        std::vector<float> input(block), output(block);
        for (long long done = 0; done < total; done += block) {
            const int frames = static_cast<int>(std::min(block, total - done));
            for (int i = 0; i < frames; ++i)
                input[size_t(i)] = 0.4f * float(std::sin(2 * M_PI * 440 * double(fed_ + i) / rate));
            device_->cycle(uint64_t(fed_), frames, input.data(), 1, output.data(), 1);
            fed_ += frames;
            PdDispatcher::shared().poll(); // the tuner's readings reach the recorder
        }
        return total;
    }

    AlertController* alert() const { return qobject_cast<AlertController*>(list->presentedViewController()); }
    // Presses the button of the alert shown; checks its title first.
    void answer(const QString& title, const QString& button)
    {
        ASSERT_NE(alert(), nullptr) << title.toStdString();
        EXPECT_EQ(alert()->titleLabel()->text(), title);
        pressIn(alert(), button);
    }

    DrivenMicrophone microphone_;
    DrivenAudioDevice* device_ = nullptr;
    long long fed_ = 0;
    bool savedScoreSetting_ = true;
    RecordingAlertPresenter recorderAlerts_;
};

} // namespace

TEST_F(TakeBeingSavedTest, TheFoldersOfATakeBeingSavedStayUntilItIsWholeAndThenRenameWithIt)
{
    const SessionRef etudes = addFolder("Etudes");
    const SessionRef scales = addFolder("Scales", "Etudes");
    addFolder("Other");
    RecordService recorder;
    // Readings are dated by the sound fed, which goes faster than the wall clock.
    const QDateTime origin = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    recorder.setClock([&] { return origin.addMSecs(std::llround(double(fed_) / device_->sampleRate() * 1000)); });
    recorder.setCurrentSession(*scales);
    // The writer waits for the disk until the test lets it go.
    std::promise<void> caughtUp;
    recorder.setBeforeEachWrite([slowDisk = caughtUp.get_future().share()] { slowDisk.wait(); });
    bool diskFree = false;
    const auto freeTheDisk = [&] {
        if (!std::exchange(diskFree, true))
            caughtUp.set_value();
    };
    const auto finish = qScopeGuard([&] {
        freeTheDisk();
        (void)QTest::qWaitFor([&] { return !recorder.isFinishing(); }, 60000);
    });

    ASSERT_TRUE(recorder.toggleRecording());
    const QString take = recorder.currentFilePath();
    ASSERT_EQ(take, Paths::sessions() + "/Etudes/Scales/Session.m4a");
    long long frames = feed(0.1);
    QTest::qWait(RecordService::listeningDelayMs + 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.currentSessionHistory().has_value(); }, 60000));
    frames += feed(1.5);
    ASSERT_TRUE(recorder.toggleRecording());
    ASSERT_TRUE(recorder.isFinishing()) << "the take is being saved";
    const auto rowsBefore = rows();
    const auto diskBefore = disk();

    // The list of "Etudes": renaming "Scales" is refused with a word, and the prompt comes
    // back with what was typed; moving it, and deleting "Etudes" itself, are refused too.
    open(etudes);
    list->showRenameAlert(scales);
    settle();
    alert()->textFields().first()->setText("Arpeggios");
    pressIn(alert(), "Save");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->messageLabel()->text(),
        "“Scales” holds a recording that is still being written to its file. Try again once it is saved.");
    answer("Recording Still Being Saved", "Ok");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->textFields().first()->text(), "Arpeggios") << "the typed name comes back";
    pressIn(alert(), "Cancel");

    list->moveSession(scales, store_->sessions(DatabaseQuery().where("filename", "Other"))[0]);
    settle();
    answer("Recording Still Being Saved", "Ok");
    list->showDeleteAlert(etudes);
    settle();
    pressIn(alert(), "Delete");
    settle();
    answer("Recording Still Being Saved", "Ok");

    EXPECT_TRUE(banners.isEmpty()) << banners.join("\n").toStdString();
    EXPECT_EQ(rows(), rowsBefore);
    EXPECT_EQ(disk(), diskBefore);
    EXPECT_EQ(navigation->topViewController(), list) << "the list of the folder still shown";
    EXPECT_TRUE(recorder.isFinishing());

    // The disk catches up: the take is whole and stored in "Scales", and now the same
    // rename goes through and takes the take's row with it.
    freeTheDisk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.isFinishing(); }, 60000));
    ASSERT_TRUE(rows().count("Etudes/Scales|Session.m4a"));
    list->showRenameAlert(scales);
    settle();
    alert()->textFields().first()->setText("Arpeggios");
    pressIn(alert(), "Save");
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(banners, QStringList({ "Success / Folder Renamed" }));

    // The next start's scan finds the take where its row says: one row, scored, whole.
    MigrationService::migrate([](const QString&) { return std::optional<double>(1.0); });
    const std::vector<SessionRef> takes = store_->sessions(DatabaseQuery().where("isDirectory", false));
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0]->path, "Etudes/Arpeggios");
    EXPECT_EQ(takes[0]->filename(), QString("Session.m4a"));
    EXPECT_TRUE(takes[0]->data.has_value()) << "the take keeps its score";
    const AudioFileProbe probe = AudioFileProbe::read(takes[0]->filePath());
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, double(frames) / device_->sampleRate(), 0.05);
    EXPECT_FALSE(onDisk("Etudes/Scales"));
    EXPECT_TRUE(recorderAlerts_.alerts.empty()) << recorderAlerts_.alerts[0].title.toStdString();
}
