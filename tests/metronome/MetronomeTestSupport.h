/*
 * Fixture base for the metronome tests: SetUp loads the light theme, installs the recording Pd
 * sender, sets subdivision to 4, stops the metronome, and only then clears the sender, so the
 * stop's own send is not counted. It then installs a fresh recording analytics provider, which
 * loggedButtons reads. Screenshots are written under the test output folder through outputPath.
 */
#pragma once

#include "audio/MetronomeManager.h"
#include "model/Settings.h"
#include "platform/gui/ThemeManager.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"

#include <QDir>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

// Metronome tests start in the light theme, with the metronome stopped, nothing sent
// and nothing logged.
class MetronomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
        sender.install();
        Settings::shared().subdivision = 4;
        MetronomeManager::shared().setState(MetronomeState::off);
        sender.clear();
        analytics = RecordingAnalyticsProvider::install();
    }

    // An unknown key path gives an invalid QColor rather than failing.
    static QColor themeColor(const char* keyPath) { return ThemeManager::shared().color(keyPath).value_or(QColor()); }

    // The button names logged so far, in order.
    QStringList loggedButtons() const
    {
        QStringList names;
        for (const RecordingAnalyticsProvider::Event& event : analytics->events)
            names << event.parameters.value("button_name").toString();
        return names;
    }

    // Creates the metronome folder on every call, so callers can save to the returned .png path
    // straight away.
    static QString outputPath(const QString& name)
    {
        const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/metronome";
        QDir().mkpath(folder);
        return folder + '/' + name + ".png";
    }

    RecordingPdSender sender;
    std::shared_ptr<RecordingAnalyticsProvider> analytics;
};
