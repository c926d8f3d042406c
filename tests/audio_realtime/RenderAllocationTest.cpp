// The render path never allocates. This program replaces the global allocation
// functions (operator new and the C allocator the engine uses) with counting ones;
// the count runs only on the thread that drives the callbacks, only inside them.
// AddressSanitizer owns the allocator itself, so under it the program only says it skips.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELTORO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTORO_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef VELTORO_ADDRESS_SANITIZER

TEST(RenderAllocation, SkippedUnderAddressSanitizer)
{
    GTEST_SKIP() << "counting replaces malloc, which AddressSanitizer replaces too";
}

#else

#include "audio/LinkTempoSession.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/PreviewOutputDevice.h"
#include "platform/AlsaAudioDevice.h"
#include "platform/AudioFilePlayer.h"
#include "platform/DrivenAudioDevice.h"
#include "support/AudioFileProbe.h"
#include "support/AudioServiceFixture.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
thread_local bool counting = false;
std::atomic<long> allocations { 0 };

void* counted(size_t size)
{
    if (counting)
        ++allocations;
    void* p = __libc_malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace

extern "C" void* malloc(size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }
void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return __libc_malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace {

// Up to twice the 8192 frames the fixture's buffers hold: the device slices those.
constexpr int sizes[] = { 64, 512, 470, 256, 4096, 37, 1000, 8192, 128, 3000, 63, 65, 1, 4800, 16384 };

class RenderAllocation : public AudioServiceFixture {
protected:
    // Runs `rounds` passes over the assorted sizes and returns the allocations counted.
    long run(int rounds, int inputChannels = 1, int outputChannels = 1)
    {
        std::vector<float> input(static_cast<size_t>(16384 * inputChannels), 0.1f);
        std::vector<float> output(static_cast<size_t>(16384 * outputChannels));
        uint64_t time = 1000000000;
        const long before = allocations;
        for (int round = 0; round < rounds; ++round) {
            for (int frames : sizes) {
                time += static_cast<uint64_t>(frames) * 22675;
                counting = true;
                device->cycle(time, frames, input.data(), inputChannels, output.data(), outputChannels);
                counting = false;
            }
        }
        return allocations - before;
    }
};

TEST_F(RenderAllocation, CountingSeesAllocations)
{
    // Called by name and through a volatile pointer, so the compiler cannot drop them.
    void* (*volatile allocate)(size_t) = std::malloc;
    const long before = allocations;
    counting = true;
    void* object = ::operator new(16);
    void* raw = allocate(16);
    counting = false;
    ::operator delete(object);
    std::free(raw);
    EXPECT_EQ(allocations - before, 2);
}

TEST_F(RenderAllocation, ThousandsOfCallbacksOfAssortedSizesAllocateNothing)
{
    run(2); // the engine settles its signal chain on the first blocks
    EXPECT_EQ(run(400), 0);
    service.disableInput();
    EXPECT_EQ(run(100), 0) << "input off";
    service.enableInput();
}

TEST_F(RenderAllocation, TheShippedPatchAllocatesNothingEither)
{
    // The application's own patch, running beside the test's stand-in.
    const std::string resources = VELTORO_SOURCE_RESOURCES;
    void* patch = PdBase::shared().openPatch("MAIN_TUNER.pd", resources);
    ASSERT_NE(patch, nullptr);
    PdBase::shared().sendFloat(120, patch::metronome::tempo);
    PdBase::shared().sendFloat(1, patch::metronome::start);
    PdBase::shared().sendList({ 69, 1 }, patch::tones::playList);
    run(2);
    EXPECT_EQ(run(300), 0);

    // A file through the tuner, stretched at half speed, then held at 0x.
    std::vector<float> file(10 * 44100); // longer than the callbacks below play
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = 0.3f * float(std::sin(2 * M_PI * 220.0 * double(i) / 44100));
    PdBase::shared().sendFloat(float(file.size()), patch::playbackArray::size);
    ASSERT_TRUE(PdBase::shared().copyArray(file.data(), int(file.size()), patch::playbackArray::array, 0));
    PdBase::shared().sendFloat(44100, patch::filePlayer::sampleRate);
    PdBase::shared().sendFloat(50, patch::filePlayer::speed);
    PdBase::shared().sendFloat(1, patch::filePlayer::throughTuner);
    PdBase::shared().sendBang(patch::filePlayer::play);
    run(2);
    EXPECT_EQ(run(10), 0) << "at half speed";
    PdBase::shared().sendFloat(0, patch::filePlayer::speed);
    run(2);
    EXPECT_EQ(run(20), 0) << "held at 0x";
    PdBase::shared().sendBang(patch::filePlayer::stop);
    PdBase::shared().sendFloat(0, patch::filePlayer::throughTuner);
    PdBase::shared().closePatch(patch);
}

TEST_F(RenderAllocation, AFormatChangeAllocatesNothingOnTheRenderThread)
{
    // Each change is heard of by the device's thread, which reconfigures by itself.
    LogCapture log;
    run(2);
    device->setHardwareSampleRate(48000);
    EXPECT_EQ(run(50), 0) << "silence and the posted reconfiguration";
    ASSERT_EVENTUALLY(log.count("reconfiguring") >= 1, 10000);
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    run(2);
    EXPECT_EQ(run(50, 1, 2), 0) << "a channel change as well";
    ASSERT_EVENTUALLY(log.count("reconfiguring") >= 2, 10000);
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    device->setHardwareSampleRate(44100);
    run(2, 1, 2);
    ASSERT_EVENTUALLY(log.count("reconfiguring") >= 3, 10000);
    ASSERT_NO_FATAL_FAILURE(settleAudio());
}

TEST_F(RenderAllocation, TheNetworkTempoSessionIsRealTimeSafeToo)
{
    if (!PrivateNetwork::isLoopbackOnly())
        GTEST_SKIP() << "the session joins the network only inside a private namespace (unshare -n)";
    auto link = std::make_unique<LinkTempoSession>(120.0);
    link->setEnabled(true);
    service.setTempoSession(std::move(link));
    run(2);
    EXPECT_EQ(run(200), 0);
    service.getLinkRef()->setEnabled(false);
}

// A preview playing through the stream, again and again: the mixer's slot, the player's copy
// from its ring and its posted end. The take is decoded whole (on the player's worker) before
// the cycles that are counted.
TEST_F(RenderAllocation, APreviewPlayingThroughTheStreamAllocatesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.m4a");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=0.5", { "-c:a", "aac" }, path));
    AudioFilePlayer::setDefaultDeviceFactory(&PreviewOutputDevice::make);
    AudioFilePlayer player;
    QSignalSpy finished(&player, &AudioFilePlayer::finished);
    ASSERT_TRUE(player.open(path));
    run(2);
    long counted = 0;
    for (int round = 0; round < 12; ++round) {
        if (!player.isPlaying()) {
            ASSERT_TRUE(player.play());
        }
        ASSERT_TRUE(eventually::waitFor([&] { return player.decodedToEnd(); }, 10000));
        counted += run(1);
        // The end reaches the player from the event loop.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
    AudioFilePlayer::setDefaultDeviceFactory({});
    EXPECT_GE(finished.size(), 2) << "the preview played to its end, and again";
    EXPECT_EQ(counted, 0);
}

// The preview player's output copies from its ring, mixes channels and posts its
// end; the decoder's own allocations happen on its worker thread.
TEST(PreviewPlayerRenderAllocation, PlayingToTheEndAllocatesNothingOnTheOutputThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.m4a");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=1", { "-c:a", "aac" }, path));
    DrivenAudioDevice* device = nullptr;
    AudioFilePlayer player([&](const AudioStreamDescription& description) {
        AudioDeviceOptions options;
        options.inputEnabled = false;
        auto made = std::make_unique<DrivenAudioDevice>(description, options);
        made->setHardwareSampleRate(48000);
        made->setMaximumFramesPerCallback(1024);
        device = made.get();
        return made;
    });
    QSignalSpy finished(&player, &AudioFilePlayer::finished);
    ASSERT_TRUE(player.open(path));
    ASSERT_TRUE(player.play());
    std::vector<float> output(16384 * 2);
    long counted = 0;
    for (int round = 0; round < 2000 && finished.isEmpty(); ++round) {
        for (int frames : sizes) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (player.bufferedFrames() < size_t(frames) && !player.decodedToEnd()
                && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const long before = allocations;
            counting = true;
            device->cycle(0, frames, nullptr, 0, output.data(), round % 2 ? 1 : 2);
            counting = false;
            counted += allocations - before;
        }
        device->deliverPendingMessages();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(counted, 0);
}

// The ALSA device's render thread, once it runs, allocates nothing: reading the microphone,
// the render and the writes to the card (null PCMs stand in for one, played and recorded at the
// pace of the clock, about 50 cycles a second). Counted on that thread from its twentieth cycle,
// for a few seconds' worth of cycles.
TEST(AlsaRenderAllocation, TheRenderThreadAllocatesNothingOnceItRuns)
{
    AlsaAudioDevice::Sources sources;
    sources.pcms = [] {
        AlsaPcm pcm;
        pcm.name = QStringLiteral("Null Card: Null (hw:3,0)");
        pcm.pcmName = "veltoro_null";
        pcm.definition = "pcm.veltoro_null { type null }";
        pcm.playback = pcm.capture = true;
        return QList<AlsaPcm> { pcm };
    };
    AlsaAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {}, sources);
    std::atomic<int> cycles { 0 };
    std::atomic<long> heard { 0 };
    std::atomic<bool> counted { true };
    device.setInputReceiver([&](uint64_t, int frames, const float*, int) { heard += frames; });
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        std::fill(samples, samples + frames * channels, 0.0f);
        counting = cycles.fetch_add(1) >= 20 && counted.load();
    });
    const long before = allocations.load();
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    constexpr int watched = 20 + 150;
    while (cycles.load() < watched && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    counted = false;
    const int last = cycles.load();
    while (cycles.load() < last + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device.stop();
    EXPECT_GE(cycles.load(), watched);
    EXPECT_GT(heard.load(), 0) << "the microphone was read too";
    EXPECT_EQ(allocations.load() - before, 0);
}

} // namespace

#endif
