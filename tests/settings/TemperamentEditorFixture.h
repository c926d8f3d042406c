/*
 * Builds a test harness for the temperament editor. SetUp points Paths at a temporary root, sets
 * the theme and English notation, and sends every error report and every shown banner text into
 * lists. open() creates a fresh NavigationController over a plain screen, pushes the editor with a
 * ReloadCounter as its delegate, and steps the virtual clock so the push completes. The small
 * helpers read the offset rows and fields, type into fields, and filter the recorded analytics
 * events. TearDown destroys the navigation and the editor first and then takes down the listeners
 * and resets Paths and the locale.
 */
#pragma once

#include "model/Paths.h"
#include "model/Settings.h"
#include "platform/ErrorReporter.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/TextRow.h"
#include "settings/SettingsTunerAddTemperament.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/ShownText.h"
#include "ui/VeltoroThemeManager.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

// Counts the editor's calls after a save.
class ReloadCounter : public QObject, public SettingsTunerAddTemperamentDelegate {
public:
    // Each call adds one, so a test can compare the count with the number of saves it made.
    void reloadTemperaments() override { ++reloads; }
    int reloads = 0;
};

// The temperament editor pushed onto a navigation screen, over a temporary documents
// folder, an analytics recorder, a crash-report listener and a banner recorder.
class TemperamentEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Paths::setRootsForTesting(root.filePath("Documents"), root.filePath("Library"));
        VeltoroThemeManager().setup(false, 844);
        Settings::shared().tuningNotation.setValue(Notation::English);
        ErrorReporter::setListener([this](const QString&, const QString& description) { reports << description; });
        // The connection is kept so TearDown can disconnect it; the lambda captures this and must
        // not outlive the fixture.
        bannerShown = QObject::connect(&BannerPresenter::shared(), &BannerPresenter::entryShown, [this] {
            const auto* view = BannerPresenter::shared().currentWindow()->findChild<NotificationMessageView*>();
            // A banner without a NotificationMessageView adds nothing to the list.
            if (view)
                banners << shownText(view->titleLabel()) + " | " + shownText(view->descriptionLabel());
        });
    }
    void TearDown() override
    {
        // The navigation and the editor it holds are destroyed first, while the report and banner
        // listeners are still attached.
        navigation.reset();
        QObject::disconnect(bannerShown);
        BannerPresenter::shared().dismissCurrent();
        ErrorReporter::setListener(nullptr);
        Paths::setRootsForTesting({}, {});
        // The default locale goes back to C, so a locale a test sets does not carry over to the
        // next test.
        QLocale::setDefault(QLocale::c());
    }

    // The editor, pushed over a plain screen; fileName opens an existing file.
    void open(const std::optional<QString>& fileName = {})
    {
        // Any earlier navigation is destroyed first, so open() can be called more than once in a
        // test.
        navigation.reset();
        auto* below = new ViewController;
        navigation = std::make_unique<NavigationController>(below);
        // Transitions run on the virtual clock, so they only move forward when settle() advances
        // it.
        navigation->setTransitionScheduler(clock);
        navigation->resize(390, 844);
        navigation->show();
        navigation->activateWindow();
        // The window must be active, because the typing helpers rely on keyboard focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigation.get()));
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        editor = new SettingsTunerAddTemperament;
        editor->fileName = fileName;
        editor->delegate.set(&delegate);
        navigation->pushViewController(editor, true);
        settle();
    }

    void settle()
    {
        // One virtual second fires any pending transition steps, and processEvents then runs the
        // events they queued.
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }

    bool editorShown() const { return navigation->topViewController() == editor; }
    // QList::value gives nullptr for a pitch class outside the list, so a bad index returns a null
    // row instead of going out of bounds.
    DecimalRow* offset(int pitchClass) const { return editor->offsetRows().value(pitchClass); }
    QLineEdit* field(DecimalRow* row) const { return row->cell()->textField(); }
    QLineEdit* nameField() const { return editor->nameRow()->cell()->textField(); }

    // Focuses the field (which empties an offset field) and types the text in one edit.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        // Empty text is typed as a Delete key on the selection instead of an empty commit string.
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Delete);
            return;
        }
        // The commit string arrives as a single input-method edit, not as one key press per
        // character.
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(field, &event);
    }
    // Moves the focus away from the fields, as leaving a field does.
    static void leaveFields()
    {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    }

    QList<double> offsetValues() const
    {
        QList<double> values;
        for (DecimalRow* row : editor->offsetRows())
            values << row->value().value_or(-999);
        return values;
    }
    std::vector<RecordingAnalyticsProvider::Event> events(const QString& name) const
    {
        std::vector<RecordingAnalyticsProvider::Event> found;
        for (const auto& event : analytics->events)
            if (event.name == name)
                found.push_back(event);
        return found;
    }
    static QString folder() { return Paths::customTemperaments(); }

    QTemporaryDir root;
    VirtualScheduler clock;
    // The recorder is installed when the fixture is constructed, before SetUp runs.
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    ReloadCounter delegate;
    QStringList reports;
    QStringList banners; // "title | description"
    QMetaObject::Connection bannerShown;
    std::unique_ptr<NavigationController> navigation;
    // The QPointer turns null once the editor is deleted, which lets a test check that it was
    // freed.
    QPointer<SettingsTunerAddTemperament> editor; // gone once popped and the events ran
};
