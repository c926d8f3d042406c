#include "audio/FilePlayer.h"

#include "audio/PatchHost.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/PdSender.h"
#include "platform/AlertPresenter.h"
#include "platform/Log.h"
#include "platform/MonoAudioFileDecoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The file's own rate is used only when the engine's is not known: cap at the
// highest common rate then.
int64_t decodeLimit(int rate)
{
    return static_cast<int64_t>(FilePlayer::maximumPlaybackSeconds) * (rate > 0 ? rate : 192000);
}

} // namespace

// Decoding stays on the main thread on purpose. The player sends its next messages
// ("pauseAudioFileFromApp", "stopAudioFileFromApp", "playheadAudioFileFromApp", a new
// speed) right after play() returns and relies on the four messages of play having
// reached the patch first. Decoding on another thread would send "playAudioFromApp"
// whenever decoding ended: after a stop it would start the file again, and a pause
// sent meanwhile would be lost. Keeping that order would need every file-player
// message queued behind the decode, a second way to the patch for one sub-patch.
bool FilePlayer::play(const QString& path, int engineRate, QString* error)
{
    MonoAudioFileDecoder::Result decoded = MonoAudioFileDecoder::decode(path, decodeLimit(engineRate), engineRate);
    if (!decoded.ok) {
        qCWarning(lcAudio).noquote() << "cannot play file:" << decoded.error;
        if (error)
            *error = decoded.error;
        return false;
    }
    // The patch sizes "array99" from the float it is sent, and above 2^24 a float
    // skips counts: a size rounded down would leave the last chunk no room, and it
    // would be dropped whole. Keep only what a representable size holds.
    float size = static_cast<float>(decoded.samples.size());
    if (static_cast<double>(size) > static_cast<double>(decoded.samples.size()))
        size = std::nextafter(size, 0.0f);
    const int count = static_cast<int>(size);

    PdSender& pd = PdSender::current();
    pd.sendFloat(static_cast<float>(count), patch::playbackArray::size);
    // Each write holds the engine's lock; short writes let audio blocks run between them.
    for (int offset = 0; offset < count; offset += playbackChunkFrames) {
        const int chunk = std::min(playbackChunkFrames, count - offset);
        pd.copyArray(decoded.samples.data() + offset, chunk, patch::playbackArray::array, offset);
        std::this_thread::yield();
    }
    pd.sendFloat(static_cast<float>(decoded.sampleRate), patch::filePlayer::sampleRate);
    pd.sendBang(patch::filePlayer::play);

    // After the four messages, so the player's next ones still follow them.
    if (decoded.truncated) {
        qCWarning(lcAudio) << "playing the first" << maximumPlaybackSeconds << "s of" << path;
        Alert alert;
        alert.title = QStringLiteral("Long Recording");
        alert.message = QStringLiteral("This file is longer than %1 minutes. Only its first %1 minutes are played.")
                            .arg(maximumPlaybackSeconds / 60);
        alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
        AlertPresenter::current().present(alert);
    }
    return true;
}

void FilePlayer::analyze(const QString& path, int engineRate)
{
    std::thread([path, engineRate] {
        MonoAudioFileDecoder::Result decoded = MonoAudioFileDecoder::decode(path, decodeLimit(engineRate), engineRate);
        if (!decoded.ok) {
            qCWarning(lcAudio).noquote() << "cannot analyze file:" << decoded.error;
            return;
        }
        qCInfo(lcAudio) << "start analyzing";
        const auto started = std::chrono::steady_clock::now();
        const size_t blockSize = static_cast<size_t>(PatchHost::blockSize());
        const size_t ticks = decoded.samples.size() / blockSize;
        float* samples = decoded.samples.data();
        for (size_t tick = 0; tick < ticks; ++tick) {
            float* block = samples + tick * blockSize;
            PdBase::shared().processFloat(1, block, block);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        qCInfo(lcAudio).noquote() << QString::asprintf("stop analyzing = %f", seconds);
    }).detach();
}
