/*
 * Builds the about card from its interface file, forwards each button's click to the matching
 * callback, and plays a one-time entrance. The first cellUpdate builds the entrance. It starts at
 * once if the cell is visible; otherwise showEvent starts it at the first show. Opacity effects
 * drive the fades and are removed when the entrance finishes.
 */
#include "settings/SettingsAboutCell.h"

#include "platform/Resources.h"
#include "platform/gui/ThemeBinding.h"
#include "ui/RotatingButton.h"
#include "ui_SettingsAboutCell.h"

#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QParallelAnimationGroup>
#include <QPauseAnimation>
#include <QPropertyAnimation>

namespace {

// The image an interface file names in a view's "imageName" property, from the resources.
void loadNamedImage(QLabel* view)
{
    const QString name = view->property("imageName").toString();
    const QString path = name.isEmpty() ? QString() : Resources::path(name);
    // An empty name, or a name the resources do not resolve, leaves the label's pixmap as it was.
    // Otherwise the pixmap is a square as wide as the label's maximum width.
    if (!path.isEmpty())
        view->setPixmap(QIcon(path).pixmap(QSize(view->maximumWidth(), view->maximumWidth())));
}

QGraphicsOpacityEffect* opacityOf(QWidget* view)
{
    // Reuses the view's opacity effect if it has one, so repeated calls keep a single effect. A
    // new effect is owned by the view.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

QPropertyAnimation* fadeIn(QWidget* view, int milliseconds)
{
    // No start value is set, so the fade runs from the view's opacity when it starts (0 here) to
    // 1. The group it is added to takes ownership.
    auto* animation = new QPropertyAnimation(opacityOf(view), "opacity");
    animation->setDuration(milliseconds);
    animation->setEndValue(1.0);
    return animation;
}

} // namespace

SettingsAboutCell::SettingsAboutCell(QWidget* parent)
    : FormContentCell(parent)
    , ui_(std::make_unique<Ui::SettingsAboutCell>())
{
    ui_->setupUi(contentView());
    titleLabel = ui_->titleLabel;
    subtitleLabel = ui_->subtitleLabel;
    rateButton = ui_->rateButton;
    friendButton = ui_->friendButton;
    instagramButton = ui_->instagramButton;
    facebookButton = ui_->facebookButton;
    twitterButton = ui_->twitterButton;
    porofileImageView = ui_->porofileImageView;
    loadNamedImage(porofileImageView);
    connect(rateButton, &QPushButton::clicked, this, &SettingsAboutCell::rateAction);
    connect(friendButton, &QPushButton::clicked, this, &SettingsAboutCell::tellFriendAction);
    connect(instagramButton, &QPushButton::clicked, this, &SettingsAboutCell::instagramAction);
    connect(facebookButton, &QPushButton::clicked, this, &SettingsAboutCell::facebookAction);
    connect(twitterButton, &QPushButton::clicked, this, &SettingsAboutCell::twitterAction);
    setFocusPolicy(Qt::NoFocus);
    // The row is as tall as the content view laid out by the interface file.
    setRowHeight(contentView()->height());
}

SettingsAboutCell::~SettingsAboutCell() = default;

void SettingsAboutCell::setup()
{
    setSelectionStyle(SelectionStyle::none);
    ThemeBinding::textColor(titleLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(subtitleLabel, QStringLiteral("Global.textColor"));
}

void SettingsAboutCell::cellUpdate()
{
    // Every update after the first returns here, so table reloads never replay the entrance.
    if (hasAnimated)
        return;
    hasAnimated = true;
    startEntrance();
}

void SettingsAboutCell::startEntrance()
{
    const QList<QWidget*> buttons { rateButton, friendButton, instagramButton, facebookButton, twitterButton };
    for (QWidget* view : buttons)
        opacityOf(view)->setOpacity(0);
    opacityOf(porofileImageView)->setOpacity(0);
    // The picture drops by its offset inside its own place: a contents margin moves the
    // drawing without disturbing the card's layout.
    porofileImageView->setContentsMargins(0, pictureDrop, 0, 0);

    // Timeline: a 500 ms pause, then the picture, its rise and the rate button together for 350
    // ms, then each of the four other buttons for 350 ms in turn, 2250 ms in all.
    auto* group = new QSequentialAnimationGroup(this);
    group->addPause(entranceDelayMilliseconds);

    auto* first = new QParallelAnimationGroup;
    first->addAnimation(fadeIn(porofileImageView, fadeMilliseconds));
    auto* rise = new QVariantAnimation;
    rise->setDuration(fadeMilliseconds);
    rise->setStartValue(pictureDrop);
    rise->setEndValue(0);
    QPointer<QLabel> picture = porofileImageView;
    // The margin steps from 16 down to 0 as the integer animation advances. The guarded pointer
    // skips a picture that was already deleted.
    connect(rise, &QVariantAnimation::valueChanged, this, [picture](const QVariant& value) {
        if (picture)
            picture->setContentsMargins(0, value.toInt(), 0, 0);
    });
    first->addAnimation(rise);
    first->addAnimation(fadeIn(rateButton, fadeMilliseconds));
    group->addAnimation(first);

    for (QWidget* view : { friendButton.data(), instagramButton.data(), facebookButton.data(), twitterButton.data() })
        group->addAnimation(fadeIn(view, fadeMilliseconds));

    // Once in, the views draw as usual: an opacity effect left on them draws from what it
    // took of them while the card was out of sight, and so leaves them blank when it scrolls in.
    connect(group, &QAbstractAnimation::finished, this, [this] {
        const QList<QWidget*> views { porofileImageView, rateButton, friendButton, instagramButton, facebookButton,
            twitterButton };
        for (QWidget* view : views)
            if (view)
                view->setGraphicsEffect(nullptr);
    });
    // Held by a guarded pointer: DeleteWhenStopped deletes the group when it finishes, which
    // leaves entrance_ null.
    entrance_ = group;
    // The card comes in when it is first seen, which may be well after the form is built.
    if (isVisible())
        group->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsAboutCell::showEvent(QShowEvent* event)
{
    FormCell::showEvent(event);
    // Starts only an entrance that exists and has not run. After it has finished and been deleted,
    // later shows do nothing.
    if (entrance_ && entrance_->state() == QAbstractAnimation::Stopped && entrance_->currentTime() == 0)
        entrance_->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsAboutCell::rateAction()
{
    // If no callback is installed the button does nothing; the other four actions work the same
    // way.
    if (rateCallback)
        rateCallback();
}

void SettingsAboutCell::tellFriendAction()
{
    if (tellFriendCallback)
        tellFriendCallback();
}

void SettingsAboutCell::instagramAction()
{
    if (instagramCallback)
        instagramCallback();
}

void SettingsAboutCell::facebookAction()
{
    if (facebookCallback)
        facebookCallback();
}

void SettingsAboutCell::twitterAction()
{
    if (twitterCallback)
        twitterCallback();
}
