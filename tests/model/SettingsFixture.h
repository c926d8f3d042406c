#pragma once

#include "audio/PatchSettings.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/RecordingPdSender.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A reverb filter that remembers what it was told, as "mix 60", "decay 11.5", "bypass 1".
class RecordingReverb : public RecorderReverb {
public:
    void setDryWetMix(double percent) override { calls.push_back("mix " + QString::number(percent).toStdString()); }
    void setDecayTimeAtNyquist(double seconds) override
    {
        calls.push_back("decay " + QString::number(seconds).toStdString());
    }
    void setBypassed(bool bypassed) override { calls.push_back(bypassed ? "bypass 1" : "bypass 0"); }
    std::vector<std::string> calls;
};

// A settings store over private files, with the patch, analytics and the
// recorder's reverb recorded.
class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture()
    {
        sender.install();
        Settings::setRecorderReverbProvider(nullptr);
        Paths::setRootsForTesting(dir.path() + "/Documents", dir.path() + "/Library");
        settings->setPatch(&patch);
    }
    ~SettingsFixture() override
    {
        Settings::setRecorderReverbProvider(savedReverbProvider);
        Paths::setRootsForTesting({}, {});
    }

    // A fresh store over the same files, as at the next launch.
    Settings& relaunch()
    {
        defaults->synchronize();
        settings.reset();
        defaults = std::make_unique<UserDefaults>(defaultsPath());
        settings = std::make_unique<Settings>(*defaults, keychain);
        settings->setPatch(&patch);
        return *settings;
    }

    QString defaultsPath() const { return dir.path() + "/config/defaults.json"; }

    // The float values sent to one receiver, in order.
    std::vector<float> floatsTo(const std::string& receiver) const
    {
        std::vector<float> values;
        for (const auto& message : sender.to(receiver))
            values.push_back(message.values.empty() ? NAN : message.values.front());
        return values;
    }

    QTemporaryDir dir;
    // The recorder may have installed its own; tests replace it and put it back.
    RecorderReverbProvider savedReverbProvider = Settings::recorderReverbProvider();
    RecordingPdSender sender;
    // What the store sends goes to the patch as at launch, and so to the recording sender.
    PatchSettings patch;
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(defaultsPath());
    Keychain keychain { "com.kestrelgrove.veltoro", dir.path() + "/config/keychain.json" };
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(*defaults, keychain);
};
