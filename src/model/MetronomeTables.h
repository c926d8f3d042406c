#pragma once

#include <QList>
#include <QStringList>

// The click sounds by index; a click-sound setting is an index into this list and the patch
// plays the sound of that index. The order is a stored contract.
const QStringList& clickSoundNames();

// The tempos of the metronome's tempo chips, slowest first.
const QList<int>& standardTempos();
