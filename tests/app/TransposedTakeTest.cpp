// A transposing player's take, from the microphone to every screen that names its notes:
// the real patch hears concert pitches with an instrument's transposition set, the
// recorder stores the take's statistics, and the session screen and the practice log name
// each note as the tuner did, and in the new transposition once another is chosen.
#include "audio/PatchMessages.h"
#include "audio/PatchSettings.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "audio/RecordService.h"
#include "audio/TuningManager.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "practice/PracticeTrackerNoteHistoryCell.h"
#include "practice/PracticeTrackerViewController.h"
#include "sessions/SessionNoteHistoryCell.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsTestSupport.h"
#include "support/DrivenMicrophone.h"
#include "ui/CollectionView.h"

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <numbers>
#include <set>

namespace {

double concertPitch(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A note's name and octave as the screens write it.
QString named(int midi) { return TuningManager::note(midi).name + QString::number(midi / 12 - 1); }

class TransposedTakeTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        saved_ = Settings::shared().transposition.value();
        ASSERT_NO_FATAL_FAILURE(microphone_.start());
        rate_ = int(microphone_.device->sampleRate());
        // The tuner at its defaults, whatever an earlier test set (another reference pitch
        // names every note otherwise).
        PdBase& pd = PdBase::shared();
        pd.sendFloat(440, patch::tuner::referenceA);
        pd.sendFloat(0, patch::tuner::temperamentKey);
        pd.sendList(std::vector<float>(12, 0.0f), patch::tuner::temperamentOffsets);
        pd.sendFloat(350, patch::tuner::tuningDampening);
        pd.sendFloat(45, patch::tuner::micSensitivity);
        tuner_.onList = [this](const std::vector<float>& values, const std::string&) {
            if (values.size() == 5 && values[3] > 0)
                shown_.insert(int(values[3]));
        };
        PdDispatcher::shared().addListener(&tuner_, patch::tuner::tuningData);
    }
    void TearDown() override
    {
        recorder_.reset();
        PdDispatcher::shared().removeAllListeners(&tuner_);
        setTransposition(saved_.transposition);
        Settings::shared().transposition.setValue(saved_);
        microphone_.stop();
        SessionsLibraryTest::TearDown();
    }

    // As the tuner settings do: the store holds the instrument, the patch hears its semitones.
    void setTransposition(int semitones)
    {
        Instrument instrument;
        instrument.transposition = semitones;
        Settings::shared().transposition.setValue(instrument);
        PatchSettings::shared().send(SettingsKey::transposition, float(semitones));
        play(0, 0.05);
    }

    // Plays a sine (silence at 0 Hz) into the microphone in callbacks of 512 frames, and lets
    // the main loop deliver what the patch sent.
    void play(double frequency, double seconds)
    {
        std::vector<float> input(512), output(512);
        for (int done = 0; done < int(seconds * rate_); done += 512) {
            for (float& sample : input) {
                sample = float(0.3 * std::sin(phase_));
                phase_ = std::fmod(phase_ + 2 * std::numbers::pi * frequency / rate_, 2 * std::numbers::pi);
            }
            microphone_.device->cycle(uint64_t(fed_) * 1000, 512, input.data(), 1, output.data(), 1);
            fed_ += 512;
            PdDispatcher::shared().poll();
            QCoreApplication::processEvents();
        }
    }

    // Records the concert notes, a second each with a rest after it, into the library.
    void recordTake(const std::vector<int>& notes)
    {
        recorder_ = std::make_unique<RecordService>();
        // The patch runs faster than real time here: the recorder's clock follows the sound.
        const QDateTime origin = QDateTime::currentDateTime();
        recorder_->setClock([this, origin] { return origin.addMSecs(fed_ * 1000 / rate_); });
        ASSERT_TRUE(recorder_->toggleRecording());
        play(0, 0.2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder_->currentSessionHistory().has_value(); }, 60000));
        shown_.clear();
        for (int note : notes) {
            play(concertPitch(note), 1.0);
            play(0, 0.3);
        }
        ASSERT_TRUE(recorder_->toggleRecording());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder_->isFinishing(); }, 60000));
    }

    // The notes the session screen's rows name.
    std::set<QString> sessionScreenNames(const SessionRef& session)
    {
        SessionViewController screen(session, false, false);
        screen.resize(375, 2400);
        screen.show();
        screen.loadViewIfNeeded();
        QCoreApplication::processEvents();
        std::set<QString> names;
        for (SessionNoteHistoryCell* row : screen.findChildren<SessionNoteHistoryCell*>())
            names.insert(row->noteLabel->text());
        return names;
    }
    // The notes the practice log's rows name.
    static std::set<QString> practiceLogNames()
    {
        PracticeTrackerViewController screen;
        screen.resize(375, 2400);
        screen.show();
        screen.loadViewIfNeeded();
        screen.collectionView->layoutIfNeeded();
        std::set<QString> names;
        for (int item = 0; item < screen.collectionView->numberOfItemsInSection(3); ++item) {
            auto* row = qobject_cast<PracticeTrackerNoteHistoryCell*>(screen.collectionView->cellForItem({ 3, item }));
            if (row)
                names.insert(row->noteLabel->text());
        }
        return names;
    }

    DrivenMicrophone microphone_;
    int rate_ = 48000;
    long long fed_ = 0;
    double phase_ = 0;
    PdFunctionListener tuner_;
    std::set<int> shown_; // the notes the tuner showed while the take was recorded
    std::unique_ptr<RecordService> recorder_;
    Instrument saved_;
};

TEST_F(TransposedTakeTest, ItsNotesAreNamedAsTheTunerNamedThemAndInTheTranspositionChosenLater)
{
    setTransposition(-2); // a B flat instrument
    ASSERT_NO_FATAL_FAILURE(recordTake({ 67, 72, 69 })); // concert G4, C5, A4
    EXPECT_EQ(shown_, (std::set<int> { 69, 74, 71 })) << "the tuner shows A4, D5 and B4";

    const std::vector<SessionRef> sessions = store_->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_TRUE(sessions[0]->data.has_value());
    std::set<qint64> stored;
    for (const NoteHistory& note : sessions[0]->data->noteHistory)
        stored.insert(note.note);
    EXPECT_EQ(stored, (std::set<qint64> { 67, 72, 69 })) << "the sounding notes";

    const std::set<QString> asTheTunerShowed { named(69), named(74), named(71) };
    EXPECT_EQ(sessionScreenNames(sessions[0]), asTheTunerShowed);
    EXPECT_EQ(practiceLogNames(), asTheTunerShowed);

    setTransposition(-7); // an F instrument
    const std::set<QString> inF { named(74), named(79), named(76) };
    EXPECT_EQ(sessionScreenNames(sessions[0]), inF);
    EXPECT_EQ(practiceLogNames(), inF);
}

} // namespace
