#pragma once

#include "SettingsSubFormFixture.h"
#include "model/Temperaments.h"
#include "settings/SettingsTunerViewController.h"

// The tuner settings form at the root of a navigation screen on screen, over the default
// tuner settings, a recording sender, an analytics recorder and a temporary documents
// folder. The form is rebuilt on every appearance: fetch rows again after a list closes.
class TunerSettingsTest : public SettingsSubFormTest {
protected:
    void SetUp() override
    {
        SettingsSubFormTest::SetUp();
        Settings& settings = Settings::shared();
        settings.referenceA.setValue(440.0f);
        settings.transposition.setValue(Instrument());
        settings.temperament.setValue(Settings::defaultTemperament());
        settings.temperamentKey.setValue(MusicalKey::A);
        settings.micSensitivity = 45;
        settings.tuningDampening = 350;
        settings.tuningNotation.setValue(Notation::English);
        settings.bIndicatorHorizontal.setValue(true);
        settings.bTunerRangeStatic.setValue(false);
        settings.tuningIndicatorLine.setValue(TuningIndicatorLine::connected);
        settings.tuningHistoryLength = 200;
        settings.tuningWidth.setValue(6);
        settings.vibratoWidth.setValue(0.0f);
    }
    void TearDown() override
    {
        SettingsSubFormTest::TearDown();
        Settings::shared().tuningNotation.setValue(Notation::English);
    }

    // A new form on screen, built from the settings as they are now.
    void openForm() { screen = openScreen<SettingsTunerViewController>(); }

    SettingsTunerViewController* screen = nullptr;
};
