#include "support/AudioServiceFixture.h"

#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "support/SettledAudio.h"

#include <QtGlobal>

namespace {
// Makes (1) or removes (0) the stand-in patch's array99.
const std::string standInArray = "standInArrayFromTest";
} // namespace

void AudioServiceFixture::SetUp()
{
    qputenv("VELTORO_RESOURCES", VELTORO_TEST_SOURCE_DIR "/audio/resources");
    service.setDeviceFactory([this](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
        auto made = std::make_unique<DrivenAudioDevice>(description, options);
        made->setMaximumFramesPerCallback(maximumFrames);
        made->setOutputLatency(latencySeconds);
        device = made.get();
        return made;
    });
    auto fake = std::make_unique<FakeTempoSession>();
    session = fake.get();
    service.setTempoSession(std::move(fake));
    service.setupPd();
    ASSERT_TRUE(service.isPatchOpen());
    // The stand-in's playback array lives only as long as the test: the service keeps its
    // patch open for the whole process, and a later test that opens the application's own
    // patch must find the one array99 it defines.
    PdBase::shared().sendFloat(1, standInArray);
    service.setupAudio(true);
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(service.isAudioRunning());
}

void AudioServiceFixture::TearDown()
{
    service.setInputTap(nullptr);
    service.stopAudio();
    settleAudio();
    PdBase::shared().sendFloat(0, standInArray);
    PdDispatcher::shared().poll();
    qunsetenv("VELTORO_RESOURCES");
}

std::vector<float> AudioServiceFixture::cycle(
    const std::vector<float>& input, uint64_t hostTime, int inputChannels, int outputChannels)
{
    const int frames = static_cast<int>(input.size()) / inputChannels;
    std::vector<float> output(static_cast<size_t>(frames * outputChannels), 7.0f);
    device->cycle(hostTime, frames, input.data(), inputChannels, output.data(), outputChannels);
    return output;
}

std::vector<float> AudioServiceFixture::ramp(int frames, int from)
{
    std::vector<float> values(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(from + i + 1) / 1048576.0f;
    return values;
}
