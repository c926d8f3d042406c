// The audio device on the sound server's own client library, on a private PulseAudio daemon
// and on PipeWire's PulseAudio front end (when installed): the whole process's processor
// time while the device runs a silent renderer with the microphone on (about 10 s, in per
// cent of one core, with the voluntary context switches a second), and how far behind the
// microphone reaches the receiver after the server stalled three times (a tone switched at
// the microphone, counted in the device's own frames from the switch). Prints; no verdict.
// The switch's count includes the new feed's own start (a new pacat connecting), so the
// device's own account of its lag is printed beside it.
// Aim: about a JACK client's cost at rest (a few per cent), and the microphone within
// microphoneBacklogFrames() plus one request of the newest frame.
#include "platform/PulseAudioDevice.h"
#include "support/PipeWireServer.h"
#include "support/PulseServer.h"
#include "support/RenderedAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int rate = SoundServer::sampleRate;
constexpr double oldTone = 392.0;
constexpr double newTone = 440.0;

void rest(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Condition> bool waitFor(Condition condition, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > milliseconds)
            return false;
        rest(20);
    }
    return true;
}

double processSeconds(long* voluntarySwitches)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    *voluntarySwitches = usage.ru_nvcsw;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every microphone frame the device hands over, kept in a buffer made beforehand.
struct Microphone {
    std::vector<float> frames = std::vector<float>(size_t(300) * rate);
    std::atomic<size_t> heard { 0 };

    std::vector<float> between(size_t from, size_t to) const
    {
        to = std::min({ to, heard.load(), frames.size() });
        return from < to ? std::vector<float>(frames.begin() + long(from), frames.begin() + long(to))
                         : std::vector<float>();
    }
    // Whether `tone` dominates [from, from + length).
    bool hears(double tone, double other, size_t from, size_t length) const
    {
        const std::vector<float> sound = between(from, from + length);
        if (sound.size() < length)
            return false;
        const double level = RenderedAudio::amplitudeAt(sound, tone, rate);
        return level > 0.05 && level > 2 * RenderedAudio::amplitudeAt(sound, other, rate);
    }
    bool hearsLately(double tone, double other) const
    {
        const size_t end = heard.load();
        return end > size_t(rate) && hears(tone, other, end - rate / 4, rate / 4);
    }
};

void measure(SoundServer& server, const QTemporaryDir& folder)
{
    std::printf("%s:\n", qPrintable(server.name()));
    if (!server.isUp()) {
        std::printf("  the server did not start\n");
        return;
    }
    const QString oldFeed = folder.filePath("old.raw");
    const QString newFeed = folder.filePath("new.raw");
    if (!SoundServer::writeTone(oldFeed, oldTone, 120) || !SoundServer::writeTone(newFeed, newTone, 120)
        || !server.feedMicrophone(oldFeed)) {
        std::printf("  no microphone feed\n");
        return;
    }
    server.useInThisProcess();
    Microphone microphone;
    PulseAudioDevice device(AudioStreamDescription { double(rate), 1 }, AudioDeviceOptions {});
    device.setPreferredBufferDuration(0.08);
    device.setOutputRenderer([](uint64_t, int frames, float* samples, int channels) {
        std::fill(samples, samples + size_t(frames) * size_t(channels), 0.0f);
    });
    device.setInputReceiver([&microphone](uint64_t, int frames, const float* samples, int channels) {
        const size_t at = microphone.heard.load(std::memory_order_relaxed);
        for (int i = 0; i < frames; ++i) {
            if (at + size_t(i) < microphone.frames.size())
                microphone.frames[at + size_t(i)] = samples[i * channels];
        }
        microphone.heard.store(at + size_t(frames));
    });
    QString error;
    if (!waitFor([&] { return device.start(&error); }, 30000)) {
        std::printf("  the device did not start: %s\n", qPrintable(error));
        return;
    }
    if (!waitFor([&] { return microphone.hearsLately(oldTone, newTone); }, 30000)) {
        std::printf("  the microphone's tone never arrived\n");
        return;
    }
    rest(2000);

    long switchesBefore = 0;
    long switchesAfter = 0;
    QElapsedTimer clock;
    clock.start();
    const double before = processSeconds(&switchesBefore);
    rest(10000);
    const double after = processSeconds(&switchesAfter);
    const double seconds = double(clock.elapsed()) / 1000.0;
    std::printf("  at rest (silent renderer, microphone on): %.2f %% of one core, %.0f voluntary switches/s\n",
        100.0 * (after - before) / seconds, double(switchesAfter - switchesBefore) / seconds);
    std::printf("  output latency %.1f ms, input latency %.1f ms, render slice %d frames, microphone backlog "
                "limit %d frames\n",
        device.outputLatency() * 1000, device.inputLatency() * 1000, device.maximumFramesPerCallback(),
        device.microphoneBacklogFrames());

    // The frames from a switch of the fed tone until the new one is heard.
    auto switchLag = [&](double from, double to, const QString& feed) -> long {
        if (!waitFor([&] { return microphone.hearsLately(from, to); }, 30000))
            return -1;
        const size_t switchedAt = microphone.heard.load();
        server.feedMicrophone(feed);
        if (!waitFor([&] { return microphone.hearsLately(to, from); }, 30000))
            return -1;
        const size_t window = 1024;
        for (size_t at = switchedAt; at + window <= microphone.heard.load(); at += 64) {
            if (microphone.hears(to, from, at, window))
                return long(at + window - switchedAt);
        }
        return -1;
    };
    auto print = [](const char* when, long lag) {
        if (lag < 0)
            std::printf("  microphone lag %s: the switched tone never arrived\n", when);
        else
            std::printf("  microphone lag %s: %ld frames, %.1f ms (from the switch of the feed to the new tone, "
                        "the new feed's start included)\n",
                when, lag, 1000.0 * double(lag) / rate);
    };
    // The device's own account of its lag, sampled over a few seconds: the largest seen.
    auto ownLag = [&] {
        int largest = 0;
        for (int sample = 0; sample < 150; ++sample) {
            largest = std::max(largest, device.microphoneLagFrames());
            rest(20);
        }
        std::printf("  the device's own microphone lag (oldest frame of a chunk behind the newest delivered), "
                    "largest over 3 s: %d frames, %.1f ms\n",
            largest, 1000.0 * largest / rate);
    };
    ownLag();
    print("at rest", switchLag(oldTone, newTone, newFeed));
    const uint64_t gapsBefore = device.xrunCount();
    for (int stall = 0; stall < 3; ++stall) {
        server.suspend();
        rest(300);
        server.resume();
        rest(700);
    }
    print("after three stalls of the server", switchLag(newTone, oldTone, oldFeed));
    ownLag();
    std::printf("  gaps the device counted in the stalls: %llu\n",
        static_cast<unsigned long long>(device.xrunCount() - gapsBefore));
    device.stop();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    QCoreApplication app(argc, argv);
    if (PulseServer::available()) {
        QTemporaryDir folder;
        PulseServer server;
        measure(server, folder);
    } else {
        std::printf("PulseAudio: not installed\n");
    }
    if (PipeWireServer::available()) {
        QTemporaryDir folder;
        PipeWireServer server;
        measure(server, folder);
    } else {
        std::printf("PipeWire: not installed\n");
    }
    return 0;
}
