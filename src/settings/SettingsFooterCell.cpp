/*
 * Builds the footer from its interface file, fills the version label from the build information,
 * and plays a looping picture only while the image view is shown. setup installs the movie and an
 * event filter on the image view. The filter's show and hide events then start, pause or resume
 * the movie through playWhileShown.
 */
#include "settings/SettingsFooterCell.h"

#include "platform/BuildInfo.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/gui/ThemeBinding.h"
#include "ui_SettingsFooterCell.h"

#include <QEvent>
#include <QMovie>

SettingsFooterCell::SettingsFooterCell(QWidget* parent)
    : FormContentCell(parent)
    , ui_(std::make_unique<Ui::SettingsFooterCell>())
{
    ui_->setupUi(contentView());
    versionLabel = ui_->versionLabel;
    bassImageView = ui_->bassImageView;
    setRowHeight(contentView()->height());
}

SettingsFooterCell::~SettingsFooterCell() = default;

std::optional<QString> SettingsFooterCell::versionText(
    const std::optional<QString>& shortVersion, const std::optional<QString>& bundleVersion)
{
    if (!shortVersion || !bundleVersion)
        return std::nullopt;
    // Example: "1.4" and "213" give "v1.4.213".
    return QStringLiteral("v") + *shortVersion + QLatin1Char('.') + *bundleVersion;
}

void SettingsFooterCell::setup()
{
    setSelectionStyle(SelectionStyle::none);
    ThemeBinding::textColor(versionLabel, QStringLiteral("Global.secondaryTextColor"));
    if (const auto text = versionText(QString::fromLatin1(BuildInfo::version), QString::number(BuildInfo::buildNumber)))
        versionLabel->setText(*text);

    const QString path = Resources::path(QStringLiteral("images/group.gif"));
    // Parented to the image view, so the movie is deleted with the view. An unplayable file is
    // still installed after the warning.
    auto* movie = new QMovie(path, QByteArray(), bassImageView);
    if (!movie->isValid())
        qCWarning(lcApp) << "Settings: cannot play the picture \"group\"" << path;
    // Round and round, whatever loop count the file carries.
    connect(movie, &QMovie::finished, movie, &QMovie::start);
    bassImageView->setMovie(movie);
    bassImageView->installEventFilter(this);
    // The first call matches the picture's current visibility, because a Show event may already
    // have passed before the filter was installed.
    playWhileShown(bassImageView->isVisible());
}

bool SettingsFooterCell::eventFilter(QObject* watched, QEvent* event)
{
    // A cell scrolled out of the table, a hidden tab, a covered screen and a minimised
    // window all hide the picture.
    if (watched == bassImageView && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        playWhileShown(event->type() == QEvent::Show);
    return FormContentCell::eventFilter(watched, event);
}

void SettingsFooterCell::playWhileShown(bool shown)
{
    // Frames nobody sees would wake the application ten times a second.
    QMovie* movie = bassImageView->movie();
    if (!movie)
        return;
    // start covers a movie that is not running, whether never started or finished. Otherwise a
    // shown movie resumes and a hidden one pauses, keeping its frame.
    if (shown && movie->state() == QMovie::NotRunning)
        movie->start();
    else
        movie->setPaused(!shown);
}
