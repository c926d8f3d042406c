#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The sound cards' PCMs as libasound itself lists them, and the definitions Veltoro opens
// them by. A card's PCM is opened through a configuration of our own (a `plug` over its `hw`
// device), never through the machine's ALSA configuration, whose loading runs its hooks (the
// pulse plugin's asks the sound server whether it runs) and whose plugins may open clients of
// a sound server or of JACK in our process.
struct AlsaPcm {
    // As offered to the musician: "CARD: DEVICE (hw:C,D)" as the desktop names a card's
    // device, or "default".
    QString name;
    // The definition of the PCM, as ALSA configuration text: `pcm.NAME { ... }` with the
    // PCM's name as given below (empty: `pcmName` is looked up in the machine's configuration).
    QByteArray definition;
    QByteArray pcmName;
    bool playback = false;
    bool capture = false;
    int card = -1; // the card and device of a card's PCM; -1 otherwise
    int device = -1;
    bool operator==(const AlsaPcm&) const = default;
};

namespace AlsaPcms {

// Every card's PCMs with a playback or a capture side, by card and device. Reads the cards'
// control devices only: no configuration, no plugin.
QList<AlsaPcm> cards();

// ALSA's "default" PCM of the machine's configuration, when it can be offered: it is defined
// (a machine without a card has none) and leads to no JACK server (ALSA's `jack` plugin would
// open a JACK client of its own in our process). Loads the machine's configuration: called
// only where no sound server is expected, so that the pulse plugin's hook finds none.
bool defaultUsable(QString* why = nullptr);
AlsaPcm systemDefault();

// Opens a PCM of the list for one direction, non-blocking, into `handle` (a snd_pcm_t*):
// snd_pcm_open's result.
int open(const AlsaPcm& pcm, bool capture, void** handle);

// The folder whose entries come and go with the cards (/dev/snd, or /dev before the first
// card): a change there is a card plugged in or out.
QString hotplugFolder();

} // namespace AlsaPcms
