/*
 * A gtest fixture that resets the shared Settings and TuningManager singletons to one fixed
 * baseline before each tuner test. It also installs a recording patch sender and loads the light
 * theme. Its helpers feed a reading through the manager's receiveList as the patch would,
 * overwrite the manager's history directly, or build a file path for screenshots. The singletons
 * outlive each test, so SetUp has to set every value a test relies on. The sender is cleared last,
 * so messages caused by the reset never count in a test's expectations.
 */
#pragma once

#include "audio/MetronomeManager.h"
#include "audio/PatchMessages.h"
#include "audio/TuningManager.h"
#include "model/Settings.h"
#include "platform/gui/ThemeManager.h"
#include "support/RecordingPdSender.h"

#include <QDir>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

// Tuner tests start from the default tuner settings, an empty reading state and the light theme.
class TunerTest : public ::testing::Test {
protected:
    // One history entry for setHistory; a reading built without a volume records a volume of 0.
    struct Reading {
        float cents;
        int note;
        float volume = 0;
    };

    void SetUp() override
    {
        // Installed before any setting changes, so patch messages those changes may send reach the
        // recorder and are then dropped by the clear at the end of SetUp.
        sender.install();
        // An ASSERT here stops SetUp, so a missing theme fails the test before any colour
        // expectation runs against the wrong palette.
        ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
        Settings& settings = Settings::shared();
        settings.tuningWidth.setValue(6);
        settings.vibratoWidth.setValue(0.0f);
        settings.bTunerRangeStatic.setValue(false);
        settings.bIndicatorHorizontal.setValue(true);
        settings.tuningIndicatorLine.setValue(TuningIndicatorLine::connected);
        settings.bDrawTunerVolume = false;
        settings.bAudioIn.setValue(true);
        settings.tuningNotation.setValue(Notation::English);
        settings.referenceA.setValue(440.0f);
        settings.temperament.setValue(Settings::defaultTemperament());
        settings.temperamentKey.setValue(MusicalKey::A);
        settings.bUseEqualTemperament.setValue(false);
        settings.transposition.setValue(Instrument());
        settings.bMetronomeFlash.setValue(false);
        settings.metronomeFlashLocation = 1;
        settings.bAccentBeatOne = true;

        TuningManager& tuning = TuningManager::shared();
        // The history is refilled with 200 default entries rather than emptied, so every test
        // starts with a full history of blank readings.
        tuning.tuningHistory.assign(200, TuningHistory());
        tuning.timeInTune = 0;
        tuning.lastOffset.setValue(0.0f);
        tuning.currentFreq.setValue(0.0);
        tuning.targetMidiNote.setValue(0);
        tuning.reading.setValue({});
        MetronomeManager::shared().setState(MetronomeState::off);
        // Cleared after the metronome is switched off and every setting is reset, so the recorder
        // starts each test holding only what the test itself causes.
        sender.clear();
    }

    // One reading from the patch, as the tuning manager receives it (a note of 0 sends the frequency alone).
    static void hear(float cents, int note, double frequency)
    {
        // The five floats follow the order the tuningData message uses: cents, a fixed 60, the
        // note twice, then the frequency narrowed to float.
        TuningManager::shared().receiveList(
            { cents, 60.0f, static_cast<float>(note), static_cast<float>(note), static_cast<float>(frequency) },
            patch::tuner::tuningData);
    }

    // Replaces the history with these readings, oldest first.
    static void setHistory(const std::vector<Reading>& readings)
    {
        std::vector<TuningHistory>& history = TuningManager::shared().tuningHistory;
        // Cleared rather than overwritten in place, so the history ends up exactly as long as the
        // readings given, not the 200 entries SetUp leaves.
        history.clear();
        for (const Reading& reading : readings) {
            TuningHistory entry;
            entry.centsOffset = reading.cents;
            entry.note = reading.note;
            entry.volume = reading.volume;
            history.push_back(entry);
        }
    }

    RecordingPdSender sender;

    static QString outputPath(const QString& name)
    {
        // VELTORO_TEST_OUTPUT_DIR has to be a string literal defined by the build, because
        // QStringLiteral accepts only literals. mkpath creates any missing parent folders and also
        // succeeds when the folder already exists, so a name "a" yields "<dir>/tuner/a.png".
        const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/tuner";
        QDir().mkpath(folder);
        return folder + '/' + name + ".png";
    }
};
