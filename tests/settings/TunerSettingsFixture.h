#pragma once

#include "audio/PatchSettings.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "model/Temperaments.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PushRow.h"
#include "settings/SettingsTunerViewController.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"
#include "ui/VeltoroThemeManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

// The tuner settings form at the root of a navigation screen on screen, over the default
// tuner settings, a recording sender, an analytics recorder and a temporary documents
// folder. The form is rebuilt on every appearance: fetch rows again after a list closes.
class TunerSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Paths::setRootsForTesting(root.filePath("Documents"), root.filePath("Library"));
        VeltoroThemeManager().setup(false, 844);
        sender.install();
        Settings& settings = Settings::shared();
        settings.setPatch(&PatchSettings::shared());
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
        navigation.reset();
        Settings::shared().setPatch(nullptr);
        Settings::shared().tuningNotation.setValue(Notation::English);
    }

    // A new form on screen, built from the settings as they are now.
    void openForm()
    {
        navigation.reset();
        screen = new SettingsTunerViewController;
        navigation = std::make_unique<NavigationController>(screen);
        navigation->setTransitionScheduler(clock);
        navigation->resize(390, 844);
        navigation->show();
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        analytics->clear();
        sender.clear();
    }

    // Lets pushes and pops finish.
    void settle()
    {
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }

    Form& form() const { return *screen->form(); }
    template <typename Row> Row* row(const QString& title) const
    {
        for (FormRow* candidate : form().allRows()) {
            if (candidate->title() == title) {
                if (auto* typed = dynamic_cast<Row*>(candidate))
                    return typed;
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return nullptr;
    }

    // Taps a push row and returns the list it pushed.
    template <typename T> SelectorViewController<T>* open(PushRow<T>* pushRow)
    {
        pushRow->didSelect();
        settle();
        return dynamic_cast<SelectorViewController<T>*>(navigation->topViewController());
    }

    std::vector<RecordingAnalyticsProvider::Event> events(const QString& name) const
    {
        std::vector<RecordingAnalyticsProvider::Event> found;
        for (const auto& event : analytics->events)
            if (event.name == name)
                found.push_back(event);
        return found;
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& event : analytics->events)
            names << event.name + ":"
                    + event.parameters.value("button_name", event.parameters.value("page_name")).toString();
        return names;
    }

    QTemporaryDir root;
    VirtualScheduler clock;
    RecordingPdSender sender;
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    std::unique_ptr<NavigationController> navigation;
    SettingsTunerViewController* screen = nullptr;
};
