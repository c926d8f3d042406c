#pragma once

#include "platform/gui/ShareSheet.h"
#include "platform/gui/ViewController.h"

#include <QPointer>
#include <QString>

class QPushButton;
class QToolButton;

class VideoPlayerView;

namespace Ui {
class ShareVideoControllers;
}

// Offers a rendered practice clip for sharing: the movie plays at once in one part of the
// screen, the share sheet sits embedded in another, and a button hands the movie to the
// story-sharing application when there is one. Presented full-window; "Done" closes it.
// Logs no page view.
class ShareVideoControllers : public ViewController {
    Q_OBJECT
public:
    // `url` is the movie's path.
    explicit ShareVideoControllers(const QString& url, QWidget* parent = nullptr);
    ~ShareVideoControllers() override;

    const QString& url() const { return url_; }

    QWidget* activityVCContainerView() const;
    QWidget* videoContainerView() const;
    QPushButton* instagramStoryButton() const;
    QToolButton* closeButton() const;
    // The embedded sheet (made when the screen loads) and the player (made with the screen).
    ShareSheet* activityViewController() const { return activityViewController_; }
    VideoPlayerView* playerViewController() const { return playerViewController_; }

    // Hands the movie to the story target, as its button does.
    void shareInstagramStoryAction();

    // How long the story target keeps the movie.
    static constexpr int storyLifetimeSeconds = 300;

protected:
    void viewDidLoad() override;

private:
    Ui::ShareVideoControllers* ui_;
    QString url_;
    QPointer<ShareSheet> activityViewController_;
    VideoPlayerView* playerViewController_;
};
