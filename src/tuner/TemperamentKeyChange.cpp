/*
 * Decides whether the current temperament has a key to set, and sets that key from a pitch class
 * in the shared settings.
 */
#include "tuner/TemperamentKeyChange.h"

#include "model/MusicalKey.h"
#include "model/Scale.h"
#include "model/Settings.h"
#include "model/Temperaments.h"
#include "ui/Banners.h"

bool TemperamentKeyChange::isKeyless()
{
    const Settings& settings = Settings::shared();
    const Temperament& temperament = settings.temperament.value();
    return temperament == Temperaments(Temperaments::EQUAL).temperament()
        || temperament == Temperaments(Temperaments::PERFECT).temperament() || settings.bUseEqualTemperament.value();
}

void TemperamentKeyChange::apply(int pitchClass)
{
    // A position with no matching key falls back to C, so a key is always stored and the banner
    // always has a name.
    const MusicalKey key = MusicalKey::fromPosition(Scale::pitchClass(pitchClass)).value_or(MusicalKey::C);
    Settings::shared().temperamentKey.setValue(key);
    showNotification(QStringLiteral("Temperament Key Changed"), key.note().name);
}
