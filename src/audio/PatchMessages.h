#pragma once

#include <array>
#include <string>

// Every name by which the application and the patch (resources/MAIN_TUNER.pd and the
// abstractions it loads) talk to each other. Code sends and listens only through these;
// tests/audio/PatchMessagesTest reads the patch files and checks that each receiver
// here has a receive there, each source a send, and the array a definition.
//
// Payloads are floats unless said otherwise.
namespace patch {

// Tuner (MAIN_TUNER.pd, sub-patch "tuner"; tones.pd for the first three as well).
namespace tuner {
    // Reference pitch of A4 in Hz.
    inline constexpr const char* referenceA = "referenceAFromApp";
    // Key of the temperament: 0 = C ... 11 = B.
    inline constexpr const char* temperamentKey = "temperamentKeyFromApp";
    // List of twelve cents offsets from equal temperament, C ... B.
    inline constexpr const char* temperamentOffsets = "temperamentOffsetsFromApp";
    // Transposition of the chosen instrument, in semitones.
    inline constexpr const char* transposition = "transpositionFromApp";
    // Dampening of the readings in ms (the response speed).
    inline constexpr const char* tuningDampening = "tuningDampeningFromApp";
    // Microphone sensitivity: the gate opens above minus this many dBFS (and, once a note has
    // opened it, closes 12 dB lower).
    inline constexpr const char* micSensitivity = "micSensitivityFromApp";
    // Bang: forget the smoothing history of the readings.
    inline constexpr const char* resetHistory = "resetHistoryFromApp";
    // Source, list of five: cents, input level, MIDI note (statistics), MIDI note (display), Hz.
    inline constexpr const char* tuningData = "tuningDataFromPd";
} // namespace tuner

// Tone generator (tones.pd).
namespace tones {
    // List [MIDI note + transposition, 1 sound or 0 stop].
    inline constexpr const char* playList = "PlayList";
    // Bang: stop every tone-generator note.
    inline constexpr const char* clearAllNotes = "toneGeneratorClearAllNotesFromApp";
    // Symbol: "triangle", "sine", "square" or "saw".
    inline constexpr const char* waveformType = "WaveformType";
    // Tone volume, 0 to 1.
    inline constexpr const char* toneVolume = "toneVolumeFromApp";
} // namespace tones

// Metronome (metronome.pd).
namespace metronome {
    // Tempo in beats per minute; also heard back as a source, since the dispatcher hands
    // our own sends to the listeners of this name.
    inline constexpr const char* tempo = "tempoFromApp";
    // 1 start, 0 stop.
    inline constexpr const char* start = "startMetroFromApp";
    // Bang: one tap of tap tempo.
    inline constexpr const char* tempoTap = "tempoTapFromApp";
    // Beats per bar.
    inline constexpr const char* beatsPerMeasure = "beatsPerMeasureFromApp";
    // Subdivisions per beat.
    inline constexpr const char* subdivision = "subdivisionFromApp";
    // 1 accent the first beat of the bar, 0 not.
    inline constexpr const char* accentBeatOne = "accentBeatOneFromApp";
    // Index of the accent click sound.
    inline constexpr const char* accentSound = "accentSoundFromApp";
    // Index of the normal click sound.
    inline constexpr const char* nonAccentSound = "nonAccentSoundFromApp";
    // Index of the first-beat click sound.
    inline constexpr const char* beat1AccentSound = "beat1AccentSoundFromApp";
    // Metronome volume, 0 to 1.
    inline constexpr const char* metronomeVolume = "metronomeVolumeFromApp";
    // State of one subdivision slot (0 off, 1 normal, 2 accent): "1-subdivisionState" ... "8-subdivisionState".
    inline constexpr int subdivisionSlots = 8;
    inline std::string subdivisionState(int slot) { return std::to_string(slot) + "-subdivisionState"; }
    // Source: the number of the beat now sounding in the bar, 1 for the first.
    inline constexpr const char* downbeat = "downbeatFromPd";
    // Source: 1 the metronome runs, any other value it is stopped.
    inline constexpr const char* metronomeState = "metronomeStateFromPd";
    // Source: the tempo decided in the patch (tap tempo, a tempo-session peer).
    inline constexpr const char* tempoFromPatch = "tempoFromPd";
    // Source: the number of the subdivision now sounding, from 1.
    inline constexpr const char* subdivisionFromPatch = "subdivisionFromPd";
} // namespace metronome

// Playback array (MAIN_TUNER.pd, sub-patch "playback-array").
namespace playbackArray {
    // Number of samples about to be written into the array (for a long file sent again as
    // the writing goes on, growing to the whole file's).
    inline constexpr const char* size = "playbackSizeFromApp";
    // Array: the file's mono samples, written from offset 0.
    inline constexpr const char* array = "array99";
} // namespace playbackArray

// File player (fileplayer.pd).
namespace filePlayer {
    // Sample rate of the samples in the array, in Hz.
    inline constexpr const char* sampleRate = "playAudioFileSampleRateFromApp";
    // Bang: play the array from its start, or from where "playheadAudioFileFromApp" put the
    // play-head since the last stop or end (so a file handed over at play keeps the hold
    // position chosen before it).
    inline constexpr const char* play = "playAudioFromApp";
    // Playback speed in percent.
    inline constexpr const char* speed = "playAudioFileSpeedFromApp";
    // Bang: pause playback.
    inline constexpr const char* pause = "pauseAudioFileFromApp";
    // Bang: resume playback where it paused.
    inline constexpr const char* unpause = "unpauseAudioFileFromApp";
    // Bang: stop playback.
    inline constexpr const char* stop = "stopAudioFileFromApp";
    // Move playback to this position, in percent 0 to 100.
    inline constexpr const char* playhead = "playheadAudioFileFromApp";
    // 1 feed playback into the tuner instead of the microphone while a file plays (at 0x
    // too), 0 back to the microphone; a paused or stopped file, which sounds nothing,
    // leaves the microphone either way.
    inline constexpr const char* throughTuner = "playAudioFileThroughTunerFromApp";
    // Source: playback position in percent, 0 to 100.
    inline constexpr const char* playbackPercent = "playbackPercentFromPd";
} // namespace filePlayer

// Every name the application sends messages to (the subdivision slots apart, see
// metronome::subdivisionState).
inline constexpr std::array receivers {
    tuner::referenceA,
    tuner::temperamentKey,
    tuner::temperamentOffsets,
    tuner::transposition,
    tuner::tuningDampening,
    tuner::micSensitivity,
    tuner::resetHistory,
    tones::playList,
    tones::clearAllNotes,
    tones::waveformType,
    tones::toneVolume,
    metronome::tempo,
    metronome::start,
    metronome::tempoTap,
    metronome::beatsPerMeasure,
    metronome::subdivision,
    metronome::accentBeatOne,
    metronome::accentSound,
    metronome::nonAccentSound,
    metronome::beat1AccentSound,
    metronome::metronomeVolume,
    playbackArray::size,
    filePlayer::sampleRate,
    filePlayer::play,
    filePlayer::speed,
    filePlayer::pause,
    filePlayer::unpause,
    filePlayer::stop,
    filePlayer::playhead,
    filePlayer::throughTuner,
};

// Every name the patch sends and the application listens to.
inline constexpr std::array sources {
    tuner::tuningData,
    metronome::downbeat,
    metronome::metronomeState,
    metronome::tempoFromPatch,
    metronome::subdivisionFromPatch,
    filePlayer::playbackPercent,
};

// Every array the application writes into.
inline constexpr std::array arrays { playbackArray::array };

} // namespace patch
