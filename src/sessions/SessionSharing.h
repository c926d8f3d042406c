#pragma once

#include "model/SessionStore.h"
#include "platform/DisposeBag.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ActionSheet;
class Scheduler;
class ShareScoreExporter;
class ViewController;

// The share operations of a recording, written once for the session list and the session
// screen: the practice clip (a rendered score movie, opened in the share-video screen), the
// recording's own file, and a compressed copy of it. Each screen keeps one, as a member,
// and the sheets and screens it opens are presented on that screen.
//
// The two hosts differ only where the list must: it stops its preview before sharing, and
// logs its share events on its own page (the original-or-compressed choice logs the
// session page from both). Work that finishes later reaches the screen through a guard:
// once the screen is gone, it dismisses its note and presents nothing.
//
// Main thread only.
class SessionSharing {
public:
    enum class Host { sessionList, sessionScreen };

    SessionSharing(ViewController* screen, Host host, std::function<void()> stopPreview = {});

    // Empty until the first clip; a new clip replaces it. The export keeps itself alive
    // until it has completed, so replacing it never cuts an earlier clip short.
    std::shared_ptr<ShareScoreExporter> shareScoreExporter;

    void sharePracticeClip(const SessionRef& session);
    void shareRecordingFile(const SessionRef& session);
    void shareCompressedCopy(const SessionRef& session);
    // One main-queue turn later: a video in the share-video screen, a file in the share sheet.
    void shareFile(const QString& path, bool isVideo);

    // The sheet this one showed last, while it is up.
    ActionSheet* presentedSheet() const { return sheet_; }

    // The compressed copy's name: the display name with its whitespace condensed, the
    // characters / \ ? % * | " < > removed and spaces as "_"; "Recording" when that leaves
    // nothing, "." or "..", so the copy always lies inside the temporary folder.
    static QString compressedCopyName(const Session& session);
    // The clip's score: percentInTune clamped to 0…100 and truncated; 0 when not finite.
    static int clipScore(double percentInTune);

    // The clock of the main-queue turns (the main scheduler by default).
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }
    // The clip's background movie ("blank.mov" among the resources by default; an empty
    // path means missing). Nothing restores the default.
    static void setBackgroundMovieForTesting(std::optional<QString> path);

    static QString unableToShareTitle();
    static QString unableToShareDescription();
    static QString failedConversionTitle();
    static QString failedConversionDescription();

private:
    void log(const QString& button, bool onSessionPage = false) const;
    void showSheet(ActionSheet* sheet);

    QPointer<ViewController> screen_;
    Host host_;
    std::function<void()> stopPreview_;
    Scheduler* scheduler_;
    QPointer<ActionSheet> sheet_;
    // Main-queue turns still to come; cancelled when this goes.
    DisposeBag pendingTurns_;
};
