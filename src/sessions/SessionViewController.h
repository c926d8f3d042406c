#pragma once

#include "model/SessionStore.h"
#include "platform/DisposeBag.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/EmptyStateView.h"
#include "platform/gui/TableView.h"
#include "platform/gui/ViewController.h"
#include "sessions/SessionOperations.h"
#include "sessions/SessionSharing.h"
#include "sessions/SessionsSelectFolderViewControllerDelegate.h"

#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class SessionViewController;
}

class AudioFilePlayer;
class DatabaseWrite;
class DisplayRefreshTimer;
class PlayPauseButton;
class QLabel;
class QPushButton;
class QSlider;
class Scheduler;
class ZoConfettiView;
struct NoteHistory;

// One recorded session: a playback bar, the score card and one row per played note, a
// burst of confetti the first time a good score shows, and the session's menu. It is
// always the root of a navigation screen of its own, shown from the list (presented, or
// as the split view's detail), as the popup player's content, or after a recording.
//
// The screen checks its session once, when it loads; afterwards it observes nothing. A
// session deleted elsewhere is noticed before the next action, menu or label refill, and
// the screen then closes itself.
class SessionViewController : public ViewController,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public EmptyStateSource,
                              public EmptyStateDelegate,
                              public SessionsSelectFolderViewControllerDelegate {
    Q_OBJECT
public:
    enum class PlaybackState { play, pause, stop };

    SessionViewController(SessionRef session, bool recordAgain, bool isPopup, QWidget* parent = nullptr);
    ~SessionViewController() override;

    // Set by the creator after construction.
    std::function<void()> didSelectClose;
    std::function<void()> didSelectAnalyze;
    std::function<void()> didSelectRecordAgain;

    const SessionRef& session() const { return session_; }
    // The rename and the move hand back the changed row before refilling the labels.
    void setSession(SessionRef session) { session_ = std::move(session); }
    bool recordAgain() const { return recordAgain_; }
    bool isPopup() const { return isPopup_; }

    PlaybackState state() const { return state_; }
    void setState(PlaybackState state);

    // The library the menu's operations change (the shared one by default).
    void setStore(SessionStore& store) { operations_.emplace(store); }

    // The clock of the position read-out and the confetti (the main scheduler by default).
    void setClock(Scheduler& scheduler);

    void updatePlaybackLabels();
    void setupNavigationItems();
    void setupAudioPlayer(const Session& session);

    // Actions.
    void playAction();
    void analyzeAction();
    void recordAgainAction();
    void closeAction();
    void moreAction();
    void progressChangedAction();
    void updatePlayPosition();
    void sharePracticeSessionFromScoreCell();

    // Sharing: the screen's own share sheet, and the operations it shares with the list.
    void shareAction() { showShareSheet(); }
    void showShareSheet();
    void sharePracticeClip(const SessionRef& session) { sharing_.sharePracticeClip(session); }
    void shareRecordingFile(const SessionRef& session) { sharing_.shareRecordingFile(session); }
    void shareCompressedCopy(const SessionRef& session) { sharing_.shareCompressedCopy(session); }
    void shareFile(const QString& path, bool isVideo) { sharing_.shareFile(path, isVideo); }
    const std::shared_ptr<ShareScoreExporter>& shareScoreExporter() const { return sharing_.shareScoreExporter; }
    SessionSharing& sharing() { return sharing_; }
    // The share entries of the screen's own sheet, in order, "Cancel" last.
    static QStringList shareSheetTitles(const Session& session);

    // The menu's prompts and the operations behind them. Each prompt and operation holds
    // the screen weakly; a rename or a move hands the changed row back to the screen.
    void showRenameAlert(const SessionRef& session);
    void rename(const SessionRef& session, const std::optional<QString>& text);
    void showMovePicker(const SessionRef& session);
    void showDeleteAlert(const SessionRef& session);
    void deleteSession(const SessionRef& session);
    void updatePaths(DatabaseWrite& write, const Session& session, const QString& newPath);

    // The folder picker's answers: a move of this session (a location for a new folder
    // means nothing here).
    void moveSession(const SessionRef& session, const SessionRef& folder) override;
    void didSelectFolder(const SessionRef& folder) override;

    // Whether the screen counts as shown modally: it, its navigation screen or its tab
    // container is presented.
    bool isShownModally() const;

    // The menu's entries for a session, in order, "Cancel" last.
    static QStringList moreMenuTitles(const Session& session);

    static QString emptyStateTitle();
    static QString emptyStateDescription();
    static constexpr qreal headerHeight = 44;
    static constexpr qreal estimatedRowHeight = 44;
    static constexpr qreal bottomInset = 8;
    static constexpr double confettiScore = 80;

    // Outlets.
    QSlider* progressView() const;
    QWidget* playbackView() const;
    QLabel* playbackFilenameLabel() const;
    QLabel* playbackInfoLabel() const;
    QLabel* playbackEndTimeLabel() const;
    QLabel* playbackStartTimeLabel() const;
    TableView* tableView() const;
    ZoConfettiView* confettiView() const;
    PlayPauseButton* playPauseButton() const;
    QPushButton* analyzeButton() const;
    QPushButton* recordAgainButton() const;
    QToolButton* moreButton() const { return moreButton_; }
    QToolButton* closeButton() const { return closeButton_; }
    EmptyStateView* emptyStateView() const { return emptyState_; }
    AudioFilePlayer* audioPlayer() const { return audioPlayer_.get(); }
    ActionSheet* presentedSheet() const { return sheet_; }
    // The position read-out runs.
    bool isDisplayRefreshRunning() const;
    const std::vector<NoteHistory>& sessionData() const { return sessionData_; }

    // TableViewDataSource and TableViewDelegate.
    int numberOfSections(TableView*) override;
    int numberOfRows(TableView* tableView, int section) override;
    TableViewCell* cellForRow(TableView* tableView, const TableIndexPath& indexPath) override;
    qreal heightForRow(TableView*, const TableIndexPath& indexPath) override;
    qreal heightForHeader(TableView*, int section) override;
    qreal heightForFooter(TableView*, int) override { return TableView::leastNormalHeight; }
    QWidget* viewForHeader(TableView* tableView, int section) override;
    bool shouldSelectRow(TableView*, const TableIndexPath&) override { return false; }
    void willDisplayCell(TableView* tableView, TableViewCell* cell, const TableIndexPath& indexPath) override;

    // Empty state.
    EmptyStateText titleForEmptyState(EmptyStateView*) override;
    EmptyStateText descriptionForEmptyState(EmptyStateView*) override;
    bool emptyStateShouldDisplay(EmptyStateView*) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void stateChanged();
    // Says why the recording does not play (an alert from this screen).
    void tellCannotPlay(const QString& reason);
    bool sessionStillValid();
    void closeForDeletedSession();
    void startConfetti();
    void dismissScreen(std::function<void()> completion);

    Ui::SessionViewController* ui_;
    SessionRef session_;
    bool recordAgain_;
    bool isPopup_;
    bool invalidAtLoad_ = false;
    PlaybackState state_ = PlaybackState::stop;
    std::vector<NoteHistory> sessionData_;
    std::unique_ptr<AudioFilePlayer> audioPlayer_;
    QString playerFailure_; // why there is no player
    DisplayRefreshTimer* progressDisplayLink_ = nullptr;
    Scheduler* clock_;
    // The confetti's fade in and out, cancelled with the screen.
    DisposeBag confettiSteps_;
    QPointer<QToolButton> moreButton_;
    QPointer<QToolButton> closeButton_;
    QPointer<EmptyStateView> emptyState_;
    QPointer<ActionSheet> sheet_;
    std::optional<SessionOperations> operations_;
    SessionSharing sharing_ { this, SessionSharing::Host::sessionScreen };
};
