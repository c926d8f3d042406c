/*
 * Builds the share screen for one movie file. The constructor sets up the UI, wires the story and
 * close buttons and makes the player; viewDidLoad applies theme colours, embeds a share sheet for
 * the file and the player, starts playback and hides the story button when no target can open. A
 * share through the sheet is logged only when it completed with a named activity; the story path
 * checks the target and reads the file before sharing, then logs the tap.
 */
#include "sessions/ShareVideoControllers.h"

#include "model/VeltoroAnalytics.h"
#include "platform/Log.h"
#include "platform/StoryShareTarget.h"
#include "platform/gui/ShareSheet.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/VideoPlayerView.h"
#include "ui_ShareVideoControllers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {

// Fills the container with the view, edge to edge.
void embed(QWidget* view, QWidget* container)
{
    // The layout is given the container as parent, so the container owns it, and addWidget
    // reparents the view into the container.
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
}

} // namespace

ShareVideoControllers::ShareVideoControllers(const QString& url, QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::ShareVideoControllers)
    , url_(url)
    , playerViewController_(new VideoPlayerView)
{
    setObjectName(QStringLiteral("shareVideoControllers"));
    ui_->setupUi(this);
    connect(ui_->instagramStoryButton, &QPushButton::clicked, this, &ShareVideoControllers::shareInstagramStoryAction);
    connect(ui_->closeButton, &QToolButton::clicked, this, [this] { dismiss(true); });
}

ShareVideoControllers::~ShareVideoControllers() { delete ui_; }

QWidget* ShareVideoControllers::activityVCContainerView() const { return ui_->activityVCContainerView; }
QWidget* ShareVideoControllers::videoContainerView() const { return ui_->videoContainerView; }
QPushButton* ShareVideoControllers::instagramStoryButton() const { return ui_->instagramStoryButton; }
QToolButton* ShareVideoControllers::closeButton() const { return ui_->closeButton; }

void ShareVideoControllers::viewDidLoad()
{
    setAutoFillBackground(true);
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    ThemeBinding::textColor(ui_->titleLabel, QStringLiteral("Global.textColor"));

    auto* sheet = new ShareSheet({ ShareItem::file(url_) });
    sheet->setEmbedded(true);
    // Guarded pointer, so a completion arriving after the screen is gone logs nothing.
    QPointer<ShareVideoControllers> self(this);
    const QString name = QFileInfo(url_).fileName();
    sheet->setCompletionHandler([self, name](const QString& activityType, bool completed) {
        if (self && completed && !activityType.isEmpty())
            VeltoroAnalytics::shared().log(VeltoroAppEvent::sharedSession(name, activityType));
    });
    activityViewController_ = sheet;
    embed(sheet, ui_->activityVCContainerView);

    // The player made in the constructor has no parent until embedding places it in the video
    // container.
    embed(playerViewController_, ui_->videoContainerView);
    playerViewController_->open(url_);
    playerViewController_->play();

    // The button is hidden at load when no target can open; shareInstagramStoryAction checks again
    // because it is public.
    if (!StoryShareTarget::current().canOpen())
        ui_->instagramStoryButton->hide();
}

void ShareVideoControllers::shareInstagramStoryAction()
{
    StoryShareTarget& target = StoryShareTarget::current();
    if (!target.canOpen()) {
        qCInfo(lcApp).noquote() << "User doesn't have instagram on their device.";
        return;
    }
    QFile movie(url_);
    // The file must open and hold at least one byte; it is read whole only for this check.
    if (!movie.open(QIODevice::ReadOnly) || movie.readAll().isEmpty()) {
        qCInfo(lcApp).noquote() << "video data unable to share";
        return;
    }
    StoryShareTarget::Story story;
    story.moviePath = url_;
    story.backgroundTopColor = QStringLiteral("#000000");
    story.backgroundBottomColor = QStringLiteral("#000000");
    story.contentURL = StoryShareTarget::contentURL();
    // The story expires storyLifetimeSeconds (300 s) after now, in UTC.
    story.expiry = QDateTime::currentDateTimeUtc().addSecs(storyLifetimeSeconds);
    target.share(story);
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(QStringLiteral("Share Instagram Story"), QStringLiteral("Share Session")));
}
