// Three practice sessions recorded the way the application records them: tones go into
// the microphone of a driven device, the real tuner patch hears them, RecordService
// stores the session with its statistics. Their score cards and note rows are then
// rendered (sessions/handcheck_*.png) and their texts written beside them, so a person
// can read them as a player would.
#include "SessionsFixture.h"
#include "audio/PdDispatcher.h"
#include "audio/RecordService.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "platform/AlertPresenter.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/gui/CombinedChartView.h"
#include "platform/gui/ThemeBinding.h"
#include "sessions/SessionNoteHistoryCell.h"
#include "sessions/SessionScoreCell.h"
#include "support/DrivenMicrophone.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Stands in as the current alert presenter during the test; its present discards every alert it is
// given.
class NoAlerts : public AlertPresenter {
public:
    void present(const Alert&) override { }
};

// A pitch over time in cents from a note, and the note's length.
struct Phrase {
    // Target pitch as a MIDI note number; play maps 69 to 440 Hz.
    double midiNote;
    double seconds;
    std::function<double(double t)> cents; // t from 0 to 1 over the note
};

class SessionsHandCheckTest : public SessionsFixture {
protected:
    // Points Paths and the database at folders inside the fixture's directory, so recordings and
    // their stored sessions land there. It also turns on practice-score creation and turns off
    // reverb for recording. The microphone starts last, and device_ is taken from it only once it
    // is running.
    void SetUp() override
    {
        SessionsFixture::SetUp();
        Paths::setRootsForTesting(dir_.filePath("documents"), dir_.filePath("library"));
        QDir().mkpath(Paths::sessions());
        DatabaseService::shared().setLocations(
            DatabaseService::Locations { dir_.filePath("support"), dir_.filePath("documents") });
        AlertPresenter::setCurrent(&alerts_);
        Settings& settings = Settings::shared();
        settings.bCreatePracticeScore = true;
        settings.bRecordWithReverb = false;

        // If start fails, SetUp stops here and device_ stays null.
        ASSERT_NO_FATAL_FAILURE(microphone_.start());
        device_ = microphone_.device;
    }
    // Undoes SetUp in reverse order. The database is pointed at "gone" folders rather than being
    // left on this test's directory.
    void TearDown() override
    {
        microphone_.stop();
        AlertPresenter::setCurrent(nullptr);
        DatabaseService::shared().setLocations(
            DatabaseService::Locations { dir_.filePath("gone"), dir_.filePath("gone") });
        Paths::setRootsForTesting({}, {});
        SessionsFixture::TearDown();
    }

    // Pushes samples through the driven device in blocks of 512 frames, the last one shorter. For
    // example, 1000 samples go in as 512 and then 488. Each cycle is given fed_ as its frame
    // position, so positions run on across calls. PdDispatcher is polled after every block so the
    // patch's messages are handled as the audio advances.
    void feedSamples(const std::vector<float>& samples)
    {
        constexpr size_t block = 512;
        std::vector<float> output(block);
        for (size_t start = 0; start < samples.size(); start += block) {
            const size_t frames = std::min(block, samples.size() - start);
            // One input and one output channel; the output buffer is written into and never read.
            device_->cycle(uint64_t(fed_), int(frames), samples.data() + start, 1, output.data(), 1);
            fed_ += (long long)frames;
            PdDispatcher::shared().poll();
        }
    }

    // The frame count is truncated: at 48000 Hz, 0.35 s gives 16800 frames.
    void feedSilence(double seconds) { feedSamples(std::vector<float>(size_t(seconds * device_->sampleRate()), 0.0f)); }

    // Synthesises a sine that follows the phrase's cents curve, then 0.35 s of silence so the
    // tuner hears a gap between notes.
    void play(const Phrase& phrase)
    {
        const double rate = device_->sampleRate();
        const size_t frames = size_t(phrase.seconds * rate);
        std::vector<float> samples(frames);
        double phase = 0;
        for (size_t i = 0; i < frames; ++i) {
            // t runs from 0 up to just below 1.
            const double t = double(i) / double(frames);
            // Equal temperament from A4 = 440 Hz. Note 74 with 0 cents gives 440·2^(5/12) ≈ 587.3
            // Hz. Note 67 with +22 cents gives 440·2^(−1.78/12) ≈ 397.0 Hz.
            const double frequency = 440.0 * std::pow(2.0, (phrase.midiNote - 69 + phrase.cents(t) / 100) / 12);
            // Phase is accumulated step by step, so a changing frequency bends the wave without
            // jumps.
            phase += 2 * M_PI * frequency / rate;
            // Ramps over 400 frames at each end to avoid clicks; at i = 200 the envelope is 0.5.
            const double envelope = std::min({ 1.0, double(i) / 400.0, double(frames - i) / 400.0 });
            samples[i] = float(0.4 * envelope * std::sin(phase));
        }
        feedSamples(samples);
        feedSilence(0.35);
    }

    // Records the phrases as one session and gives its key.
    QString record(const std::vector<Phrase>& phrases)
    {
        RecordService recorder;
        const QDateTime origin = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        // The clock follows frames fed rather than wall time, so stored times match the audio. At
        // 48000 Hz, 48000 frames read as origin + 1000 ms.
        recorder.setClock([&] { return origin.addMSecs(std::llround(double(fed_) / device_->sampleRate() * 1000)); });
        QString id;
        // id stays empty if the recorder never reports completion; the test asserts on that.
        recorder.setOnRecordComplete([&](const QString& key) { id = key; });
        // A false return means recording did not start, and an empty key is returned.
        if (!recorder.toggleRecording())
            return {};
        feedSilence(0.1);
        // Waits past the recorder's listening delay with a 60 ms margin. The following wait's
        // result is ignored, so a timeout shows up later as an empty id or missing data.
        QTest::qWait(RecordService::listeningDelayMs + 60);
        (void)QTest::qWaitFor([&] { return recorder.currentSessionHistory().has_value(); }, 60000);
        for (const Phrase& phrase : phrases)
            play(phrase);
        // The second toggle stops the recording.
        recorder.toggleRecording();
        // The session is stored once the file is whole.
        (void)QTest::qWaitFor([&] { return !recorder.isFinishing(); }, 60000);
        return id;
    }

    NoAlerts alerts_;
    DrivenMicrophone microphone_;
    DrivenAudioDevice* device_ = nullptr;
    long long fed_ = 0;
};

TEST_F(SessionsHandCheckTest, ThreeRecordedSessionsRenderedForReading)
{
    // Builds a cents curve that holds one offset for the whole note.
    const auto steady = [](double cents) { return [cents](double) { return cents; }; };
    // Scoops up into the note, wobbles around it, and drifts sharp as it dies away.
    const auto wandering = [](double offset) {
        return [offset](double t) {
            if (t < 0.25)
                return offset - 30 + 100 * t; // -30 rising to -5
            // Between t = 0.25 and 0.75 this makes 2.5 cycles of ±12 cents around offset − 5.
            if (t < 0.75)
                return offset - 5 + 12 * std::sin(2 * M_PI * 5 * t);
            return offset + 4 + 60 * (t - 0.75); // +4 rising to +19
        };
    };
    struct Recording {
        const char* name;
        std::vector<Phrase> phrases;
    };
    // Three sessions: near zero cents, held about 20 cents sharp, and wandering curves.
    const std::vector<Recording> recordings = {
        { "in_tune",
            { { 69, 1.2, steady(0) }, { 69, 1.2, steady(1) }, { 74, 1.2, steady(-1) }, { 69, 1.2, steady(0) } } },
        { "held_sharp", { { 67, 1.6, steady(22) }, { 71, 1.6, steady(18) }, { 67, 1.6, steady(25) } } },
        { "wandering",
            { { 64, 1.4, wandering(0) }, { 60, 1.4, wandering(-8) }, { 67, 1.4, wandering(5) },
                { 64, 1.4, wandering(0) } } },
    };

    // Reads from the same shared realm that DatabaseService hands out.
    SessionStore store(DatabaseService::shared().realm());
    QString report;
    for (const Recording& recording : recordings) {
        const QString id = record(recording.phrases);
        ASSERT_FALSE(id.isEmpty()) << recording.name;
        const SessionRef session = store.session(id);
        ASSERT_TRUE(session && session->data) << recording.name;
        ASSERT_FALSE(session->data->noteHistory.empty()) << recording.name;

        // Widgets added through the layout belong to screen and are freed when it goes out of
        // scope at the end of each pass.
        auto screen = std::make_unique<QWidget>();
        ThemeBinding::backgroundColor(screen.get(), QStringLiteral("Global.backgroundColor"));
        auto* layout = new QVBoxLayout(screen.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* card = new SessionScoreCell;
        card->setScheduler(scheduler_);
        card->setSessionStore(store);
        card->setFixedSize(375, 390);
        layout->addWidget(card);
        card->session = session;
        // configure fills the card from the session. animateScore starts the score animation,
        // which the 3 s scheduler advance below runs to its end before the grab.
        card->configure();
        card->animateScore();

        // Each session's report starts with "== name" followed by the card's message and
        // description.
        report += QStringLiteral("== %1\n%2 | %3\n")
                      .arg(recording.name, card->messageLabel->text(), card->descriptionLabel->text());
        // Least in tune first, as the session screen lists them.
        std::vector<NoteHistory> notes = session->data->noteHistory;
        // stable_sort keeps recorded order among notes with equal percentages.
        std::stable_sort(notes.begin(), notes.end(),
            [](const NoteHistory& a, const NoteHistory& b) { return a.percentInTune < b.percentInTune; });
        for (const NoteHistory& note : notes) {
            auto* row = new SessionNoteHistoryCell;
            row->attackSustainReleaseGraphView->setScheduler(scheduler_);
            row->setFixedSize(375, 144);
            layout->addWidget(row);
            row->noteHistory = note;
            row->configure();
            report += QStringLiteral("  %1 %2 %3 %4 | %5 %6 %7\n")
                          .arg(row->noteLabel->text(), row->percentLabel->text(), row->deviationLabel->text(),
                              row->playCountLabel->text(), row->attackLabel->text(), row->sustainLabel->text(),
                              row->releaseLabel->text());
        }
        // Card height plus one 144-pixel row per note; four notes give 966.
        screen->resize(375, 390 + 144 * int(notes.size()));
        scheduler_.advance(3s);
        const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/sessions";
        QDir().mkpath(folder);
        // EXPECT rather than ASSERT, so a failed save does not stop the remaining recordings.
        EXPECT_TRUE(screen->grab().save(folder + "/handcheck_" + recording.name + ".png"));
    }
    // Written once after all three sessions; Truncate replaces any earlier report.
    QFile text(QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/sessions/handcheck.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write(report.toUtf8());
    std::printf("%s", report.toUtf8().constData());
}

} // namespace
