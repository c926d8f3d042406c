/*
 * Floats a Start Recording strip over the bottom of this navigation screen and places it from a
 * single bottom offset. On load, the resting offset is chosen for the current width and the
 * analyze-session notifications are observed; each notification animates the offset to its raised
 * or resting value. Resizes, animation steps and `setPopupBarRoom` each rerun `placeStrip`, which
 * moves the strip and lays the screens out again, so a session screen's bottom inset follows the
 * strip. A click reaches the record delegate only while its lifetime object exists and no save is
 * under way.
 */
#include "sessions/SessionsNavigationController.h"

#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/TabletWidth.h"
#include "platform/gui/ThemeBinding.h"
#include "sessions/SessionEmptyViewController.h"
#include "sessions/SessionViewController.h"
#include "ui/ViewAlpha.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QVariantAnimation>

// The strip takes the clicks of its whole area, margins included; the button inside only
// shows.
class StartRecordingStrip : public QWidget {
public:
    explicit StartRecordingStrip(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("startRecordingView"));
    }
    // Set by the navigation controller; while it is empty, clicks do nothing.
    std::function<void()> onClick;

protected:
    // Accepting the press keeps it from reaching the widgets below and makes the strip receive the
    // matching release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // Only a release inside the strip counts, so pressing and then dragging off before letting
        // go starts nothing.
        if (rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

SessionsNavigationController::SessionsNavigationController(ViewController* root, QWidget* parent)
    : NavigationController(root, parent)
    , strip_(new StartRecordingStrip(this))
    , button_(new QPushButton(tr("Start Recording"), strip_))
{
    setObjectName(QStringLiteral("sessionsNavigationController"));
    button_->setObjectName(QStringLiteral("startRecordingButton"));
    // The button lets mouse events through to the strip, so every press goes through
    // `startRecordingAction` and its saving check.
    button_->setAttribute(Qt::WA_TransparentForMouseEvents);
    button_->setFocusPolicy(Qt::NoFocus);
    // A radius of half the 56-pixel height, 28 pixels, fully rounds both ends of the button.
    button_->setStyleSheet(QStringLiteral("QPushButton { background-color: #FF3B30; color: white; border: none;"
                                          " border-radius: %1px; font-weight: bold; font-size: 17px; }")
                               .arg(buttonHeight / 2));
    strip_->onClick = [this] { startRecordingAction(); };
    // Shows around the strip below a screen that ends above it.
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    // Placed at once with the default phone offset; `viewDidLoad` then applies the offset for the
    // actual width.
    addFloatingView(strip_);
    placeStrip();
}

SessionsNavigationController::~SessionsNavigationController()
{
    // Each notification observer added in `viewDidLoad` is removed here, so no callback outlives
    // the controller.
    for (const Disposable& observer : observers_)
        observer.dispose();
}

void SessionsNavigationController::setRecordDelegate(SessionsRecordDelegate* delegate, QObject* lifetime)
{
    recordDelegate_ = delegate;
    // The delegate pointer is raw; only the QPointer to `lifetime` shows whether it is still
    // usable, so a null or destroyed lifetime disables it.
    recordDelegateLifetime_ = lifetime;
}

SessionsRecordDelegate* SessionsNavigationController::recordDelegate() const
{
    return recordDelegateLifetime_ ? recordDelegate_ : nullptr;
}

QWidget* SessionsNavigationController::startRecordingView() const { return strip_; }
QPushButton* SessionsNavigationController::startRecordingButton() const { return button_; }

void SessionsNavigationController::setSavingRecording(bool saving)
{
    // Setting the same state twice leaves the text and dimming as they are.
    if (saving == saving_)
        return;
    saving_ = saving;
    button_->setText(saving ? tr("Saving Recording…") : tr("Start Recording"));
    // Dimmed as a disabled button would be; the button itself only ever shows.
    ViewAlpha::set(button_, saving ? 0.5 : 1.0);
}

void SessionsNavigationController::startRecordingAction()
{
    if (saving_)
        return;
    if (SessionsRecordDelegate* delegate = recordDelegate())
        delegate->startRecording();
}

void SessionsNavigationController::viewDidLoad()
{
    NavigationController::viewDidLoad();
    // Load jumps straight to resting without animation: -59 when tablet-wide, -49 otherwise.
    restingOffset_ = isTabletWide(this) ? restingOffsetTablet : restingOffsetPhone;
    bottomOffset_ = restingOffset_;
    placeStrip();
    // The observers outlive nothing only because the destructor disposes them; `self` still guards
    // a notice delivered while this screen is being torn down.
    QPointer<SessionsNavigationController> self(this);
    auto& center = NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(NotificationName::didSelectAnalyzeSession, [self](const Notification&) {
        if (self)
            self->moveStrip(true);
    }));
    observers_.push_back(center.addObserver(NotificationName::didStopAnalyzeSession, [self](const Notification&) {
        if (self)
            self->moveStrip(false);
    }));
}

void SessionsNavigationController::moveStrip(bool raised)
{
    // Absolute positions for the width of the moment, so repeated notices never add up.
    const bool tablet = isTabletWide(this);
    const int target = raised ? (tablet ? raisedOffsetTablet : raisedOffsetPhone)
                              : (tablet ? restingOffsetTablet : restingOffsetPhone);
    // The resting offset is refreshed for the current width, so `startRecordingBottomOffset`
    // measures the raise against the right baseline.
    restingOffset_ = tablet ? restingOffsetTablet : restingOffsetPhone;
    // A move already running is stopped where it is; the new animation starts from that partway
    // offset, so reversing mid-move does not jump.
    if (animation_) {
        animation_->stop();
        animation_->deleteLater();
    }
    auto* animation = new QVariantAnimation(this);
    animation_ = animation;
    animation->setStartValue(bottomOffset_);
    animation->setEndValue(target);
    animation->setDuration(moveMilliseconds);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        bottomOffset_ = value.toInt();
        placeStrip();
    });
    // The end value is set exactly on finish in case the last `valueChanged` step fell short of
    // it.
    connect(animation, &QAbstractAnimation::finished, this, [this, target] {
        bottomOffset_ = target;
        placeStrip();
    });
    // The animation deletes itself when stopped, and `animation_` then reads null.
    startAnimation(animation, transitionScheduler(), QAbstractAnimation::DeleteWhenStopped);
}

int SessionsNavigationController::startRecordingBottomOffset() const
{
    // The part of the raise the host's room for the bar has not already made.
    const int raise = restingOffset_ - bottomOffset_;
    // On a phone at full raise, raise = -49 - (-101) = 52; with 30 points of bar room the strip
    // moves max(0, 52 - 30) = 22, giving -71, while 60 points of room leave it at -49.
    return restingOffset_ - std::max(0, raise - popupBarRoom_);
}

void SessionsNavigationController::setPopupBarRoom(int points)
{
    // Negative room is clamped to zero, so it can never push the strip further up.
    popupBarRoom_ = std::max(0, points);
    placeStrip();
}

void SessionsNavigationController::placeStrip()
{
    // The strip's bottom edge sits the offset below the screen's bottom edge; at -49 on a 700-high
    // screen its top is 700 - 49 - 88 = 563.
    strip_->setGeometry(0, height() + startRecordingBottomOffset() - stripHeight, width(), stripHeight);
    // The button is inset 16 points on each side; on a screen narrower than 32 points its width is
    // clamped to zero.
    button_->setGeometry(stripMargin, stripMargin, std::max(0, width() - 2 * stripMargin), buttonHeight);
    // Relayout lets `screenBottomInset` follow the strip's new place.
    layoutScreensAgain();
}

int SessionsNavigationController::screenBottomInset(const ViewController* screen) const
{
    // A session's playback bar stays above the strip; lists scroll under it.
    if (!qobject_cast<const SessionViewController*>(screen))
        return 0;
    // The session screen is inset by the strip's height minus its offset: 88 - (-49) = 137 points
    // at phone rest.
    return std::max(0, stripHeight - startRecordingBottomOffset());
}

void SessionsNavigationController::resizeEvent(QResizeEvent* event)
{
    NavigationController::resizeEvent(event);
    placeStrip();
}

bool SessionsNavigationController::collapseSecondaryOntoPrimary(SplitView*, ViewController* secondary)
{
    return qobject_cast<SessionEmptyViewController*>(secondary) != nullptr;
}
