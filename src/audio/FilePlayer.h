#pragma once

#include <QString>

// Hands whole audio files to the patch's file player ("array99"), and runs a file
// through the patch offline for diagnosis.
//
// play() decodes on the calling (main) thread: see FilePlayer.cpp for why.
class FilePlayer {
public:
    // Longest stretch of a file that play hands to the patch: decoding stops there
    // and the user is told that only the beginning plays.
    static constexpr int maximumPlaybackSeconds = 20 * 60;
    // Samples per write into "array99"; the engine's lock is released between writes.
    static constexpr int playbackChunkFrames = 16384;

    // Decodes a file to mono at the engine's rate (0: the file's own) and hands it to
    // the patch's player: its size, the samples, the rate, then the start. At most
    // maximumPlaybackSeconds are decoded; a longer file raises one alert after the
    // start. A file that cannot be decoded is logged, nothing is sent and false is
    // returned with the reason in `error`.
    static bool play(const QString& path, int engineRate, QString* error = nullptr);

    // Decodes a file and runs it through the patch block by block in place, on a
    // thread of its own, logging how long it took. The caller keeps the device from
    // driving the patch meanwhile.
    static void analyze(const QString& path, int engineRate);
};
