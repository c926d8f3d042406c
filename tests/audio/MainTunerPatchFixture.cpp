/*
 * Opens the tuner patch and feeds it microphone audio block by block, polling after each block so
 * that every list sent to the tuning-data receiver arrives. A list of exactly five floats becomes
 * a Reading stamped with the seconds fed so far, and lists of any other length go to `malformed`.
 * restartAudio reopens audio at a new rate and resets the frame count and readings, so later
 * timestamps count from the restart.
 */
#include "audio/MainTunerPatchFixture.h"

#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/pd/VeltoroPdObjects.h"
#include "audio/pd/abl_link_tilde.h"

void MainTunerPatchFixture::SetUp()
{
    veltoro_pd_objects_setup();
    abl_link_tilde_setup();
    PdDispatcher::shared().poll(); // drop whatever an earlier test left queued
    patch_ = PdBase::shared().openPatch("MAIN_TUNER.pd", VELTORO_SOURCE_RESOURCES);
    ASSERT_NE(patch_, nullptr);
    listener_.onList = [this](const std::vector<float>& values, const std::string&) {
        if (values.size() != 5) {
            malformed.push_back(values);
            return;
        }
        // The frame count was already advanced for this block, so the timestamp is the end of the
        // block that produced the reading.
        readings.push_back({ secondsFed(), values[0], values[1], values[2], values[3], values[4] });
    };
    PdDispatcher::shared().addListener(&listener_, patch::tuner::tuningData);
    ASSERT_TRUE(PdBase::shared().openAudio(1, 2, sampleRate));
    PdBase::shared().computeAudio(true);
}

void MainTunerPatchFixture::TearDown()
{
    PdDispatcher::shared().removeAllListeners(&listener_);
    PdBase::shared().computeAudio(false);
    PdBase::shared().closePatch(patch_);
}

void MainTunerPatchFixture::feed(const std::vector<float>& microphone)
{
    const size_t block = static_cast<size_t>(PdBase::blockSize());
    std::vector<float> input(block);
    std::vector<float> output(2 * block);
    for (size_t start = 0; start < microphone.size(); start += block) {
        for (size_t i = 0; i < block; ++i)
            input[i] = start + i < microphone.size() ? microphone[start + i] : 0.0f;
        PdBase::shared().processFloat(1, input.data(), output.data());
        framesFed_ += static_cast<long long>(block);
        PdDispatcher::shared().poll();
    }
}

void MainTunerPatchFixture::feedSilence(double seconds)
{
    // The product is truncated, so a fraction of a frame is dropped.
    feed(std::vector<float>(static_cast<size_t>(seconds * rate_), 0.0f));
}

void MainTunerPatchFixture::restartAudio(int rate)
{
    PdBase::shared().computeAudio(false);
    ASSERT_TRUE(PdBase::shared().openAudio(1, 2, rate));
    PdBase::shared().computeAudio(true);
    rate_ = rate;
    // `malformed` is not cleared here; only the readings and the frame count restart.
    framesFed_ = 0;
    readings.clear();
}

void MainTunerPatchFixture::send(const std::string& receiver, float value)
{
    PdBase::shared().sendFloat(value, receiver);
}

void MainTunerPatchFixture::sendList(const std::string& receiver, const std::vector<float>& values)
{
    PdBase::shared().sendList(values, receiver);
}

void MainTunerPatchFixture::sendBang(const std::string& receiver) { PdBase::shared().sendBang(receiver); }

std::vector<MainTunerPatchFixture::Reading> MainTunerPatchFixture::readingsAfter(double seconds) const
{
    std::vector<Reading> after;
    for (const Reading& reading : readings)
        if (reading.seconds > seconds)
            after.push_back(reading);
    return after;
}

MainTunerPatchFixture::Reading MainTunerPatchFixture::lastReading() const
{
    EXPECT_FALSE(readings.empty()) << "the patch sent no reading";
    // Records a failure but lets the test go on, returning a default Reading when there is none.
    return readings.empty() ? Reading {} : readings.back();
}
