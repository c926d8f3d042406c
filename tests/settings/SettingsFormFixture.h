/*
 * Builds the surroundings a settings form test needs. SetUp points Paths at a temporary folder,
 * sets up the theme, records every opened URL in opened and clears the stored addresses. TearDown
 * first drops the navigation, then resets each global hook and the path roots. openForm makes a
 * new SettingsViewController on the settable clock with a fixed seed, places it in a 390×844
 * navigation controller and gives both one virtual scheduler. settle() then moves their
 * transitions on together. Tests read opened and the recorded analytics events to see what the
 * form did.
 */
#pragma once

#include "model/Paths.h"
#include "model/Settings.h"
#include "platform/AnalyticsClient.h"
#include "platform/ExternalLinks.h"
#include "platform/UserDefaults.h"
#include "platform/VirtualScheduler.h"
#include "platform/WallClock.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/UrlOpener.h"
#include "settings/SettingsViewController.h"
#include "support/RecordingAnalyticsProvider.h"
#include "ui/VeltoroThemeManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

// The settings main form at the root of a navigation screen, on a settable clock, with an
// analytics recorder, a recording URL opener and private folders. setLinks(true) sets every
// address the form knows of (none is set by default); call it before openForm().
class SettingsFormTest : public ::testing::Test {
protected:
    // setLinks walks these keys, either storing an address for each or removing it.
    static inline const QStringList linkKeys { ExternalLinks::writeReviewKey, ExternalLinks::ratingLookupKey,
        ExternalLinks::developerPageKey, ExternalLinks::userGuideKey, ExternalLinks::supportMailboxKey,
        ExternalLinks::supporterMailboxKey, ExternalLinks::shareLinkKey, ExternalLinks::instagramKey,
        ExternalLinks::facebookKey, ExternalLinks::twitterKey };

    void SetUp() override
    {
        Paths::setRootsForTesting(root.filePath("Documents"), root.filePath("Library"));
        QDir().mkpath(Paths::applicationSupport());
        VeltoroThemeManager().setup(false, 844);
        // Returning true lets the form see each open succeed while the URL is only recorded.
        UrlOpener::setHandlerForTesting([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        setLinks(false);
    }
    void TearDown() override
    {
        navigation.reset();
        UrlOpener::setHandlerForTesting({});
        // These global hooks are put back to empty, so tests elsewhere start without them.
        DecimalRow::setDefaultInitializer(nullptr);
        SettingsViewController::setShareSheetPresenter({});
        setLinks(false);
        Paths::setRootsForTesting({}, {});
    }

    void setLinks(bool all)
    {
        UserDefaults& defaults = UserDefaults::standard();
        for (const QString& key : linkKeys) {
            if (!all) {
                defaults.remove(key);
                continue;
            }
            QString value = "https://example.org/" + key.mid(6);
            if (key == ExternalLinks::supportMailboxKey || key == ExternalLinks::supporterMailboxKey)
                value = key.mid(6) + "@example.org";
            if (key == ExternalLinks::ratingLookupKey)
                value = ratingLookup;
            if (key == ExternalLinks::userGuideKey)
                value = root.filePath("guide.html");
            defaults.setString(key, value);
        }
    }

    void openForm()
    {
        navigation.reset();
        screen = new SettingsViewController(clock);
        // A fixed seed of 7 makes any random choice of the form repeat from run to run.
        screen->setRandomSeed(7);
        navigation = std::make_unique<NavigationController>(screen);
        // Navigation and screen share one scheduler, so settle() advances both at once.
        navigation->setTransitionScheduler(transitions);
        screen->setTransitionScheduler(transitions);
        navigation->resize(390, 844);
        navigation->show();
        appear();
    }
    void appear()
    {
        // Begin and end back to back, without animation, deliver the appearance calls as if the
        // screen had just been shown.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
    }
    void disappear()
    {
        navigation->beginAppearanceTransition(false, false);
        navigation->endAppearanceTransition();
    }
    void settle()
    {
        // Moves virtual time on by one second, then runs the events that moving it posted.
        transitions.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }

    void writeSupporters(const QByteArray& json)
    {
        QFile file(QDir(Paths::applicationSupport()).filePath("supporters.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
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
    // A loopback address, so a rating fetch the form starts stays on this machine. A test can
    // change it before calling setLinks(true).
    QString ratingLookup = QStringLiteral("http://127.0.0.1:9/lookup?id=1");
    // A fixed start time keeps any clock-based text the same on every run.
    SettableWallClock clock { QDateTime(QDate(2026, 3, 1), QTime(9, 0)) };
    VirtualScheduler transitions;
    QList<QUrl> opened;
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    std::unique_ptr<NavigationController> navigation;
    SettingsViewController* screen = nullptr;
};
