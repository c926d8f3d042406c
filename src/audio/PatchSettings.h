#pragma once

#include "model/SettingsPatchSink.h"

#include <QString>
#include <optional>
#include <vector>

// Sends the settings store's values to the patch: which receiver hears each setting, the
// range the patch takes it in, and the waveform as its symbol. Settings calls it through
// SettingsPatchSink; start-up installs the shared one.
//
// Main thread only.
class PatchSettings : public SettingsPatchSink {
public:
    struct Range {
        float minimum;
        float maximum;
    };
    // One setting the patch hears: its key, its receiver and the range the patch takes.
    struct Route {
        const QString& key;
        const char* receiver;
        std::optional<Range> range;
    };

    static PatchSettings& shared();

    // Every setting the patch hears.
    static const std::vector<Route>& routes();
    static const Route* route(const QString& key);

    // To the current PdSender; a key without a route is dropped with a warning.
    void send(const QString& key, float value) override;
};
