/*
 * Gives every settings sub-form test the same start: Paths points into a temporary folder, the
 * theme is set up, a recording Pd sender is installed and the settings are linked to the shared
 * patch settings. openScreen() replaces any earlier screen with a new one inside a
 * NavigationController whose transitions run on a virtual clock, shows it, drives one appearance
 * and then empties both recorders, so a test sees only what happens after opening. The helpers
 * form(), row() and isShown() dereference the screen that openScreen() stored, so they need it to
 * have been called first. open() and choose() tap rows and then settle(), advancing the virtual
 * clock so pushes and pops finish.
 */
#pragma once

#include "audio/PatchSettings.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PushRow.h"
#include "platform/gui/SelectorViewController.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"
#include "ui/VeltoroThemeManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

// A settings form at the root of a navigation screen on screen, over a recording sender,
// an analytics recorder and a temporary documents folder. openScreen<Screen>() shows a new one.
class SettingsSubFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders lie under the QTemporaryDir, which is removed together with the fixture, so
        // no test touches the real documents.
        Paths::setRootsForTesting(root.filePath("Documents"), root.filePath("Library"));
        VeltoroThemeManager().setup(false, 844);
        sender.install();
        Settings::shared().setPatch(&PatchSettings::shared());
    }
    void TearDown() override
    {
        navigation.reset();
        Settings::shared().setPatch(nullptr);
    }

    template <typename Screen> Screen* openScreen()
    {
        // Any earlier navigation, and the screen inside it, is destroyed before the new screen is
        // made.
        navigation.reset();
        auto* screen = new Screen;
        shown = screen;
        navigation = std::make_unique<NavigationController>(screen);
        // Transitions are timed by the virtual clock, so they finish only when settle() advances
        // it.
        navigation->setTransitionScheduler(clock);
        navigation->resize(390, 844);
        navigation->show();
        // The appearance runs before the recorders are cleared, so the page view from opening is
        // not seen by the test.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        analytics->clear();
        sender.clear();
        return screen;
    }

    // Lets pushes and pops finish.
    void settle()
    {
        // One virtual second is taken to cover any push or pop; the queued events are then run.
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }

    Form& form() const { return *shown->form(); }
    // Returns the first row with that title that is also of the type Row, skipping title matches
    // of other types; when none matches it records a test failure and returns null, so callers
    // follow it with ASSERT_NE.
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
    // Whether a row of that title is shown.
    bool isShown(const QString& title) const
    {
        for (FormSection* section : form().sections())
            for (FormRow* candidate : section->rows())
                if (candidate->title() == title)
                    return true;
        return false;
    }

    // Taps a push row and returns the list it pushed.
    template <typename T> SelectorViewController<T>* open(PushRow<T>* pushRow)
    {
        pushRow->didSelect();
        settle();
        // Gives null when the top screen is not a selector of T, for example when the tap pushed
        // nothing.
        return dynamic_cast<SelectorViewController<T>*>(navigation->topViewController());
    }
    // Picks the option of that title in a list.
    template <typename T> void choose(SelectorViewController<T>* list, const QString& title)
    {
        for (ListCheckRow<T>* option : list->optionRows()) {
            if (option->title() == title) {
                option->didSelect();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no option " << title.toStdString();
    }

    std::vector<RecordingAnalyticsProvider::Event> events(const QString& name) const
    {
        std::vector<RecordingAnalyticsProvider::Event> found;
        for (const auto& event : analytics->events)
            if (event.name == name)
                found.push_back(event);
        return found;
    }
    // Writes each event as its name, a colon and its button_name, falling back to page_name: a
    // page view of "Tone Generator Settings" becomes "page_viewed:Tone Generator Settings".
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
    // The recorder is installed when the fixture object is built, before SetUp() runs.
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    std::unique_ptr<NavigationController> navigation;
    // Stays null until openScreen() sets it.
    FormViewController* shown = nullptr;
};
