#include "sessions/SessionPreview.h"

#include "platform/AudioFilePlayer.h"
#include "platform/ErrorReporter.h"
#include "ui/Banners.h"

SessionPreview::SessionPreview(QObject* parent)
    : QObject(parent)
{
}

SessionPreview::~SessionPreview()
{
    if (audioPlayer_) {
        audioPlayer_->stop();
        delete audioPlayer_;
    }
}

void SessionPreview::playPreview(const SessionRef& session)
{
    stopPreview();
    currentSessionPlaying_ = session;
    if (!session)
        return;

    auto* player = new AudioFilePlayer(this);
    QString error;
    if (!player->open(session->filePath(), &error) || !player->prepareToPlay(&error) || !player->play(&error)) {
        delete player;
        // Nothing plays: the row shows ▶ again, and the musician reads why.
        stopPreview();
        fail(error);
        return;
    }
    audioPlayer_ = player;
    // The player's own signals end the preview; it is released after it has finished
    // emitting (stopPreview hands it to deleteLater).
    connect(player, &AudioFilePlayer::finished, this, [this] { stopPreview(); });
    connect(player, &AudioFilePlayer::interruptionBegan, this, [this, player] {
        // A play that waited for the output and never sounded is told; a stream lost while it
        // played is told by the application.
        const QString failure = player->failureReason();
        stopPreview();
        if (!failure.isEmpty())
            fail(failure);
    });
}

void SessionPreview::fail(const QString& description)
{
    ErrorReporter::recordError(QStringLiteral("session preview"), description);
    showNotification(QStringLiteral("Oops"), description);
}

void SessionPreview::stopPreview()
{
    if (AudioFilePlayer* player = audioPlayer_) {
        audioPlayer_ = nullptr;
        player->disconnect(this);
        player->stop();
        player->deleteLater();
    }
    if (const SessionRef session = currentSessionPlaying_) {
        session->isPlaying = false;
        if (refreshRow_)
            refreshRow_(session);
        currentSessionPlaying_.reset();
    }
}
