/*
 * Helpers for the look shared by the onboarding pages: a looping animated picture in a label, the
 * theme tint on a raised button, and geometry that stretches a content layer and a confetti layer
 * over the page. The widget arguments may be null and are then skipped, except the page, which
 * fillPage always reads.
 */
#include "app/OnboardingPictures.h"

#include "app/RaisedButton.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/gui/ThemeManager.h"

#include <QLabel>
#include <QMovie>

namespace OnboardingPictures {

void playGroupAnimation(QLabel* imageView)
{
    if (!imageView)
        return;
    const QString path = Resources::path(QStringLiteral("images/group.gif"));
    // The movie is parented to the label, so it is deleted with the label; a file that cannot be
    // read is only logged, and the movie is still set and started.
    auto* movie = new QMovie(path, QByteArray(), imageView);
    if (!movie->isValid())
        qCWarning(lcApp) << "Onboarding: cannot play the picture \"group\"" << path;
    // Round and round, whatever loop count the file carries.
    QObject::connect(movie, &QMovie::finished, movie, &QMovie::start);
    imageView->setMovie(movie);
    movie->start();
}

void tintButton(RaisedButton* button)
{
    if (button)
        button->setBackgroundColor(ThemeManager::shared().color(QStringLiteral("Global.tintColor")).value_or(QColor()));
}

void fillPage(QWidget* page, QWidget* content, QWidget* confetti)
{
    if (content)
        content->setGeometry(page->rect());
    if (confetti)
        confetti->setGeometry(page->rect());
}

} // namespace OnboardingPictures
