#pragma once

#include "app/OnboardingNavigator.h"
#include "app/OnboardingPage.h"
#include "audio/PatchSettings.h"
#include "model/Settings.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PageControl.h"
#include "platform/gui/ThemeManager.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

// Onboarding in a navigation screen on screen at a phone's size, in the light theme, on a
// virtual clock; the patch messages and the analytics are recorded, the transposition is
// the default one chosen by key.
class OnboardingTest : public ::testing::Test {
protected:
    struct RecordingDelegate : OnboardingViewControllerDelegate {
        int calls = 0;
        void onboardingDidComplete() override { ++calls; }
    };

    void SetUp() override
    {
        ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
        sender.install();
        Settings& settings = Settings::shared();
        settings.setPatch(&PatchSettings::shared());
        settings.transposition.setValue(Instrument());
        settings.tuningNotation.setValue(Notation::English);
        analytics = RecordingAnalyticsProvider::install();
        navigation = new NavigationController;
        navigation->setTransitionScheduler(clock);
        navigation->resize(390, 844);
        navigation->show();
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
    }
    void TearDown() override
    {
        delete navigation.data();
        // The choices onboarding makes (instrument and level) stay with this test.
        Settings& settings = Settings::shared();
        settings.transposition.setValue(Instrument());
        settings.tuningWidth.setValue(SettingsTable::tuningWidth.fallback);
        settings.assignTuningDampening(SettingsTable::tuningDampening.fallback);
        settings.tuningNotation.setValue(Notation::English);
        settings.setPatch(nullptr);
    }

    // Starts onboarding as the scene delegate does; the caller's reference may go.
    std::shared_ptr<OnboardingNavigator> start(bool withDelegate = true)
    {
        auto navigator = OnboardingNavigator::create(navigation);
        navigator->setScheduler(clock);
        navigator->navigate(OnboardingNavigator::Destination::welcome, false);
        if (withDelegate)
            navigator->setDelegate(&delegate);
        return navigator;
    }

    // Lets every slide and entrance finish.
    void settle()
    {
        clock.advance(std::chrono::seconds(3));
        QCoreApplication::processEvents();
    }

    template <typename Page> Page* top() const { return qobject_cast<Page*>(navigation->topViewController()); }

    int currentPage() const { return navigator()->pageControl()->currentPage(); }
    OnboardingNavigator* navigator() const
    {
        auto* page = qobject_cast<OnboardingPage*>(navigation->topViewController());
        return page ? page->navigator.get() : nullptr;
    }

    // "name:page" for page views, "button@page" for button events.
    QStringList logged() const
    {
        QStringList entries;
        for (const auto& event : analytics->events) {
            const QString page = event.parameters.value("page_name").toString();
            if (event.name == "page_viewed")
                entries << "view:" + page;
            else
                entries << event.parameters.value("button_name").toString() + "@" + page;
        }
        return entries;
    }

    static QString outputPath(const QString& name)
    {
        const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/app";
        QDir().mkpath(folder);
        return folder + '/' + name + ".png";
    }

    RecordingPdSender sender;
    std::shared_ptr<RecordingAnalyticsProvider> analytics;
    VirtualScheduler clock;
    QPointer<NavigationController> navigation;
    RecordingDelegate delegate;
};
