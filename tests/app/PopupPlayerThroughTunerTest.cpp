// The popup player playing a take through the tuner: the real host, the real player screen
// and the real patch, on a driven device whose microphone plays A4 (24 cents sharp) unless
// a test plays another note into it. What the tuner reads is taken from the patch's
// readings, as the tuner screen gets them.
#include "app/PopupPlayerHost.h"
#include "audio/AudioPlayerService.h"
#include "audio/AudioService.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "audio/RecordService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/PopupBar.h"
#include "sessions/AudioPlayerViewController.h"
#include "sessions/SessionsTestSupport.h"
#include "support/DrivenMicrophone.h"
#include "support/RenderedAudio.h"
#include "support/WavFixture.h"
#include "ui/ViewAlpha.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>

using namespace std::chrono_literals;

namespace {

using State = AudioPlayerViewController::PlaybackState;
using Speed = AudioPlayerViewController::PlaybackSpeed;

constexpr float microphoneNote = 69; // A4 at 446.4 Hz
constexpr double microphoneFrequency = 446.4;

double toneFrequency(double midi, double cents = 0) { return 440.0 * std::pow(2.0, (midi - 69 + cents / 100) / 12); }

// A note with two weaker harmonics, 10 ms in and out.
void addTakeTone(std::vector<float>& take, double frequency, double seconds, int rate)
{
    const size_t frames = size_t(seconds * rate), fade = size_t(0.01 * rate);
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * double(i) / rate;
        const double envelope = std::min({ 1.0, double(i) / fade, double(frames - i) / fade });
        take.push_back(float(0.25 * envelope * (std::sin(phase) + 0.5 * std::sin(2 * phase + 0.3))));
    }
}

class PopupPlayerThroughTunerTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(microphone.start());
        device = microphone.device;
        rate = int(device->sampleRate());

        // The take: C4 played 20 cents sharp for a second, then E4 in tune for a second.
        addTakeTone(take, toneFrequency(60, 20), 1.0, rate);
        addTakeTone(take, toneFrequency(64), 1.0, rate);
        for (const char* name : { "Take.wav", "Other.wav" }) {
            ASSERT_TRUE(writeMonoFloatWav(Paths::sessions() + '/' + name, rate, take));
            Session row;
            row.id = name;
            row.setFilename(name);
            row.duration = 2;
            sessions.push_back(store_->add(row));
        }

        // As an earlier player may have left it: the take only reaches the tuner when the
        // player asks for it.
        AudioPlayerService::shared().sendThroughTuner(false);
        // The tuner at its defaults, whatever an earlier test set (a transposing instrument
        // names every note otherwise).
        PdBase& pd = PdBase::shared();
        pd.sendFloat(440, patch::tuner::referenceA);
        pd.sendFloat(0, patch::tuner::temperamentKey);
        pd.sendList(std::vector<float>(12, 0.0f), patch::tuner::temperamentOffsets);
        pd.sendFloat(0, patch::tuner::transposition);
        pd.sendFloat(350, patch::tuner::tuningDampening);
        pd.sendFloat(45, patch::tuner::micSensitivity);

        tuner.onList = [this](const std::vector<float>& values, const std::string&) {
            if (values.size() == 5)
                readings.push_back({ fed, values[0], values[3], values[4] });
        };
        PdDispatcher::shared().addListener(&tuner, patch::tuner::tuningData);

        window = std::make_unique<QWidget>();
        window->resize(375, 667);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ViewController(window.get()), 1);
        bar = new PopupBar(window.get());
        layout->addWidget(bar);
        host = std::make_unique<PopupPlayerHost>(
            *bar, [](const SessionRef&, std::function<void()>) { return new ViewController(); });
        host->observe();
        window->show();
    }
    void TearDown() override
    {
        recorder.reset();
        if (AudioPlayerViewController* player = host->player())
            player->closeAction();
        waitForTheFilePlayer();
        run(0.1);
        PdDispatcher::shared().removeAllListeners(&tuner);
        host.reset();
        window.reset();
        BannerPresenter::shared().dismissCurrent();
        microphone.stop();
        SessionsLibraryTest::TearDown();
    }

    AudioPlayerViewController& analyze(const SessionRef& session)
    {
        NotificationCenter::defaultCenter().post(NotificationName::didSelectAnalyzeSession, session);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_NE(host->player(), nullptr);
        return *host->player();
    }
    AudioPlayerViewController& player() { return *host->player(); }

    // Plays the microphone (microphoneTone, in Hz) into the device for a while, in
    // callbacks of 512 frames, and lets the main loop deliver what the patch sent.
    void run(double seconds)
    {
        const int frames = int(seconds * rate);
        std::vector<float> input(512), output(512);
        for (int done = 0; done < frames; done += 512) {
            for (float& sample : input) {
                sample = float(0.3 * std::sin(phase));
                phase = std::fmod(phase + 2 * std::numbers::pi * microphoneTone / rate, 2 * std::numbers::pi);
            }
            device->cycle(uint64_t(fed) * 1000, 512, input.data(), 1, output.data(), 1);
            played.insert(played.end(), output.begin(), output.end());
            fed += 512;
            PdDispatcher::shared().poll();
            QCoreApplication::processEvents();
        }
    }
    // The decoding and hand-over of a file run on a worker; the patch gets nothing more of
    // the player's until they are done.
    void waitForTheFilePlayer()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !service.filePlayer().isBusy(); }, 60000));
    }
    void play()
    {
        player().playPauseAction();
        waitForTheFilePlayer();
    }

    struct Reading {
        long long frame;
        float cents;
        float note;
        float frequency;
    };
    std::vector<Reading> readingsSince(long long frame) const
    {
        std::vector<Reading> found;
        for (const Reading& reading : readings)
            if (reading.frame >= frame)
                found.push_back(reading);
        return found;
    }
    // The note of the last reading of the last `seconds`, 0 when there was none.
    float noteReadLast(double seconds) const
    {
        const std::vector<Reading> recent = readingsSince(fed - std::llround(seconds * rate));
        return recent.empty() ? 0.0f : recent.back().note;
    }
    // Runs for long enough to read a note, then gives the note the tuner read last.
    float tunerReads()
    {
        run(0.6);
        return noteReadLast(0.2);
    }
    bool tunerButtonLooksOn() { return ViewAlpha::get(player().tunerButton()) == 1.0; }

    // Starts a take beside the player and runs until the recorder listens; what it stores
    // goes to `stored`. The patch runs faster than real time here: the recorder's clock
    // follows the sound fed.
    void startTake()
    {
        recorder = std::make_unique<RecordService>();
        const QDateTime origin = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        recorder->setClock([this, origin] { return origin.addMSecs(fed * 1000 / rate); });
        recorder->setSessionStore([this](const Session& session) {
            stored.push_back(session);
            return true;
        });
        ASSERT_TRUE(recorder->toggleRecording());
        run(0.2); // the sound before listening begins
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->currentSessionHistory().has_value(); }, 60000));
    }
    void stopTake()
    {
        ASSERT_TRUE(recorder->toggleRecording());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder->isFinishing(); }, 60000));
    }

    // What the output played over the next `seconds`.
    std::vector<float> listen(double seconds)
    {
        played.clear();
        run(seconds);
        return std::exchange(played, {});
    }
    // A drag of the play-head to a position in percent.
    void drag(int percent)
    {
        QSlider* slider = player().progressView();
        slider->setSliderDown(true);
        slider->setSliderPosition(percent * slider->maximum() / 100);
        slider->setSliderDown(false);
    }

    void chooseSpeed(Speed speed)
    {
        player().speedChangeAction();
        ActionSheet* sheet = player().speedSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->choose(int(speed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player().speed() == speed; }, 60000));
    }

    DrivenMicrophone microphone;
    AudioService& service = microphone.audio;
    DrivenAudioDevice* device = nullptr;
    int rate = 48000;
    long long fed = 0;
    double microphoneTone = microphoneFrequency;
    double phase = 0;
    std::vector<float> take; // the file of both sessions
    std::vector<float> played; // the device's output, while run() keeps it
    std::unique_ptr<RecordService> recorder;
    std::vector<Session> stored;
    std::vector<SessionRef> sessions;
    std::vector<Reading> readings;
    PdFunctionListener tuner;
    std::unique_ptr<QWidget> window;
    PopupBar* bar = nullptr;
    std::unique_ptr<PopupPlayerHost> host;
};

// The sequence of the report: through the tuner off, on again, then close.
TEST_F(PopupPlayerThroughTunerTest, OffOnAndCloseLeaveTheTunerOnTheMicrophone)
{
    analyze(sessions[0]);
    chooseSpeed(Speed::percent25); // the first note lasts four seconds
    EXPECT_EQ(player().tunerState(), AudioPlayerViewController::TunerState::on);
    EXPECT_TRUE(tunerButtonLooksOn());
    EXPECT_EQ(tunerReads(), microphoneNote) << "a stopped take leaves the microphone";
    play();
    EXPECT_EQ(tunerReads(), 60.0f) << "the take, as the button shows, from the first play";

    player().tunerAction();
    EXPECT_FALSE(tunerButtonLooksOn());
    EXPECT_EQ(tunerReads(), microphoneNote);
    player().tunerAction();
    EXPECT_TRUE(tunerButtonLooksOn());
    EXPECT_EQ(tunerReads(), 60.0f);

    player().closeAction();
    const long long closed = fed;
    run(1.5);
    const std::vector<Reading> after = readingsSince(closed + rate / 2);
    ASSERT_GT(after.size(), 10u) << "the tuner goes on reading";
    for (const Reading& reading : after) {
        EXPECT_EQ(reading.note, microphoneNote);
        EXPECT_NEAR(reading.frequency, microphoneFrequency, 0.5);
    }
}

// Every way a take stops playing gives the tuner back the microphone.
TEST_F(PopupPlayerThroughTunerTest, StopReplaceFinishAndDeleteGiveTheMicrophoneBack)
{
    struct Ending {
        const char* name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        { "stop", [] { NotificationCenter::defaultCenter().post(NotificationName::applicationDidEnterBackground); } },
        { "replace", [this] { analyze(sessions[1]); } },
        { "finish", [this] { run(2.0); } },
        { "delete",
            [this] {
                ASSERT_TRUE(store_->remove({ sessions[0] }));
                QCoreApplication::processEvents();
            } },
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        analyze(sessions[0]);
        play();
        ASSERT_EQ(tunerReads(), 60.0f);
        ending.end();
        EXPECT_EQ(tunerReads(), microphoneNote);
        if (AudioPlayerViewController* player = host->player()) {
            EXPECT_NE(player->state(), State::play);
        }
    }
}

// The tuner button's look and what the tuner reads agree in every state of the player.
TEST_F(PopupPlayerThroughTunerTest, TheTunerButtonShowsWhatTheTunerReads)
{
    analyze(sessions[0]);
    chooseSpeed(Speed::percent25); // the take lasts eight seconds
    for (bool on : { true, false }) {
        SCOPED_TRACE(on);
        if (player().tunerState()
            != (on ? AudioPlayerViewController::TunerState::on : AudioPlayerViewController::TunerState::off))
            player().tunerAction();
        EXPECT_EQ(tunerButtonLooksOn(), on);

        EXPECT_EQ(tunerReads(), microphoneNote) << "stopped";
        play();
        EXPECT_EQ(tunerReads(), on ? 60.0f : microphoneNote) << "playing";
        player().playPauseAction();
        ASSERT_EQ(player().state(), State::pause);
        EXPECT_EQ(tunerReads(), microphoneNote) << "paused: the file sounds nothing";
        EXPECT_EQ(tunerButtonLooksOn(), on) << "paused";
        player().playPauseAction();
        EXPECT_EQ(tunerReads(), on ? 60.0f : microphoneNote) << "playing again";
        EXPECT_EQ(tunerButtonLooksOn(), on);
        player().closeAction();
        waitForTheFilePlayer();
        analyze(sessions[0]);
        chooseSpeed(Speed::percent25);
    }
}

// A take recorded while the player plays a session through the tuner: for the take's
// length the tuner hears the microphone (the file plays on), so the take is scored on the
// microphone's A4, not on the file's C4, and the tuner button shows that the file does not
// reach the tuner. Once the take ends the file reaches the tuner again.
TEST_F(PopupPlayerThroughTunerTest, ATakeRecordedMeanwhileIsScoredOnTheMicrophone)
{
    Settings& settings = Settings::shared();
    const bool scores = settings.bCreatePracticeScore;
    const auto restore = qScopeGuard([&] { settings.bCreatePracticeScore = scores; });
    settings.bCreatePracticeScore = true;
    analyze(sessions[0]);
    chooseSpeed(Speed::percent25); // the first note lasts four seconds
    play();
    ASSERT_EQ(tunerReads(), 60.0f);

    ASSERT_NO_FATAL_FAILURE(startTake());
    EXPECT_FALSE(tunerButtonLooksOn());
    EXPECT_FALSE(player().tunerButton()->isEnabled());
    run(2.0);
    EXPECT_EQ(noteReadLast(0.2), microphoneNote) << "the tuner shows what it hears";
    EXPECT_EQ(player().state(), State::play) << "the file plays on";
    ASSERT_NO_FATAL_FAILURE(stopTake());

    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0].data.has_value());
    ASSERT_FALSE(stored[0].data->noteHistory.empty());
    for (const NoteHistory& note : stored[0].data->noteHistory)
        EXPECT_EQ(note.note, microphoneNote) << "a note of the file was scored";
    EXPECT_NEAR(stored[0].data->averageDeviation, 24, 3);

    EXPECT_TRUE(tunerButtonLooksOn());
    EXPECT_TRUE(player().tunerButton()->isEnabled());
    EXPECT_EQ(tunerReads(), 60.0f) << "the file reaches the tuner again";
}

// A paused file sounds nothing: the tuner follows the microphone beside a paused player,
// before a take and after one (the tuner must not hold the take's last note), the tuner
// button keeps its look, and the file reaches the tuner again once it plays.
TEST_F(PopupPlayerThroughTunerTest, BesideAPausedPlayerTheTunerFollowsTheMicrophoneBeforeAndAfterATake)
{
    struct Note {
        double frequency;
        float note;
    };
    const Note g4 { 392.0, 67 }, a4 { 440.0, 69 }, b4 { 493.88, 71 };
    analyze(sessions[0]);
    chooseSpeed(Speed::percent25); // the first note lasts four seconds
    play();
    ASSERT_EQ(tunerReads(), 60.0f);
    player().playPauseAction();
    ASSERT_EQ(player().state(), State::pause);
    for (const Note& note : { a4, b4 }) {
        microphoneTone = note.frequency;
        EXPECT_EQ(tunerReads(), note.note) << "paused, before any take";
    }
    EXPECT_TRUE(tunerButtonLooksOn());

    microphoneTone = g4.frequency;
    ASSERT_NO_FATAL_FAILURE(startTake());
    run(1.0);
    EXPECT_EQ(noteReadLast(0.2), g4.note) << "the take";
    ASSERT_NO_FATAL_FAILURE(stopTake());
    EXPECT_EQ(player().state(), State::pause);
    for (const Note& note : { a4, b4 }) {
        microphoneTone = note.frequency;
        EXPECT_EQ(tunerReads(), note.note) << "paused, after the take";
    }
    EXPECT_TRUE(tunerButtonLooksOn());
    EXPECT_TRUE(player().tunerButton()->isEnabled());

    player().playPauseAction();
    ASSERT_EQ(player().state(), State::play);
    EXPECT_EQ(tunerReads(), 60.0f) << "playing again: the file";
}

// Chosen in the player, every speed plays the notes at their pitch and the take lasts as
// long as the speed says.
TEST_F(PopupPlayerThroughTunerTest, EverySpeedReadsTheNotesAsPlayedAndScalesTheTime)
{
    analyze(sessions[0]);
    for (Speed speed : { Speed::percent25, Speed::percent50, Speed::percent75, Speed::percent100, Speed::percent125,
             Speed::percent150, Speed::percent175, Speed::percent200, Speed::percent300 }) {
        const double factor = AudioPlayerViewController::rawValue(speed) / 100.0;
        SCOPED_TRACE(AudioPlayerViewController::rawValue(speed));
        chooseSpeed(speed);
        const long long start = fed;
        play();
        const double seconds = 2.0 / factor;
        long long ended = -1;
        while (fed - start < std::llround((seconds + 0.5) * rate)) {
            run(0.02);
            if (ended < 0 && player().state() == State::stop)
                ended = fed;
        }
        ASSERT_GE(ended, 0) << "the player stopped at the end";
        // Reported by the patch every 50 ms and handed on by the main loop: within 0.1 s.
        EXPECT_NEAR(double(ended - start) / rate, seconds, 0.1);

        struct Played {
            float note;
            float cents;
        };
        const Played played[] = { { 60, 20 }, { 64, 0 } };
        for (int k = 0; k < 2; ++k) {
            std::vector<Reading> heard;
            for (const Reading& reading : readings) {
                const double at = double(reading.frame - start) / rate;
                if (at >= (k + 0.5) * seconds / 2 && at < (k + 0.95) * seconds / 2)
                    heard.push_back(reading);
            }
            ASSERT_FALSE(heard.empty()) << "note " << k;
            for (const Reading& reading : heard)
                EXPECT_EQ(reading.note, played[k].note) << "note " << k;
            EXPECT_NEAR(heard.back().cents, played[k].cents, 3.0) << "note " << k;
        }
    }
}

// 0x holds the note under the play-head while the slider moves it.
TEST_F(PopupPlayerThroughTunerTest, ZeroSpeedReadsTheNoteWhereTheSliderHoldsIt)
{
    analyze(sessions[0]);
    chooseSpeed(Speed::percent0);
    EXPECT_EQ(player().speedButton()->text(), AudioPlayerViewController::buttonTitle(Speed::percent0));
    play();
    QSlider* slider = player().progressView();
    struct Hold {
        int percent;
        float note;
        float cents;
    };
    for (const Hold& hold : { Hold { 25, 60, 20 }, Hold { 75, 64, 0 } }) {
        SCOPED_TRACE(hold.percent);
        slider->setSliderDown(true);
        slider->setSliderPosition(hold.percent * slider->maximum() / 100); // a drag of the play-head
        slider->setSliderDown(false);
        run(0.5);
        const long long from = fed;
        run(1.5);
        const std::vector<Reading> heard = readingsSince(from);
        ASSERT_GT(heard.size(), 10u);
        for (const Reading& reading : heard)
            EXPECT_EQ(reading.note, hold.note);
        EXPECT_NEAR(heard.back().cents, hold.cents, 3.0);
        EXPECT_EQ(player().state(), State::play);
        EXPECT_NEAR(player().progressValue(), hold.percent, 0.5) << "the play-head stays where it was put";
    }
}

// Whatever the order of speed, handle and play, 0x holds the note under the handle: what
// the player plays is that note, steady and at the file's level there, and the tuner reads
// it.
TEST_F(PopupPlayerThroughTunerTest, ZeroSpeedHoldsTheNoteUnderTheHandleWhateverTheOrder)
{
    struct Order {
        const char* name;
        int percent; // where the handle is left
        float note;
        float cents;
        std::function<void()> steps;
    };
    const Order orders[] = {
        { "0x chosen while stopped, the handle dragged, then play", 75, 64, 0,
            [this] {
                chooseSpeed(Speed::percent0);
                drag(75);
                play();
            } },
        { "play right after choosing 0x", 0, 60, 20,
            [this] {
                chooseSpeed(Speed::percent0);
                play();
            } },
        { "after the file played to its end, 0x, the handle dragged back, then play", 75, 64, 0,
            [this] {
                play();
                run(2.3);
                ASSERT_EQ(player().state(), State::stop) << "the file ended";
                chooseSpeed(Speed::percent0);
                drag(75);
                play();
            } },
        { "0x chosen while paused, the handle dragged, then play", 75, 64, 0,
            [this] {
                play();
                run(0.3);
                player().playPauseAction();
                ASSERT_EQ(player().state(), State::pause);
                chooseSpeed(Speed::percent0);
                drag(75);
                player().playPauseAction();
            } },
        { "0x chosen while playing, then the handle dragged", 75, 64, 0,
            [this] {
                play();
                run(0.3);
                chooseSpeed(Speed::percent0);
                drag(75);
            } },
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        analyze(sessions[0]);
        order.steps();
        ASSERT_EQ(player().state(), State::play);
        run(0.5);
        const long long from = fed;
        const std::vector<float> out = listen(1.5);

        const double frequency = toneFrequency(order.note, order.cents);
        EXPECT_NEAR(RenderedAudio::fundamentalFrequency(out, rate), frequency, frequency * 0.002) << "the note held";
        const size_t at = size_t(order.percent / 100.0 * double(take.size()));
        const size_t span = size_t(rate / 10);
        const double there = RenderedAudio::rms(take, at > span ? at - span : 0, at + span);
        EXPECT_NEAR(20 * std::log10(RenderedAudio::rms(out) / there), 0.0, 3.0) << "level of the held note";
        EXPECT_GT(RenderedAudio::steadiness(out, size_t(rate / 100)), 0.7) << "the held note comes in bursts";

        const std::vector<Reading> heard = readingsSince(from);
        ASSERT_GT(heard.size(), 10u) << "the tuner reads the held note all along";
        for (const Reading& reading : heard)
            EXPECT_EQ(reading.note, order.note);
        EXPECT_NEAR(heard.back().cents, order.cents, 3.0);
        EXPECT_NEAR(player().progressValue(), order.percent, 0.5) << "the handle stays where it was put";
        player().closeAction();
        waitForTheFilePlayer();
    }
}

// A take recorded beside a note held at 0x: the tuner hears the microphone for the take's
// length (the held note sounds on), then the held note again, reading it all along rather
// than keeping the take's last note.
TEST_F(PopupPlayerThroughTunerTest, ATakeBesideAHeldNoteHearsTheMicrophoneThenTheHeldNoteAgain)
{
    const float g4 = 67;
    analyze(sessions[0]);
    chooseSpeed(Speed::percent0);
    drag(75);
    play();
    ASSERT_EQ(tunerReads(), 64.0f);

    microphoneTone = 392.0;
    ASSERT_NO_FATAL_FAILURE(startTake());
    run(1.0);
    EXPECT_EQ(noteReadLast(0.2), g4) << "the take";
    ASSERT_NO_FATAL_FAILURE(stopTake());
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(stored.back().data.has_value());
    for (const NoteHistory& note : stored.back().data->noteHistory)
        EXPECT_EQ(note.note, g4) << "a note of the file was scored";

    run(0.5);
    const long long from = fed;
    run(1.0);
    const std::vector<Reading> heard = readingsSince(from);
    ASSERT_GT(heard.size(), 10u) << "the tuner goes on reading after the take";
    for (const Reading& reading : heard) {
        EXPECT_EQ(reading.note, 64.0f) << "the held note, not the take's last";
        EXPECT_NEAR(reading.frequency, toneFrequency(64), 1.0);
    }
    EXPECT_EQ(player().state(), State::play);
    EXPECT_TRUE(tunerButtonLooksOn());

    player().playPauseAction();
    EXPECT_EQ(tunerReads(), g4) << "paused: the microphone";
    player().playPauseAction();
    EXPECT_EQ(tunerReads(), 64.0f) << "holding again";
}

} // namespace
