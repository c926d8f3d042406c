/*
 * Holds the parts that all audio devices share: mapping a port name to its route, the musician's
 * preferred input and output devices, choosing a slice size, and runCycle. runCycle splits one
 * callback's frames into slices and hands each slice, with its own host time, to the receivers and
 * the renderer. The preferred names live in a process-wide cache behind a mutex, filled from the
 * user defaults on the main thread's first read. Writes from any thread update the cache at once
 * and reach the defaults on the main thread.
 */
#include "platform/AudioDevice.h"

#include "platform/HostClock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

const QString inputDeviceKey = QStringLiteral("audioInputDevice");
const QString outputDeviceKey = QStringLiteral("audioOutputDevice");

} // namespace

// A name ending in "(hw:C,D)", as AlsaPcms::cards() builds it, becomes soundCard; for example "X
// (hw:2,3)" gives card 2, device 3. A name that is neither a server name nor this form keeps the
// default route and card fields.
AudioPortDescription AudioPortDescription::fromAlsaName(const QString& name)
{
    AudioPortDescription port;
    port.name = name;
    static const QStringList throughServer { QStringLiteral("default"), QStringLiteral("pulse"),
        QStringLiteral("pipewire") };
    if (throughServer.contains(name)) {
        port.route = ServerRoute::serverDefault;
        return port;
    }
    static const QRegularExpression card(QStringLiteral("\\(hw:(\\d+),(\\d+)\\)$"));
    const QRegularExpressionMatch match = card.match(name);
    if (match.hasMatch()) {
        port.route = ServerRoute::soundCard;
        port.card = match.captured(1).toInt();
        port.cardDevice = match.captured(2).toInt();
    }
    return port;
}

AudioDevice::AudioDevice(const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent)
    : QObject(parent)
    , description_(description)
    , options_(options)
{
}

AudioDevice::~AudioDevice() = default;

AudioStreamDescription AudioDevice::description() const
{
    AudioStreamDescription current = description_;
    // Only with useHardwareSampleRate does the returned description follow the device's current
    // rate; otherwise the stored rate is returned unchanged.
    if (options_.useHardwareSampleRate)
        current.sampleRate = sampleRate();
    return current;
}

namespace {

// The musician's choices, kept in the user defaults, which belong to the main thread: the
// devices' own thread reads them here, and its changes reach the defaults on the main
// thread. Read from the defaults the first time the main thread asks (the audio service
// asks before any device is made).
struct PreferredDevices {
    std::mutex mutex;
    std::optional<QString> input;
    std::optional<QString> output;
};

PreferredDevices& preferredDevices()
{
    static PreferredDevices devices;
    return devices;
}

bool onTheMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Off the main thread an empty cache gives an empty string without touching the defaults. The
// defaults are read outside the lock, and the second check keeps whatever value got there first,
// including one set meanwhile by setPreferredDevice.
QString preferredDevice(std::optional<QString> PreferredDevices::*slot, const QString& key)
{
    PreferredDevices& devices = preferredDevices();
    {
        const std::lock_guard lock(devices.mutex);
        if (devices.*slot || !onTheMainThread())
            return (devices.*slot).value_or(QString());
    }
    const QString stored = UserDefaults::standard().string(key).value_or(QString());
    const std::lock_guard lock(devices.mutex);
    if (!(devices.*slot))
        devices.*slot = stored;
    return *(devices.*slot);
}

void setPreferredDevice(std::optional<QString> PreferredDevices::*slot, const QString& key, const QString& name)
{
    {
        PreferredDevices& devices = preferredDevices();
        const std::lock_guard lock(devices.mutex);
        devices.*slot = name;
    }
    // key and name are captured by value because the lambda may run later on the main thread,
    // after this call has returned. With no application object onTheMainThread is true, so the
    // queued path is taken only when an application exists.
    auto store = [key, name] {
        if (name.isEmpty())
            UserDefaults::standard().remove(key);
        else
            UserDefaults::standard().setString(key, name);
    };
    if (onTheMainThread())
        store();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), store, Qt::QueuedConnection);
}

} // namespace

QString AudioDevice::preferredInputDevice() { return preferredDevice(&PreferredDevices::input, inputDeviceKey); }

QString AudioDevice::preferredOutputDevice() { return preferredDevice(&PreferredDevices::output, outputDeviceKey); }

void AudioDevice::setPreferredInputDevice(const QString& name)
{
    setPreferredDevice(&PreferredDevices::input, inputDeviceKey, name);
}

void AudioDevice::setPreferredOutputDevice(const QString& name)
{
    setPreferredDevice(&PreferredDevices::output, outputDeviceKey, name);
}

// The match is exact and case-sensitive; an empty preference, or one that is not offered now,
// gives an empty string.
QString AudioDevice::resolvedDevice(const QString& preferred, const QStringList& offered)
{
    return !preferred.isEmpty() && offered.contains(preferred) ? preferred : QString();
}

// Chooses a power-of-two count of 64-frame blocks nearest to seconds*rate/64, from 1 to 256
// blocks; ties round down. For 0.08 s at 48000 Hz, wanted is 60 and doubling stops at 32; since
// 60-32=28 is more than 64-60=4, blocks becomes 64, which gives 4096 frames.
int AudioDevice::sliceFramesFor(double seconds, double rate)
{
    constexpr int largestBlocks = 256;
    const double wanted = std::max(1.0, seconds * rate / 64.0);
    int blocks = 1;
    while (blocks * 2 <= wanted && blocks < largestBlocks)
        blocks *= 2;
    if (blocks < largestBlocks && wanted - blocks > blocks * 2 - wanted)
        blocks *= 2;
    return blocks * 64;
}

// Frames are interleaved, so each slice advances by its channel count per frame; 10000 frames in
// slices of 4096 run as 4096, 4096 and 1808. Each slice's host time is hostTime plus its frame
// offset in ticks, and a rate of 0 or less gives every slice the same time. Input goes to the
// capture receiver only when inputIsCapture, and then to the input receiver. With no renderer set,
// the output is filled with zeros.
void AudioDevice::runCycle(uint64_t hostTime, int frames, const float* input, int inputChannels, float* output,
    int outputChannels, double rate, int sliceFrames, bool inputIsCapture)
{
    const int slice = std::max(sliceFrames, 1);
    const double ticksPerFrame = rate > 0.0 ? HostClock::ticksPerSecond() / rate : 0.0;
    for (int done = 0; done < frames;) {
        const int count = std::min(slice, frames - done);
        const uint64_t time = hostTime + static_cast<uint64_t>(static_cast<double>(done) * ticksPerFrame);
        if (input) {
            const float* in = input + static_cast<std::ptrdiff_t>(done) * inputChannels;
            if (inputIsCapture && captureReceiver_)
                captureReceiver_(time, count, in, inputChannels);
            if (inputReceiver_)
                inputReceiver_(time, count, in, inputChannels);
        }
        if (output) {
            float* out = output + static_cast<std::ptrdiff_t>(done) * outputChannels;
            if (outputRenderer_)
                outputRenderer_(time, count, out, outputChannels);
            else
                std::memset(out, 0, static_cast<size_t>(count) * static_cast<size_t>(outputChannels) * sizeof(float));
        }
        done += count;
    }
}
