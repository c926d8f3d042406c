/*
 * Maps settings-store keys to the patch receivers that hear them and sends values there. routes()
 * builds one static table on first use, route() finds a key's entry by linear search, and send()
 * looks the key up, turns the instrument position into its waveform symbol, clamps ranged values
 * and hands the float to whichever PdSender is current.
 */
#include "audio/PatchSettings.h"

#include "audio/PatchMessages.h"
#include "audio/PdSender.h"
#include "model/SettingsKey.h"
#include "model/ToneGeneratorSounds.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcPatchSettings, "veltoro.audio.settings")

PatchSettings& PatchSettings::shared()
{
    static PatchSettings settings;
    return settings;
}

const std::vector<PatchSettings::Route>& PatchSettings::routes()
{
    using K = SettingsKey;
    // Built on the first call and kept for the process, so the pointers route() returns stay
    // valid. Route holds each key by reference, bound to the SettingsKey values named here. Only
    // dampening (100 to 1000) and mic sensitivity (30 to 90) carry a range.
    static const std::vector<Route> routes {
        { K::instrument, patch::tones::waveformType, std::nullopt },
        { K::tuningDampening, patch::tuner::tuningDampening, Range { 100, 1000 } },
        { K::beatsPerMeasure, patch::metronome::beatsPerMeasure, std::nullopt },
        { K::subdivision, patch::metronome::subdivision, std::nullopt },
        { K::accentSound, patch::metronome::accentSound, std::nullopt },
        { K::nonAccentSound, patch::metronome::nonAccentSound, std::nullopt },
        { K::beat1AccentSound, patch::metronome::beat1AccentSound, std::nullopt },
        { K::bAccentBeatOne, patch::metronome::accentBeatOne, std::nullopt },
        { K::metronomeVolume, patch::metronome::metronomeVolume, std::nullopt },
        { K::generatorVolume, patch::tones::toneVolume, std::nullopt },
        { K::micSensitivity, patch::tuner::micSensitivity, Range { 30, 90 } },
        { K::referenceA, patch::tuner::referenceA, std::nullopt },
        { K::transposition, patch::tuner::transposition, std::nullopt },
    };
    return routes;
}

const PatchSettings::Route* PatchSettings::route(const QString& key)
{
    const std::vector<Route>& all = routes();
    // Linear scan over the thirteen routes; the first match wins.
    const auto found = std::find_if(all.begin(), all.end(), [&](const Route& r) { return r.key == key; });
    return found == all.end() ? nullptr : &*found;
}

void PatchSettings::send(const QString& key, float value)
{
    const Route* to = route(key);
    if (!to) {
        qCWarning(lcPatchSettings) << "no receiver for the setting" << key;
        return;
    }
    // The value is truncated by int(), so 2.7 asks for position 2; a position fromPosition rejects
    // sends nothing and logs nothing.
    if (key == SettingsKey::instrument) {
        // The store keeps only valid positions; the patch takes the waveform's name.
        if (const std::optional<ToneGeneratorSounds> sound = ToneGeneratorSounds::fromPosition(int(value)))
            PdSender::current().sendSymbol(sound->waveformSymbol().toStdString(), to->receiver);
        return;
    }
    // Example: a sensitivity of 120 reaches the patch as 90, and a dampening of 50 as 100.
    if (to->range)
        value = std::clamp(value, to->range->minimum, to->range->maximum);
    // Goes to the sender installed through PdSender::setCurrent, or to the engine itself when none
    // is installed.
    PdSender::current().sendFloat(value, to->receiver);
}
