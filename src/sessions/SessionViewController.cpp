/*
 * The session detail screen: a table with a score card section and a section of per-note rows, a
 * playback bar that drives an AudioFilePlayer, and navigation items for the more menu and for
 * closing. viewDidLoad does all setup once; for an invalid session it only records the error,
 * hides playback and sets the navigation items, and the table then reports no sections. Playback
 * moves through setState and stateChanged, which start or delete a DisplayRefreshTimer that feeds
 * the slider and time labels. Most user actions first check sessionStillValid and close the screen
 * otherwise. clock_ drives the refresh timer and the confetti steps.
 */
#include "sessions/SessionViewController.h"

#include "model/Formatting.h"
#include "model/NoteHistory.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/AlertPresenter.h"
#include "platform/AudioFilePlayer.h"
#include "platform/DisplayRefreshTimer.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/FormCardScreen.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ThemeBinding.h"
#include "sessions/SessionNoteHistoryCell.h"
#include "sessions/SessionScoreCell.h"
#include "ui/Banners.h"
#include "ui/PlayPauseButton.h"
#include "ui/ZoConfettiView.h"
#include "ui_SessionViewController.h"

#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

// The page every button and page event of this screen is logged under.
const QString sessionPage = QStringLiteral("Session");

void logButton(const QString& name)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(name, sessionPage));
}

} // namespace

// The table's rows hold the shared cards inside a reusable row.
template <class Card> class CardRow : public TableViewCell {
public:
    // The card is parented to the row, so the row deletes it. Zero margins let the card fill the
    // row, and a translucent, unfilled row lets the table's background show through.
    CardRow()
        : card(new Card(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(card);
        setSelectionStyle(SelectionStyle::none);
        setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    Card* card;
};

// Separate row types let registerCell and dequeueReusableCell keep score rows and note rows in
// their own reuse pools. Q_OBJECT here is why the .moc include comes at the end of the file.
class SessionScoreRow : public CardRow<SessionScoreCell> {
    Q_OBJECT
};

class SessionNoteRow : public CardRow<SessionNoteHistoryCell> {
    Q_OBJECT
};

// clock_ starts as the main scheduler, and operations_ is built in place on the shared session
// store.
SessionViewController::SessionViewController(SessionRef session, bool recordAgain, bool isPopup, QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::SessionViewController)
    , session_(std::move(session))
    , recordAgain_(recordAgain)
    , isPopup_(isPopup)
    , clock_(&Scheduler::main())
    , operations_(std::in_place, SessionStore::shared())
{
    ui_->setupUi(this);
    // The confetti lies over the whole screen: it never takes a click from the controls below.
    ui_->confettiView->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Playback stops before the UI goes. Deleting the refresh timer first means its callback into
// updatePlayPosition cannot run against a deleted ui_.
SessionViewController::~SessionViewController()
{
    qCInfo(lcApp).noquote() << "removed sessions view controller";
    if (audioPlayer_)
        audioPlayer_->stop();
    delete std::exchange(progressDisplayLink_, nullptr);
    delete ui_;
}

QSlider* SessionViewController::progressView() const { return ui_->progressView; }
QWidget* SessionViewController::playbackView() const { return ui_->playbackView; }
QLabel* SessionViewController::playbackFilenameLabel() const { return ui_->playbackFilenameLabel; }
QLabel* SessionViewController::playbackInfoLabel() const { return ui_->playbackInfoLabel; }
QLabel* SessionViewController::playbackEndTimeLabel() const { return ui_->playbackEndTimeLabel; }
QLabel* SessionViewController::playbackStartTimeLabel() const { return ui_->playbackStartTimeLabel; }
TableView* SessionViewController::tableView() const { return ui_->tableView; }
ZoConfettiView* SessionViewController::confettiView() const { return ui_->confettiView; }
PlayPauseButton* SessionViewController::playPauseButton() const { return ui_->playPauseButton; }
QPushButton* SessionViewController::analyzeButton() const { return ui_->analyzeButton; }
QPushButton* SessionViewController::recordAgainButton() const { return ui_->recordAgainButton; }

// Read each time it is used; confetti steps already scheduled keep the clock they captured.
void SessionViewController::setClock(Scheduler& scheduler) { clock_ = &scheduler; }

// A session is usable when the reference is set and the session is not invalidated; actions that
// act on the session check this first.
bool SessionViewController::sessionStillValid() { return session_ && !session_->isInvalidated(); }

void SessionViewController::viewDidLoad()
{
    // The close item follows its usual rule even for a session that is gone, so a
    // presented screen always has a way out.
    if (!sessionStillValid()) {
        // invalidAtLoad_ later gives the table no sections, leaves out the more button and keeps
        // record-again hidden in viewWillAppear.
        invalidAtLoad_ = true;
        // An error of no domain, code 401.
        ErrorReporter::recordError(QStringLiteral("401"), QStringLiteral("Invalid Session"));
        showNotification(QStringLiteral("Oops"), QStringLiteral("Invalid Session"));
        ui_->playbackView->hide();
        setupNavigationItems();
        return;
    }
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));

    TableView* table = ui_->tableView;
    table->registerCell<SessionScoreRow>();
    table->registerCell<SessionNoteRow>();
    table->setTableFooterView(new QWidget);
    table->setRowHeight(estimatedRowHeight);
    table->setSeparatorStyle(TableView::SeparatorStyle::none);
    table->setContentInsetBottom(bottomInset);
    table->setDataSource(this);
    table->setDelegate(this);
    table->viewport()->setAutoFillBackground(false);
    table->setFrameShape(QFrame::NoFrame);
    emptyState_ = new EmptyStateView(table);
    emptyState_->setSource(this);
    emptyState_->setDelegate(this);

    if (NavigationController* navigation = NavigationController::of(this))
        navigation->setBarTransparent(true);

    ThemeBinding::backgroundColor(ui_->playbackView, QStringLiteral("Global.backgroundColor"));
    auto* shadow = new QGraphicsDropShadowEffect(ui_->playbackView);
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(20);
    ui_->playbackView->setGraphicsEffect(shadow);
    // The play button shows ▶ without animating, matching the initial state before any playback.
    ui_->playPauseButton->kScale = 1;
    ui_->playPauseButton->setPaused(true, false);
    ui_->playPauseButton->bindFillColor(QStringLiteral("Global.CG.textColor"));
    ThemeBinding::textColor(ui_->playbackFilenameLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(ui_->playbackInfoLabel, QStringLiteral("Global.textColor"));

    // Sorted ascending by percentInTune, so the weakest notes come first; stable_sort keeps the
    // recorded order among notes with equal percentages.
    sessionData_.clear();
    if (session_->data) {
        sessionData_ = session_->data->noteHistory;
        std::stable_sort(sessionData_.begin(), sessionData_.end(),
            [](const NoteHistory& a, const NoteHistory& b) { return a.percentInTune < b.percentInTune; });
    }

    QSlider* slider = ui_->progressView;
    // The slider is a percentage of the duration: 0 is the start and 100 is the end.
    slider->setRange(0, 100);
    ThemeBinding::tintColor(slider, QStringLiteral("Global.tintColor"));
    ThemeBinding::textColor(ui_->playbackStartTimeLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(ui_->playbackEndTimeLabel, QStringLiteral("Global.textColor"));

    ThemeBinding::paletteRole(ui_->analyzeButton, QPalette::ButtonText, QStringLiteral("Global.backgroundColor"));
    ThemeBinding::paletteRole(ui_->analyzeButton, QPalette::Button, QStringLiteral("Global.textColor"));
    ui_->recordAgainButton->setVisible(recordAgain_);

    ui_->playbackStartTimeLabel->setText(QStringLiteral("00:00"));
    ui_->playbackEndTimeLabel->setText(formatDuration(session_->duration));
    // Nothing to play: no file, or something that is not a regular file (a named pipe).
    if (!FileSystem::isRegularFile(session_->filePath()))
        ui_->playbackView->hide();

    connect(ui_->playPauseButton, &QAbstractButton::clicked, this, &SessionViewController::playAction);
    connect(ui_->analyzeButton, &QPushButton::clicked, this, &SessionViewController::analyzeAction);
    connect(ui_->recordAgainButton, &QPushButton::clicked, this, &SessionViewController::recordAgainAction);
    // Only the user's moves seek; values the read-out sets do not.
    connect(slider, &QSlider::sliderMoved, this, [this] { progressChangedAction(); });
    // Clicks on the groove, steps and keys arrive here; SliderMove is skipped because sliderMoved
    // already seeks for a drag. The seek is queued to a later event-loop turn.
    connect(slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(
                this, [this] { progressChangedAction(); }, Qt::QueuedConnection);
    });

    // Read before the table fills: showing the score card stores that it has animated,
    // and the shared session object follows that write at once.
    const bool firstShowingOfAGoodScore
        = session_->data && !session_->data->hasAnimated && session_->data->percentInTune > confettiScore;

    // The labels, navigation items and player are set before the table loads, so the first cells
    // see a ready screen.
    updatePlaybackLabels();
    setupNavigationItems();
    setupAudioPlayer(*session_);
    table->reloadData();
    emptyState_->reload();

    // Confetti only for a score above confettiScore that has never been shown before.
    if (firstShowingOfAGoodScore)
        startConfetti();
}

void SessionViewController::updatePlaybackLabels()
{
    // Reached from a refresh after load: a session that has gone closes the screen instead of
    // showing stale labels.
    if (!sessionStillValid()) {
        closeForDeletedSession();
        return;
    }
    ui_->playbackFilenameLabel->setText(QFileInfo(session_->filePath()).completeBaseName());
    const QLocale locale;
    const QDate date = session_->date.date();
    // Short month name, day and year in the current locale, with the formatted size appended after
    // a bullet when the size is known.
    QString info = QStringLiteral("%1 %2, %3")
                       .arg(locale.monthName(date.month(), QLocale::ShortFormat))
                       .arg(date.day())
                       .arg(date.year());
    if (session_->fileSize)
        info += QStringLiteral(" • ") + formatFileSize(std::uint64_t(std::max<qint64>(0, *session_->fileSize)));
    ui_->playbackInfoLabel->setText(info);
}

// Modal when presented directly, when the navigation controller holding it is the presented one,
// or when the nearest tab container was presented by another tab container.
bool SessionViewController::isShownModally() const
{
    if (presentingViewController())
        return true;
    NavigationController* navigation = NavigationController::of(this);
    if (navigation && navigation->presentingViewController()
        && navigation->presentingViewController()->presentedViewController() == navigation)
        return true;
    // A tab container presented by another one.
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        auto* screen = qobject_cast<ViewController*>(parent);
        // The search stops at the first tab container found, whatever the answer.
        if (screen && screen->inherits("MainTabBarController"))
            return screen->presentingViewController()
                && screen->presentingViewController()->inherits("MainTabBarController");
    }
    return false;
}

void SessionViewController::setupNavigationItems()
{
    NavigationItem* item = NavigationItem::of(this);
    // The more menu needs a usable session, so an invalid one gets only the close item, if any.
    if (!invalidAtLoad_) {
        auto* more = new QToolButton;
        more->setObjectName(QStringLiteral("sessionMoreButton"));
        more->setFixedSize(30, 30);
        more->setIconSize(QSize(16, 16));
        ThemeBinding::iconFollowsText(more, QStringLiteral("icon_more_16"));
        more->setText(QStringLiteral("…"));
        more->setAutoRaise(true);
        connect(more, &QToolButton::clicked, this, &SessionViewController::moreAction);
        moreButton_ = more;
        item->setRightBarItems({ more });
    }
    // A close item is needed only where nothing else leads back: a modal or popup presentation.
    if (isShownModally() || isPopup_) {
        auto* close = FormCardScreen::makeCloseButton();
        close->setObjectName(QStringLiteral("sessionCloseButton"));
        connect(close, &QToolButton::clicked, this, &SessionViewController::closeAction);
        closeButton_ = close;
        item->setLeftBarItems({ close });
    }
}

void SessionViewController::setupAudioPlayer(const Session& session)
{
    auto player = std::make_unique<AudioFilePlayer>();
    QString error;
    // Both opening and preparing have to succeed; either failure fills `error` for the report and
    // the notice.
    if (!player->open(session.filePath(), &error) || !player->prepareToPlay(&error)) {
        ErrorReporter::recordError(QStringLiteral("SessionViewController"), error);
        showNotification(QStringLiteral("Oops"), error);
        audioPlayer_.reset();
        // Kept so that pressing play later reports the load failure instead of doing nothing.
        playerFailure_ = error;
        return;
    }
    // The end of the file moves to stop, which resets the button and deletes the refresh timer.
    connect(player.get(), &AudioFilePlayer::finished, this, [this](bool) { setState(PlaybackState::stop); });
    connect(player.get(), &AudioFilePlayer::interruptionBegan, this, [this] {
        // A play that waited for the output and never sounded is told; a stream lost while it
        // played is told by the application.
        const QString failure = audioPlayer_ ? audioPlayer_->failureReason() : QString();
        setState(PlaybackState::pause);
        if (!failure.isEmpty())
            tellCannotPlay(failure);
    });
    audioPlayer_ = std::move(player);
}

void SessionViewController::tellCannotPlay(const QString& reason)
{
    ErrorReporter::recordError(QStringLiteral("SessionViewController"), reason);
    // An empty reason falls back to a generic sentence, so the alert is never blank.
    AlertPresenter::current().present(Alert::notice(
        tr("Unable to Play Recording"), reason.isEmpty() ? tr("The recording could not be played.") : reason));
}

// Every change of playback state goes through here, so the button, timer and player follow state_.
void SessionViewController::setState(PlaybackState state)
{
    state_ = state;
    stateChanged();
}

void SessionViewController::stateChanged()
{
    PlayPauseButton* button = ui_->playPauseButton;
    if (state_ == PlaybackState::play) {
        // Seeded with the load failure, so a missing player still gives a reason in the alert
        // below.
        QString error = playerFailure_;
        if (audioPlayer_ && audioPlayer_->play(&error)) {
            if (button->isPaused())
                button->setPaused(false, true);
            // Any earlier timer is replaced, so a repeated play never leaves two timers updating
            // the read-out.
            delete progressDisplayLink_;
            progressDisplayLink_ = new DisplayRefreshTimer(*clock_, [this] { updatePlayPosition(); });
            return;
        }
        // Nothing plays: the button stays ▶, and the musician hears why.
        state_ = PlaybackState::pause;
        tellCannotPlay(error);
    }
    if (!button->isPaused())
        button->setPaused(true, true);
    delete std::exchange(progressDisplayLink_, nullptr);
    if (!audioPlayer_)
        return;
    // Pause keeps the position; any other non-play state calls stop.
    if (state_ == PlaybackState::pause)
        audioPlayer_->pause();
    else
        audioPlayer_->stop();
}

// True only while a timer exists and reports itself valid.
bool SessionViewController::isDisplayRefreshRunning() const
{
    return progressDisplayLink_ && progressDisplayLink_->isValid();
}

void SessionViewController::playAction()
{
    if (!sessionStillValid()) {
        closeForDeletedSession();
        return;
    }
    // Any state other than play, pause or stop, starts playback.
    if (state_ == PlaybackState::play) {
        logButton(QStringLiteral("Pause Playback"));
        setState(PlaybackState::pause);
    } else {
        logButton(QStringLiteral("Play Playback"));
        setState(PlaybackState::play);
    }
}

void SessionViewController::updatePlayPosition()
{
    if (!audioPlayer_)
        return;
    const double duration = audioPlayer_->duration();
    const double current = audioPlayer_->currentTime();
    // The read-out's own setValue must not look like a user move, so the slider's signals are held
    // while it writes.
    const QSignalBlocker block(ui_->progressView);
    // Worked example: 30 s into 120 s gives 0.25 × 100, so 25; a zero or negative duration shows
    // 0.
    ui_->progressView->setValue(duration > 0 ? int(std::lround(float(current / duration) * 100.0f)) : 0);
    ui_->playbackStartTimeLabel->setText(formatDuration(current));
    // The end label counts down the remaining time (90 s in the example above), never below zero.
    ui_->playbackEndTimeLabel->setText(formatDuration(std::max(0.0, duration - current)));
}

void SessionViewController::progressChangedAction()
{
    if (!audioPlayer_)
        return;
    // The position, not the value: a drag reports its move before the value follows.
    audioPlayer_->setCurrentTime(ui_->progressView->sliderPosition() / 100.0 * audioPlayer_->duration());
}

void SessionViewController::dismissScreen(std::function<void()> completion)
{
    // The navigation controller is what was presented when there is one; otherwise this screen
    // itself.
    ViewController* presented = NavigationController::of(this);
    if (!presented)
        presented = this;
    if (presented->presentingViewController()) {
        presented->dismiss(true, std::move(completion));
        return;
    }
    // Not presented (the split view's detail): nothing to dismiss; go on at once.
    if (completion)
        completion();
}

void SessionViewController::analyzeAction()
{
    if (!sessionStillValid()) {
        closeForDeletedSession();
        return;
    }
    logButton(QStringLiteral("Analyze Session"));
    // A popup only closes, through the host's handler if it gave one, and posts nothing.
    if (isPopup_) {
        if (didSelectClose)
            didSelectClose();
        else
            dismissScreen({});
        return;
    }
    SessionRef session = session_;
    // The analyze notification is posted once the dismissal completes, or at once when nothing is
    // presented. didSelectAnalyze runs right away, so with an animated dismissal it comes before
    // the post.
    dismissScreen(
        [session] { NotificationCenter::defaultCenter().post(NotificationName::didSelectAnalyzeSession, session); });
    if (didSelectAnalyze)
        didSelectAnalyze();
}

void SessionViewController::recordAgainAction()
{
    logButton(QStringLiteral("Record Again"));
    // The callback is copied into the completion, which then no longer reaches through this
    // screen.
    auto recordAgain = didSelectRecordAgain;
    dismissScreen([recordAgain] {
        if (recordAgain)
            recordAgain();
    });
}

void SessionViewController::closeAction()
{
    logButton(QStringLiteral("Close"));
    // A host handler replaces the default dismissal entirely.
    if (didSelectClose)
        didSelectClose();
    else
        dismissScreen({});
}

void SessionViewController::closeForDeletedSession()
{
    // Playback stops before the screen closes, so nothing keeps sounding for a deleted session.
    setState(PlaybackState::stop);
    closeAction();
}

QStringList SessionViewController::moreMenuTitles(const Session& session)
{
    // The titles double as keys for moreAction: the clip needs score data, the file needs a
    // regular file on disk, and the rest are always offered in this order.
    QStringList titles;
    if (session.data)
        titles << QStringLiteral("Share Practice Clip");
    if (FileSystem::isRegularFile(session.filePath()))
        titles << QStringLiteral("Share Recording File");
    titles << QStringLiteral("Rename") << QStringLiteral("Move") << QStringLiteral("Delete")
           << QStringLiteral("Cancel");
    return titles;
}

void SessionViewController::moreAction()
{
    if (!sessionStillValid()) {
        closeForDeletedSession();
        return;
    }
    logButton(QStringLiteral("More Session Navigation Action"));
    std::vector<Alert::Action> actions;
    // Handlers hold a guarded pointer, since the sheet can outlive the screen.
    QPointer<SessionViewController> self(this);
    for (const QString& title : moreMenuTitles(*session_)) {
        if (title == QLatin1String("Cancel")) {
            actions.push_back({ tr("Cancel"), Alert::ActionStyle::Cancel, {} });
            continue;
        }
        const auto style
            = title == QLatin1String("Delete") ? Alert::ActionStyle::Destructive : Alert::ActionStyle::Default;
        actions.push_back({ title, style, [self, title] {
                               if (!self)
                                   return;
                               // The more sheet is dismissed before its action runs, so that
                               // action can present its own sheet or alert.
                               if (self->sheet_)
                                   self->sheet_->dismiss(true);
                               const SessionRef session = self->session_;
                               if (title == QLatin1String("Share Practice Clip"))
                                   self->sharePracticeClip(session);
                               else if (title == QLatin1String("Share Recording File"))
                                   self->shareRecordingFile(session);
                               else if (title == QLatin1String("Rename"))
                                   self->showRenameAlert(session);
                               else if (title == QLatin1String("Move"))
                                   self->showMovePicker(session);
                               else if (title == QLatin1String("Delete"))
                                   self->showDeleteAlert(session);
                           } });
    }
    auto* sheet = new ActionSheet(QFileInfo(session_->filePath()).completeBaseName(), std::move(actions));
    // Remembered so a later more-menu choice can dismiss it first.
    sheet_ = sheet;
    // Centred on the screen, without an arrow, when tablet-wide.
    sheet->showFrom(this, this, true);
}

void SessionViewController::sharePracticeSessionFromScoreCell()
{
    logButton(QStringLiteral("Share Practice Session From Score"));
    showShareSheet();
}

// The same availability rules as the more menu, limited to the two share choices.
QStringList SessionViewController::shareSheetTitles(const Session& session)
{
    QStringList titles;
    if (session.data)
        titles << QStringLiteral("Share Practice Clip");
    if (FileSystem::isRegularFile(session.filePath()))
        titles << QStringLiteral("Share Recording File");
    titles << QStringLiteral("Cancel");
    return titles;
}

void SessionViewController::showShareSheet()
{
    if (!sessionStillValid()) {
        closeForDeletedSession();
        return;
    }
    logButton(QStringLiteral("Share Action"));
    std::vector<Alert::Action> actions;
    QPointer<SessionViewController> self(this);
    for (const QString& title : shareSheetTitles(*session_)) {
        if (title == QLatin1String("Cancel")) {
            actions.push_back({ tr("Cancel"), Alert::ActionStyle::Cancel, {} });
            continue;
        }
        // Only two share titles reach here, so anything other than the clip is the recording file.
        actions.push_back({ title, Alert::ActionStyle::Default, [self, title] {
                               if (!self)
                                   return;
                               if (title == QLatin1String("Share Practice Clip"))
                                   self->sharePracticeClip(self->session_);
                               else
                                   self->shareRecordingFile(self->session_);
                           } });
    }
    auto* sheet = new ActionSheet(session_->displayName(), std::move(actions));
    sheet_ = sheet;
    // Centred on the screen, without an arrow, when tablet-wide.
    sheet->showFrom(this, this, true);
}

// The timeline is: the confetti starts invisible; after 1 s it fades in over 1 s, holds for 1.5 s
// and fades out over 0.5 s, after which the view stops.
void SessionViewController::startConfetti()
{
    ZoConfettiView* confetti = ui_->confettiView;
    confetti->setAttribute(Qt::WA_TransparentForMouseEvents);
    confetti->colors
        = { QColor(QStringLiteral("#21CE98")), QColor(QStringLiteral("#E01078")), QColor(QStringLiteral("#1C0C47")) };
    // The confetti image is used when one loads; otherwise the view keeps its current type.
    if (auto picture = ZoConfettiView::image({ ZoConfettiView::ConfettiType::Kind::confetti, {} }))
        confetti->type = ZoConfettiView::ConfettiType::withImage(*picture);
    confetti->intensity = 0.8f;
    confetti->start();
    auto* opacity = new QGraphicsOpacityEffect(confetti);
    opacity->setOpacity(0);
    confetti->setGraphicsEffect(opacity);
    QPointer<QGraphicsOpacityEffect> fade(opacity);
    QPointer<ZoConfettiView> view(confetti);
    // Each animation is parented to the effect and its finished handler uses the effect as
    // context, so both go with the effect and done never runs after it. clock_ is captured by
    // value here.
    auto animate
        = [clock = clock_](QGraphicsOpacityEffect* effect, qreal to, int milliseconds, std::function<void()> done) {
              auto* animation = new QVariantAnimation(effect);
              animation->setStartValue(effect->opacity());
              animation->setEndValue(to);
              animation->setDuration(milliseconds);
              QPointer<QGraphicsOpacityEffect> target(effect);
              connect(animation, &QVariantAnimation::valueChanged, effect, [target](const QVariant& value) {
                  if (target)
                      target->setOpacity(value.toReal());
              });
              connect(animation, &QAbstractAnimation::finished, effect, std::move(done));
              startAnimation(animation, *clock, QAbstractAnimation::DeleteWhenStopped);
          };
    // The steps go with the screen; the effect and the view may go before it.
    QPointer<SessionViewController> self(this);
    clock_
        ->schedule(std::chrono::seconds(1),
            [self, fade, view, animate] {
                // The steps are stored in confettiSteps_ and also check their guards, because the
                // effect or the view can be deleted on its own.
                if (!self || !fade)
                    return;
                animate(fade, 1.0, 1000, [self, fade, view, animate] {
                    if (!self)
                        return;
                    self->clock_
                        ->schedule(std::chrono::milliseconds(1500),
                            [fade, view, animate] {
                                if (!fade)
                                    return;
                                animate(fade, 0.0, 500, [view] {
                                    if (view)
                                        view->stop();
                                });
                            })
                        .disposed(self->confettiSteps_);
                });
            })
        .disposed(confettiSteps_);
}

// No sections give the empty state, both for an invalid session and for a session without note
// history; otherwise section 0 is the score card and section 1 holds the notes.
int SessionViewController::numberOfSections(TableView*) { return invalidAtLoad_ || sessionData_.empty() ? 0 : 2; }

// Section 0 always has exactly one row, the score card.
int SessionViewController::numberOfRows(TableView*, int section) { return section == 0 ? 1 : int(sessionData_.size()); }

TableViewCell* SessionViewController::cellForRow(TableView* table, const TableIndexPath& indexPath)
{
    if (indexPath.section == 0) {
        auto* row = table->dequeueReusableCell<SessionScoreRow>();
        row->card->session = session_;
        row->card->configure();
        if (row->card->shareButton) {
            // A reused card keeps its earlier connections, so they are removed before
            // reconnecting; without this one click would share several times.
            row->card->shareButton->disconnect(this);
            connect(row->card->shareButton, &QPushButton::clicked, this,
                &SessionViewController::sharePracticeSessionFromScoreCell);
        }
        return row;
    }
    // Note rows are filled in willDisplayCell, not here.
    return table->dequeueReusableCell<SessionNoteRow>();
}

qreal SessionViewController::heightForRow(TableView* table, const TableIndexPath& indexPath)
{
    // The card's height follows its texts at the table's width: measure a filled one.
    if (indexPath.section == 0) {
        // A throwaway card is filled like the real one, and its size hint gives the height. The
        // width falls back to 375 while the viewport has no width yet; the height of 400 is only a
        // starting size.
        SessionScoreCell card;
        card.session = session_;
        card.resize(table->viewport()->width() > 0 ? table->viewport()->width() : 375, 400);
        card.configure();
        return card.sizeHint().height();
    }
    // Note rows share one height: that of an unfilled cell.
    return SessionNoteHistoryCell().sizeHint().height();
}

qreal SessionViewController::heightForHeader(TableView*, int section)
{
    // Only the notes section has a visible header; the other gets the least height the table
    // allows.
    return section == 1 ? headerHeight : TableView::leastNormalHeight;
}

QWidget* SessionViewController::viewForHeader(TableView* table, int section)
{
    if (section != 1)
        return nullptr;
    auto* header = new QWidget;
    // The header fills the viewport's width; the two labels below share it evenly through equal
    // stretch.
    header->resize(table->viewport()->width(), int(headerHeight));
    ThemeBinding::backgroundColor(header, QStringLiteral("Global.backgroundColor"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 0, 16, 0);
    for (const auto& [text, alignment] :
        { std::pair { tr("% IN TUNE"), Qt::AlignLeft }, std::pair { tr("AVG TUNING (CENTS)"), Qt::AlignRight } }) {
        auto* label = new QLabel(text, header);
        QFont font = label->font();
        font.setPixelSize(12);
        font.setBold(true);
        label->setFont(font);
        label->setAlignment(alignment | Qt::AlignVCenter);
        ThemeBinding::textColor(label, QStringLiteral("Global.textColor"));
        layout->addWidget(label, 1);
    }
    auto* shadow = new QGraphicsDropShadowEffect(header);
    shadow->setColor(QColor(0, 0, 0, 26));
    shadow->setOffset(0, 1);
    // A zero blur turns the shadow into a thin line under the header, one pixel down.
    shadow->setBlurRadius(0);
    header->setGraphicsEffect(shadow);
    return header;
}

void SessionViewController::willDisplayCell(TableView*, TableViewCell* cell, const TableIndexPath& indexPath)
{
    if (auto* score = dynamic_cast<SessionScoreRow*>(cell)) {
        // Called on every display; the card itself decides whether the entrance plays.
        score->card->animateScore();
        return;
    }
    // The index is checked against sessionData_, so a row shown after the data shrinks is left as
    // it is.
    if (auto* note = dynamic_cast<SessionNoteRow*>(cell); note && indexPath.row < int(sessionData_.size())) {
        // The layout is activated before the card is configured, so it measures at its final size.
        note->layout()->activate();
        note->card->noteHistory = sessionData_[size_t(indexPath.row)];
        note->card->configure();
    }
}

EmptyStateText SessionViewController::titleForEmptyState(EmptyStateView*)
{
    QFont font;
    font.setPixelSize(18);
    font.setBold(true);
    return { emptyStateTitle(), font };
}

EmptyStateText SessionViewController::descriptionForEmptyState(EmptyStateView*)
{
    QFont font;
    font.setPixelSize(14);
    return { emptyStateDescription(), font };
}

// The empty state appears only while the practice-score setting is on.
bool SessionViewController::emptyStateShouldDisplay(EmptyStateView*) { return Settings::shared().bCreatePracticeScore; }

QString SessionViewController::emptyStateTitle() { return tr("No Practice Session Score or Stats"); }

QString SessionViewController::emptyStateDescription()
{
    return tr("Start a new session to get a practice session score and detailed stats. 😀");
}

void SessionViewController::viewWillAppear(bool)
{
    // viewDidLoad shows the button from recordAgain_ alone; here an invalid session hides it as
    // well.
    ui_->recordAgainButton->setVisible(recordAgain_ && !invalidAtLoad_);
}

void SessionViewController::viewDidAppear(bool)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(sessionPage));
}

void SessionViewController::viewWillDisappear(bool)
{
    // Leaving during playback calls stop rather than pause; a paused or stopped player is left
    // alone.
    if (state_ == PlaybackState::play)
        setState(PlaybackState::stop);
}

#include "SessionViewController.moc"
