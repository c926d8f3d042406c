/*
 * Runs each voice-shortcut form test against a fixture-owned shortcut center, backed by a JSON
 * file in a temporary folder, which SetUp installs as the shared center along with a theme and
 * English notation. openForm destroys any previous navigation, builds a new form inside a shown
 * navigation screen, ties both to the virtual clock, runs the appearance transition by hand and
 * waits for the first rows. The helpers then find rows by title, the add-shortcut button in a row,
 * and dialogs presented under the navigation, while settle advances the clock by a second and
 * flushes events and deferred deletions. TearDown destroys the navigation before clearing the
 * shared center.
 */
#pragma once

#include "model/Settings.h"
#include "platform/VirtualScheduler.h"
#include "platform/VoiceShortcutCenter.h"
#include "platform/gui/AddVoiceShortcutButton.h"
#include "platform/gui/AddVoiceShortcutViewController.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/EditVoiceShortcutViewController.h"
#include "platform/gui/NavigationController.h"
#include "settings/ShortcutSettingsViewController.h"
#include "support/RecordingAnalyticsProvider.h"
#include "ui/VeltoroThemeManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

// The voice-shortcut form at the root of a navigation screen on screen, over a
// voice-shortcut list of its own in a temporary folder, with an analytics recorder.
// Dialogs and their dismissals run on a virtual clock.
class ShortcutSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        VoiceShortcutCenter::setSharedCenter(&center);
        VeltoroThemeManager().setup(false, 844);
        Settings::shared().tuningNotation.setValue(Notation::English);
    }
    void TearDown() override
    {
        // The navigation is destroyed while the fixture's center is still the shared one.
        navigation.reset();
        VoiceShortcutCenter::setSharedCenter(nullptr);
        Settings::shared().tuningNotation.setValue(Notation::English);
    }

    VoiceShortcut stored(const QString& phrase, const UserActivity& intent)
    {
        // A result that is not a shortcut fails the expectation and returns an empty
        // VoiceShortcut, so the test carries on.
        const VoiceShortcutCenter::Change change = center.add(phrase, intent);
        EXPECT_TRUE(std::holds_alternative<VoiceShortcut>(change));
        return std::holds_alternative<VoiceShortcut>(change) ? std::get<VoiceShortcut>(change) : VoiceShortcut {};
    }

    // The form on screen, once the first answer of the list has arrived.
    void openForm(bool waitForRows = true)
    {
        // Destroys any earlier navigation first, so that a second call gives a fresh form.
        navigation.reset();
        screen = new ShortcutSettingsViewController;
        navigation = std::make_unique<NavigationController>(screen);
        navigation->setTransitionScheduler(clock);
        screen->setTransitionScheduler(clock);
        navigation->resize(390, 844);
        navigation->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(navigation.get()));
        // Runs the appearance transition by hand, so the screen's appearance handling takes place.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        if (waitForRows) {
            ASSERT_TRUE(
                QTest::qWaitFor([this] { return screen->form() && !screen->form()->allRows().isEmpty(); }, 60000));
        }
    }
    // Lets presentations and dismissals finish.
    void settle()
    {
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        // processEvents alone does not run deleteLater deletions; sending DeferredDelete does, so
        // dismissed dialogs are gone afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Waits until the form has been replaced by a new one.
    bool formReplaced(const Form* before)
    {
        // Compares only the pointer, so the wait ends as soon as any new form object is installed.
        return QTest::qWaitFor([&] { return screen->form() != before; }, 60000);
    }

    QStringList titles() const
    {
        QStringList list;
        for (FormRow* row : screen->form()->allRows())
            list << row->title();
        return list;
    }
    ButtonRow* row(const QString& title) const
    {
        for (FormRow* candidate : screen->form()->allRows()) {
            if (candidate->title() == title)
                return dynamic_cast<ButtonRow*>(candidate);
        }
        return nullptr;
    }
    AddVoiceShortcutButton* button(const QString& title) const
    {
        ButtonRow* found = row(title);
        // Null when no row has that title or when the row's control is not an add-shortcut button.
        return found ? qobject_cast<AddVoiceShortcutButton*>(found->cell()->control()) : nullptr;
    }
    QStringList buttonTexts() const
    {
        QStringList texts;
        // Looks each row up again by title, so with duplicate titles the first such row's button
        // is read for every one of them.
        for (FormRow* candidate : screen->form()->allRows())
            texts << button(candidate->title())->text();
        return texts;
    }
    // Returns the first dialog of that type found among the navigation's descendants, or null.
    template <typename Dialog> Dialog* presented() const { return navigation->findChild<Dialog*>(); }
    // Clicks the row's button and returns the dialog it presented.
    template <typename Dialog> Dialog* open(const QString& title)
    {
        AddVoiceShortcutButton* found = button(title);
        EXPECT_NE(found, nullptr) << title.toStdString();
        if (!found)
            return nullptr;
        found->click();
        settle();
        return presented<Dialog>();
    }
    QStringList events(const QString& name) const
    {
        QStringList values;
        for (const auto& event : analytics->events) {
            if (event.name == name)
                values << event.parameters.value(name == "page_viewed" ? "page_name" : "value").toString();
        }
        return values;
    }

    // Declared before listPath and center, because those members are initialised from it in
    // declaration order.
    QTemporaryDir folder;
    QString listPath = folder.filePath("voice-shortcuts.json");
    VoiceShortcutCenter center { listPath };
    VirtualScheduler clock;
    std::unique_ptr<NavigationController> navigation;
    ShortcutSettingsViewController* screen = nullptr;
    // Installed when the fixture is constructed, so it records events from the very start of each
    // test.
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
};
