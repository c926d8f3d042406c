#pragma once

#include "platform/DesktopAudioDevice.h"

#include <QString>

// The desktop device's backends on a machine whose only audio system is JACK: the JACK
// backend itself (libjack, on the server JackAudioDevice::serverName() names), no sound
// server expected, and an ALSA whose every start fails with `alsaFailure` and which offers
// nothing (the card held by JACK, or none at all).
DesktopAudioDevice::Backends jackOnlyDesktop(const QString& alsaFailure = QStringLiteral("no audio output device"));
