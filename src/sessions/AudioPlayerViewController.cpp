/*
 * Runs the mini player bar for one session's recording. A speed table gives each PlaybackSpeed its
 * percent, the value sent to the patch and its two titles. viewDidLoad sizes the bar and calls
 * setupPlayer, which styles it, observes the session row, loads the waveform, enters stop, and
 * installs the tap filter and the background observer. setState feeds stateChanged, which turns
 * each transition into AudioPlayerService messages and adds or removes the progress listener.
 * Reported progress goes through receiveFloat and updateProgress to the slider and time labels.
 * User slider moves go back out as play-head messages, and settingProgress_ keeps code-set values
 * from echoing.
 */
#include "sessions/AudioPlayerViewController.h"

#include "audio/PatchMessages.h"
#include "model/Formatting.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/VeltoroAnalytics.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/ThemeManager.h"
#include "platform/gui/TopMostScreen.h"
#include "platform/gui/ViewLayerProperties.h"
#include "platform/gui/WaveformView.h"
#include "sessions/SessionImages.h"
#include "ui/Banners.h"
#include "ui/PlayPauseButton.h"
#include "ui/ViewAlpha.h"
#include "ui_AudioPlayerViewController.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {

// Page name attached to every analytics event this player logs.
const QString page = QStringLiteral("Mini Player");
// The slider counts hundredths of a percent, so scrubbing a long file is not coarse.
constexpr int sliderStepsPerPercent = 100;

// One row per speed. row() indexes the table by the enum's integer value, so the rows must stay in
// the enum's declaration order.
struct SpeedRow {
    AudioPlayerViewController::PlaybackSpeed speed;
    int rawValue;
    float value;
    const char16_t* buttonTitle;
    const char16_t* sheetTitle;
};
using Speed = AudioPlayerViewController::PlaybackSpeed;
// Ten rows, in the same order as PlaybackSpeed and allSpeeds; inserting a speed means inserting
// its row at the matching position.
constexpr SpeedRow speedTable[] = {
    { Speed::percent0, 0, 0.0f, u"0\u00D7", u"0\u00D7 (Hold note by moving slider)" },
    { Speed::percent25, 25, 25.0f, u"\u00BC\u00D7", u"\u00BC\u00D7" },
    { Speed::percent50, 50, 50.0f, u"\u00BD\u00D7", u"\u00BD\u00D7" },
    { Speed::percent75, 75, 75.0f, u"\u00BE\u00D7", u"\u00BE\u00D7" },
    { Speed::percent100, 100, 100.0f, u"1\u00D7", u"1\u00D7 (Original)" },
    { Speed::percent125, 125, 125.0f, u"1\u00BC\u00D7", u"1\u00BC\u00D7" },
    { Speed::percent150, 150, 150.0f, u"1\u00BD\u00D7", u"1\u00BD\u00D7" },
    { Speed::percent175, 175, 175.0f, u"1\u00BE\u00D7", u"1\u00BE\u00D7" },
    { Speed::percent200, 200, 200.0f, u"2\u00D7", u"2\u00D7" },
    { Speed::percent300, 300, 300.0f, u"3\u00D7", u"3\u00D7" },
};
// Indexes by the enum's underlying integer: percent125 is 5, which gives the row with rawValue 125
// and button title 1¼×.
const SpeedRow& row(Speed speed) { return speedTable[static_cast<int>(speed)]; }

void logButton(const QString& name) { VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(name, page)); }

} // namespace

int AudioPlayerViewController::rawValue(PlaybackSpeed speed) { return row(speed).rawValue; }

// Linear search over the table: 125 gives percent125, while 60 or any other unlisted value gives
// nullopt.
std::optional<AudioPlayerViewController::PlaybackSpeed> AudioPlayerViewController::speed(int rawValue)
{
    for (const SpeedRow& entry : speedTable) {
        if (entry.rawValue == rawValue)
            return entry.speed;
    }
    return std::nullopt;
}

float AudioPlayerViewController::floatValue(PlaybackSpeed speed) { return row(speed).value; }

QString AudioPlayerViewController::buttonTitle(PlaybackSpeed speed)
{
    return QString::fromUtf16(row(speed).buttonTitle);
}

QString AudioPlayerViewController::sheetTitle(PlaybackSpeed speed) { return QString::fromUtf16(row(speed).sheetTitle); }

// progressListener_ tags each value it hears as playbackPercent, so the source check in
// receiveFloat lets it through.
AudioPlayerViewController::AudioPlayerViewController(SessionRef session, QWidget* parent)
    : ViewController(parent)
    , ui_(std::make_unique<Ui::AudioPlayerViewController>())
    , waveform_(new WaveformView())
    , session_(std::move(session))
    , progressListener_([this](float value) { receiveFloat(value, patch::filePlayer::playbackPercent); })
{
    setObjectName(QStringLiteral("AudioPlayerViewController"));
    ui_->setupUi(this);
    waveform_->setObjectName(QStringLiteral("waveform"));
    // Parented to the controller and hidden until setupPlayer moves it into the waveformView
    // container and shows it.
    waveform_->setParent(this);
    waveform_->hide();
    connect(ui_->playPauseButton, &QAbstractButton::clicked, this, [this] { playPauseAction(); });
    connect(ui_->closeButton, &QAbstractButton::clicked, this, [this] { closeAction(); });
    connect(ui_->speedButton, &QAbstractButton::clicked, this, [this] { speedChangeAction(); });
    connect(ui_->tunerButton, &QAbstractButton::clicked, this, [this] { tunerAction(); });
    // Marks the press as a scrub. Event filters see the press before the slider handles it, so
    // eventFilter's reset of handleGrabbed_ runs first and this true survives until the release.
    connect(ui_->progressView, &QSlider::sliderPressed, this, [this] { handleGrabbed_ = true; });
    // setProgressValue raises settingProgress_, so only user moves (drag or arrow keys) reach
    // progressChangedAction and send a play-head.
    connect(ui_->progressView, &QSlider::valueChanged, this, [this] {
        if (!settingProgress_)
            progressChangedAction();
    });
    // The tuner button starts with the look of the tuner state it starts in.
    showTunerState();
    // While a take records the tuner hears the microphone: the button shows it off, and
    // cannot turn it on, until the take ends.
    connect(&AudioPlayerService::shared(), &AudioPlayerService::throughTunerHeldChanged, this,
        [this] { showTunerState(); });
    connect(&AudioPlayerService::shared(), &AudioPlayerService::playFailed, this,
        [this](uint64_t file, const QString& error) {
            // Ignores failures for any file other than the one last handed to the service, and
            // failures that arrive after the player already stopped.
            if (file != playingFile_ || state_ == PlaybackState::stop)
                return;
            // The file did not start: back to stop rather than playing silence.
            setState(PlaybackState::stop);
            showNotification(QStringLiteral("Oops"), error);
        });
}

AudioPlayerViewController::~AudioPlayerViewController()
{
    // Stops the application-background notification; the observer's QPointer capture also covers
    // calls that arrive after destruction.
    backgroundObserver_.dispose();
    qCInfo(lcApp) << "removed popup view controller";
}

QSize AudioPlayerViewController::sizeHint() const
{
    // Invalid until viewDidLoad sets it; before that the base class hint is used.
    if (preferredContentSize_.isValid())
        return preferredContentSize_;
    return ViewController::sizeHint();
}

QSlider* AudioPlayerViewController::progressView() const { return ui_->progressView; }
QLabel* AudioPlayerViewController::playbackFilenameLabel() const { return ui_->playbackFilenameLabel; }
QLabel* AudioPlayerViewController::playbackEndTimeLabel() const { return ui_->playbackEndTimeLabel; }
QLabel* AudioPlayerViewController::playbackStartTimeLabel() const { return ui_->playbackStartTimeLabel; }
QWidget* AudioPlayerViewController::waveformView() const { return ui_->waveformView; }
PlayPauseButton* AudioPlayerViewController::playPauseButton() const { return ui_->playPauseButton; }
QPushButton* AudioPlayerViewController::closeButton() const { return ui_->closeButton; }
QPushButton* AudioPlayerViewController::speedButton() const { return ui_->speedButton; }
QPushButton* AudioPlayerViewController::tunerButton() const { return ui_->tunerButton; }

double AudioPlayerViewController::progressValue() const
{
    // Slider steps back to percent: 2550 gives 25.5.
    return double(ui_->progressView->value()) / sliderStepsPerPercent;
}

// Rounds to the nearest step: 12.345 percent gives lround(1234.5) = 1235. The flag around setValue
// keeps the valueChanged handler from sending this value back as a play-head.
void AudioPlayerViewController::setProgressValue(double percent)
{
    settingProgress_ = true;
    ui_->progressView->setValue(int(std::lround(percent * sliderStepsPerPercent)));
    settingProgress_ = false;
}

// False for a null session or one marked invalidated; setupPlayer, updateProgress and
// layoutWaveform do nothing then.
bool AudioPlayerViewController::sessionIsValid() const { return session_ && !session_->isInvalidated(); }

// Dereferences session_, so callers test sessionIsValid first. An empty path, a missing path or a
// directory gives false.
bool AudioPlayerViewController::fileExists() const
{
    const QString path = session_->filePath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void AudioPlayerViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Full primary-screen width, or the bar's own width if there is no screen, by the fixed
    // preferredHeight.
    preferredContentSize_ = QSize(screen ? screen->geometry().width() : width(), preferredHeight);
    updateGeometry();
    setupPlayer();
}

void AudioPlayerViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(page));
}

void AudioPlayerViewController::setupPlayer()
{
    // With no valid session the bar stays unstyled, unobserved and without tap or background
    // handling.
    if (!sessionIsValid())
        return;

    ui_->playPauseButton->kScale = playPauseScale;
    ui_->playPauseButton->layoutSubviews();

    // Back to 1× and sent to the service. state_ is not play here, so no unpause follows.
    speed_ = PlaybackSpeed::percent100;
    applySpeed();

    setAutoFillBackground(false);

    QSlider* slider = ui_->progressView;
    // 0 to 10000 steps, that is 0 to 100 percent in hundredths.
    slider->setRange(0, 100 * sliderStepsPerPercent);
    // A click on the track beside the play-head moves nothing (it is a tap on the bar);
    // the arrow keys step by one percent.
    slider->setPageStep(0);
    slider->setSingleStep(sliderStepsPerPercent);
    const QString thumb = SessionImages::path(QStringLiteral("analyze_player_thumb"));
    // Clear tracks over the waveform; the thumb is the play-head bar, white.
    slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { background: transparent; border: none; "
                                         "height: 24px; }"
                                         "QSlider::handle:horizontal, QSlider::handle:horizontal:pressed { "
                                         "image: url(%1); background: white; width: 3px; margin: 0; "
                                         "border-radius: 1px; }")
                              .arg(thumb));

    const QColor white(Qt::white);
    ui_->playPauseButton->playPauseShapeLayer.fillColor = white;
    ui_->playPauseButton->update();
    for (QLabel* label : { ui_->playbackFilenameLabel, ui_->playbackStartTimeLabel, ui_->playbackEndTimeLabel }) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, white);
        label->setPalette(palette);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    }
    ui_->speedButton->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: "
                                                   "transparent; font-weight: bold; }"));
    const QString iconButton = QStringLiteral("QPushButton { border: none; background: transparent; }");
    ui_->closeButton->setStyleSheet(iconButton);
    ui_->tunerButton->setStyleSheet(iconButton);
    const qreal ratio = devicePixelRatioF();
    ui_->closeButton->setIcon(SessionImages::image(QStringLiteral("icon_player_close"), QSize(20, 20), white, ratio));
    ui_->tunerButton->setIcon(SessionImages::image(QStringLiteral("icon_player_tuner"), QSize(20, 20), white, ratio));
    ui_->closeButton->setIconSize(QSize(20, 20));
    ui_->tunerButton->setIconSize(QSize(20, 20));
    ui_->playbackStartTimeLabel->setText(QStringLiteral("00:00"));
    // The patch plays through the tuner as the button shows, whatever an earlier player
    // left it at.
    applyTunerState();

    const QColor grey(70, 70, 70);
    waveform_->doesAllowScrubbing = false;
    waveform_->doesAllowStretch = false;
    waveform_->doesAllowScroll = false;
    waveform_->setBackgroundColor(grey);
    if (std::optional<QColor> tint = ThemeManager::shared().color(QStringLiteral("Global.tintColor")))
        waveform_->setWavesColor(*tint);
    QWidget* container = ui_->waveformView;
    container->setAutoFillBackground(true);
    QPalette palette = container->palette();
    palette.setColor(QPalette::Window, grey);
    container->setPalette(palette);
    QColor border(Qt::white);
    border.setAlphaF(0.2f);
    ViewLayerProperties::setBorderColor(container, border);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A one-physical-pixel border: a device pixel ratio of 2 gives a width of 0.5.
    ViewLayerProperties::setBorderWidth(container, 1.0 / (screen ? screen->devicePixelRatio() : 1.0));
    ViewLayerProperties::setCornerRadius(container, 4);
    // A margin-free layout makes the waveform fill its rounded, bordered container.
    auto* pin = new QVBoxLayout(container);
    pin->setContentsMargins(0, 0, 0, 0);
    waveform_->setParent(container);
    pin->addWidget(waveform_);
    waveform_->show();

    observeSession(session_);

    // Without a readable regular file the labels and waveform stay empty and the stop handler is
    // not run here.
    if (fileExists()) {
        const QString path = session_->filePath();
        ui_->playbackFilenameLabel->setText(QFileInfo(path).completeBaseName());
        ui_->playbackEndTimeLabel->setText(formatDuration(session_->duration));
        waveform_->setAudioURL(path);
        // Speed reset again, then the stop handler sends stop, zeroes the slider and sends
        // play-head 0, so the patch starts from a known position.
        speed_ = PlaybackSpeed::percent100;
        applySpeed();
        setState(PlaybackState::stop);
    }

    // Filters the controller and every child that exists now; widgets created later are not
    // watched for taps.
    installTapFilter(this);
    // eventFilter ignores all events until this is set.
    tapRecognizerInstalled_ = true;

    // Captures a QPointer, so a background notification after the player is gone does nothing.
    backgroundObserver_
        = NotificationCenter::defaultCenter().addObserver(NotificationName::applicationDidEnterBackground,
            [player = QPointer<AudioPlayerViewController>(this)](const Notification&) {
                if (player)
                    player->applicationDidEnterBackground();
            });
}

// Skips a null session or one whose id is not in the database; otherwise replaces any earlier
// observation.
void AudioPlayerViewController::observeSession(const SessionRef& session)
{
    if (!session)
        return;
    Database& database = SessionStore::shared().database();
    if (!database.exists<Session>(session->id))
        return;
    const QString key = session->id;
    sessionObservation_ = database.observe<Session>(
        key, [player = QPointer<AudioPlayerViewController>(this), key](const DatabaseChange& change) {
            if (!player)
                return;
            // A deleted row ends the observation and closes the player, which stops playback and
            // asks the host to dismiss.
            if (change.deleted) {
                player->sessionObservation_.invalidate();
                player->closeAction();
                return;
            }
            // Only a filename change updates the bar. The row is re-read by key, and a failed read
            // closes the player like a deletion.
            if (!change.changedFields.contains(QStringLiteral("filename")))
                return;
            const std::optional<Session> row = SessionStore::shared().database().object<Session>(key);
            if (!row) {
                qCInfo(lcApp).noquote() << "An error occurred: "
                        + QStringLiteral("the session %1 could not be read").arg(key);
                player->sessionObservation_.invalidate();
                player->closeAction();
                return;
            }
            // A row with no filename keeps the label as it was.
            if (row->filename())
                player->ui_->playbackFilenameLabel->setText(QFileInfo(*row->filename()).completeBaseName());
        });
}

// Always runs stateChanged, even for the same state. stateChanged may call setState again (stop
// after a failed start), which nests a second run.
void AudioPlayerViewController::setState(PlaybackState state)
{
    const PlaybackState previous = state_;
    state_ = state;
    stateChanged(previous);
}

void AudioPlayerViewController::stateChanged(PlaybackState previous)
{
    AudioPlayerService& service = AudioPlayerService::shared();
    PlayPauseButton* button = ui_->playPauseButton;
    switch (state_) {
    case PlaybackState::play: {
        if (button->isPaused())
            button->setPaused(false, true);
        // The listener is added only on entering play, so a repeated setState(play) does not add
        // it twice.
        if (previous != PlaybackState::play)
            progressListener_.add();
        // Speed is sent on every entry to play, so the patch plays at the shown speed whichever
        // state came before.
        service.sendSpeed(floatValue(speed_));
        // Only pause resumes and only stop starts the file; play to play sends nothing more.
        if (previous == PlaybackState::pause) {
            service.sendUnpause();
        } else if (previous == PlaybackState::stop && sessionIsValid()) {
            // Only a regular file is handed to the player: a named pipe would block its
            // reading for ever.
            if (fileExists()) {
                // Decoded on a worker; what the player sends meanwhile follows the file.
                playingFile_ = service.playFile(session_->filePath());
            } else {
                // If the readability check passes after all, its error text is replaced by the
                // fixed message; otherwise the error string as the check left it is shown.
                QString error;
                if (FileSystem::canReadRegularFile(session_->filePath(), &error))
                    error = QStringLiteral("The recording is not there any more.");
                // Nothing reached the patch: back to stop rather than playing silence.
                setState(PlaybackState::stop);
                showNotification(QStringLiteral("Oops"), error);
            }
        }
        break;
    }
    case PlaybackState::pause:
        // Removing the listener means no progress arrives while paused; the slider and times then
        // follow only the user's hand.
        service.sendPause();
        if (!button->isPaused())
            button->setPaused(true, true);
        progressListener_.remove();
        break;
    case PlaybackState::stop:
        // The slider is zeroed through setProgressValue, which sends nothing, so play-head 0 is
        // sent explicitly afterwards.
        service.sendStop();
        if (!button->isPaused())
            button->setPaused(true, true);
        progressListener_.remove();
        setProgressValue(0);
        service.sendPlayhead(0.0f);
        break;
    }
}

void AudioPlayerViewController::playPauseAction()
{
    // Toggles between play and pause; from stop, play starts the file from the beginning.
    switch (state_) {
    case PlaybackState::play:
        setState(PlaybackState::pause);
        logButton(QStringLiteral("Pause Audio File"));
        break;
    case PlaybackState::pause:
        setState(PlaybackState::play);
        logButton(QStringLiteral("Play Audio File"));
        break;
    case PlaybackState::stop:
        setState(PlaybackState::play);
        logButton(QStringLiteral("Stop Audio File"));
        break;
    }
}

// Updates the button title and sends the speed; while playing, an unpause is sent right after the
// speed.
void AudioPlayerViewController::applySpeed()
{
    ui_->speedButton->setText(buttonTitle(speed_));
    AudioPlayerService& service = AudioPlayerService::shared();
    service.sendSpeed(floatValue(speed_));
    if (state_ == PlaybackState::play)
        service.sendUnpause();
}

// Builds one sheet action per speed in allSpeeds order, plus Cancel, and shows the sheet from the
// top-most screen.
void AudioPlayerViewController::speedChangeAction()
{
    logButton(QStringLiteral("Change Speed"));
    std::vector<Alert::Action> actions;
    const QPointer<AudioPlayerViewController> player(this);
    for (PlaybackSpeed choice : allSpeeds) {
        // Each action holds a QPointer, so a choice made after the player is gone changes nothing.
        actions.push_back({ sheetTitle(choice), Alert::ActionStyle::Default, [player, choice] {
                               if (!player)
                                   return;
                               player->speed_ = choice;
                               player->applySpeed();
                               VeltoroAnalytics::shared().log(
                                   VeltoroAppEvent::miniPlayerSpeedChanged(rawValue(choice)));
                           } });
    }
    // Cancel has an empty handler, so it only closes the sheet.
    actions.push_back({ QStringLiteral("Cancel"), Alert::ActionStyle::Cancel, {} });

    // Tries the top-most screen of this window, then any top-most screen; with neither, no sheet
    // is shown.
    ViewController* presenter = topMostScreen(window());
    if (!presenter)
        presenter = topMostScreen();
    if (!presenter)
        return;
    auto* sheet = new ActionSheet(QStringLiteral("Playback Speed"), std::move(actions));
    // speedSheet_ is a QPointer, so it becomes null once the sheet is deleted.
    speedSheet_ = sheet;
    // A popover (tablet-wide) is centred on the player, without an arrow.
    sheet->showFrom(presenter, this, true);
}

void AudioPlayerViewController::tunerAction()
{
    // Flips on and off, sends the new state to the service and shows a notification. While the
    // tuner is held the button is disabled, so this is not reached then.
    const bool turningOn = tunerState_ == TunerState::off;
    tunerState_ = turningOn ? TunerState::on : TunerState::off;
    applyTunerState();
    showNotification(
        turningOn ? QStringLiteral("Enabled") : QStringLiteral("Disabled"), QStringLiteral("Play through tuner"));
    VeltoroAnalytics::shared().log(VeltoroAppEvent::miniPlayerPlayThroughTunerChanged(turningOn));
}

void AudioPlayerViewController::applyTunerState()
{
    AudioPlayerService::shared().sendThroughTuner(tunerState_ == TunerState::on);
    showTunerState();
}

void AudioPlayerViewController::showTunerState()
{
    // Lit (alpha 1) only when on and not held. On and held gives alpha 0.2, a disabled button and
    // the tooltip.
    const bool held = AudioPlayerService::shared().isThroughTunerHeld();
    const bool heard = tunerState_ == TunerState::on && !held;
    ViewAlpha::set(ui_->tunerButton, heard ? 1.0 : 0.2);
    ui_->tunerButton->setEnabled(!held);
    ui_->tunerButton->setToolTip(held ? tr("The tuner hears the microphone while you record") : QString());
}

void AudioPlayerViewController::receiveFloat(float value, const std::string& source)
{
    // Drops other sources, NaN and infinity, and zero or negative values, so a report of 0 never
    // moves the slider or times.
    if (source != patch::filePlayer::playbackPercent || !std::isfinite(value) || value <= 0.0f)
        return;
    // After the main-queue work already waiting; a player gone by then has nothing to update.
    QMetaObject::invokeMethod(
        this, [this, value] { updateProgress(value); }, Qt::QueuedConnection);
}

void AudioPlayerViewController::updateProgress(float percent)
{
    if (!sessionIsValid())
        return;
    // The musician's hand on the play-head wins over a position reported before it moved.
    if (!ui_->progressView->isSliderDown())
        setProgressValue(percent);
    showTimes(percent);
    // At or past 100 percent, stop is sent and the stop handler then runs, resetting the slider to
    // 0 and the play-head.
    if (percent >= 100.0f) {
        AudioPlayerService::shared().sendStop();
        setState(PlaybackState::stop);
    }
}

void AudioPlayerViewController::showTimes(double percent)
{
    // Remaining time is the duration minus elapsed: 25 percent of 200 s shows 50 s elapsed and 150
    // s left.
    const double duration = session_->duration;
    const double elapsed = percent / 100.0 * duration;
    ui_->playbackStartTimeLabel->setText(formatDuration(elapsed));
    ui_->playbackEndTimeLabel->setText(formatDuration(duration - elapsed));
}

void AudioPlayerViewController::progressChangedAction()
{
    // Runs on every user move of the slider, including arrow-key steps, and sends the new position
    // in percent.
    AudioPlayerService::shared().sendPlayhead(float(progressValue()));
    // A paused or stopped file reports no position: the times follow the hand.
    if (sessionIsValid())
        showTimes(progressValue());
}

void AudioPlayerViewController::closeAction()
{
    // Stops playback before dismissing, so the patch is not left playing once the bar is gone;
    // dismissPopup may be unset.
    logButton(QStringLiteral("Close"));
    setState(PlaybackState::stop);
    if (dismissPopup)
        dismissPopup();
}

void AudioPlayerViewController::applicationDidEnterBackground()
{
    // The guard keeps a background event from resending stop messages and resetting the play-head
    // when already stopped.
    if (state_ != PlaybackState::stop)
        setState(PlaybackState::stop);
}

void AudioPlayerViewController::tapAction()
{
    // Does nothing if the host has not set showFullPopup.
    if (showFullPopup)
        showFullPopup();
}

bool AudioPlayerViewController::gestureRecognizerShouldReceiveTouch(const QWidget* view) const
{
    // Any QAbstractButton subclass (play/pause, close, speed, tuner) is refused; every other
    // widget, including the slider and labels, may open the content.
    return !qobject_cast<const QAbstractButton*>(view);
}

void AudioPlayerViewController::installTapFilter(QWidget* root)
{
    // Each filtered widget reports its presses and releases to eventFilter before receiving them.
    root->installEventFilter(this);
    for (QWidget* child : root->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void AudioPlayerViewController::mousePressEvent(QMouseEvent* event)
{
    // Presses that no child takes end here, so their release comes back to the bar.
    event->accept();
}

bool AudioPlayerViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Before setupPlayer finishes, and for non-widget objects, events pass straight to the base
    // filter.
    if (!tapRecognizerInstalled_ || !watched->isWidgetType())
        return ViewController::eventFilter(watched, event);
    auto* view = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        // The first widget to see a press is the one under the pointer.
        if (!pressedView_ || !pressedView_->isAncestorOf(view)) {
            pressedView_ = view;
            handleGrabbed_ = false;
        }
        // Only a left-button press can become a tap.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            pressedView_ = nullptr;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Taking and clearing pressedView_ means that a later release seen by another filtered
        // widget finds no press and cannot fire a second tap.
        QPointer<QWidget> pressed = std::exchange(pressedView_, nullptr);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press that took the slider's play-head is a scrub, not a tap.
        if (pressed && !std::exchange(handleGrabbed_, false) && mouse->button() == Qt::LeftButton
            && view->rect().contains(mouse->position().toPoint()) && gestureRecognizerShouldReceiveTouch(pressed))
            tapAction();
    }
    // Never consumes an event, so buttons and the slider still get their clicks.
    return ViewController::eventFilter(watched, event);
}

void AudioPlayerViewController::layoutWaveform()
{
    // Reloads the waveform from the file on every resize, as long as the session is valid and the
    // file exists.
    if (sessionIsValid() && fileExists())
        waveform_->setAudioURL(session_->filePath());
}

void AudioPlayerViewController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    layoutWaveform();
}
