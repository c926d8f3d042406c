#pragma once

#include <QString>

// Hands whole audio files to the patch's file player ("array99"), and runs a file
// through the patch offline for diagnosis.
//
// play() decodes on the calling (main) thread: see FilePlayer.cpp for why.
class FilePlayer {
public:
    // Longest file that play hands to the patch; longer files are cut there.
    static constexpr int maximumPlaybackSeconds = 20 * 60;
    // Samples per write into "array99"; the engine's lock is released between writes.
    static constexpr int playbackChunkFrames = 16384;

    // Decodes a file to mono and hands it to the patch's player: its size, the
    // samples, its rate, then the start. A file that cannot be decoded is logged and
    // nothing is sent.
    static void play(const QString& path);

    // Decodes a file and runs it through the patch block by block in place, on a
    // thread of its own, logging how long it took. The caller keeps the device from
    // driving the patch meanwhile.
    static void analyze(const QString& path);
};
