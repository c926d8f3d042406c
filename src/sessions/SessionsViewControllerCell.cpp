/*
 * A table row for one library session: a folder row shows the tinted folder icon and its name,
 * while a recording row shows a play/pause button, a line of date, size and duration, and a score
 * ring when the score is usable. The constructor copies the interface's widgets into the cell's
 * members and sets up theme bindings and signals once through awakeFromInterface. configure then
 * fills the widgets from `session` each time the row is given one. Taps on the more and play
 * buttons go to the delegate with the tapped session, and the name is elided again whenever its
 * label resizes or shows.
 */
#include "sessions/SessionsViewControllerCell.h"

#include "model/Formatting.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "platform/gui/ViewLayerProperties.h"
#include "sessions/SessionImages.h"
#include "ui/CircleGradientProgressView.h"
#include "ui/PlayPauseButton.h"
#include "ui_SessionsViewControllerCell.h"

#include <QLabel>
#include <QToolButton>
#include <cmath>

namespace {

// "M/D/YYYY" in the local calendar and time zone, without leading zeros.
QString dayText(const QDateTime& date)
{
    // The date is converted to local time before the day is taken, so the day shown follows the
    // user's time zone, not the stored one.
    const QDate day = date.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(day.month()).arg(day.day()).arg(day.year());
}

// A score the ring can show: finite and within the 64-bit range once truncated.
bool isShowableScore(double percent) { return std::isfinite(percent) && percent > -9.2e18 && percent < 9.2e18; }

} // namespace

SessionsViewControllerCell::SessionsViewControllerCell(QWidget* parent)
    : TableViewCell(parent)
    , ui_(new Ui::SessionsViewControllerCell)
{
    ui_->setupUi(this);
    iconImageView = ui_->iconImageView;
    nameLabel = ui_->nameLabel;
    moreButton = ui_->moreButton;
    detailsLabel = ui_->detailsLabel;
    percentView = ui_->percentView;
    percentLabel = ui_->percentLabel;
    playPauseButton = ui_->playPauseButton;
    scoreView = ui_->scoreView;
    // This runs after the member pointers above are set, because the bindings in it reach the
    // widgets through them.
    awakeFromInterface();
}

SessionsViewControllerCell::~SessionsViewControllerCell() { delete ui_; }

void SessionsViewControllerCell::awakeFromInterface()
{
    ThemeManager& themes = ThemeManager::shared();

    // The more button draws the interface file's image in the text colour.
    const QString moreImage = moreButton->property("imageName").toString();
    // The image name is read once from the button's property, and the icon is redrawn in each new
    // text colour.
    themes.bindColor(moreButton, QStringLiteral("tintColor"), QStringLiteral("Global.textColor"),
        [button = moreButton.data(), moreImage](const QColor& color) {
            button->setIcon(QIcon(SessionImages::image(moreImage, button->iconSize(), color)));
        });
    connect(moreButton, &QToolButton::clicked, this, &SessionsViewControllerCell::moreAction);

    ThemeBinding::textColor(nameLabel, QStringLiteral("Global.textColor"));
    // This filter lets eventFilter re-elide the name when the label resizes or first shows.
    nameLabel->installEventFilter(this);
    ThemeBinding::textColor(detailsLabel, QStringLiteral("Global.secondaryTextColor"));
    themes.bindColor(
        iconImageView, QStringLiteral("tintColor"), QStringLiteral("Global.textColor"), [this](const QColor& color) {
            // The tint is kept for later folder icons; the icon is redrawn now only while a pixmap
            // is shown, so a recording row's cleared icon stays empty.
            iconTint_ = color;
            if (!iconImageView->pixmap().isNull())
                showFolderIcon();
        });

    // A thin-outlined circle around the play or pause symbol.
    playPauseButton->kScale = 0.8;
    playPauseButton->layoutSubviews();
    playPauseButton->bindFillColor(QStringLiteral("Global.CG.textColor"));
    // Half the height rounds the button into a circle; the radius comes from the height at this
    // moment.
    ViewLayerProperties::setCornerRadius(playPauseButton, playPauseButton->height() / 2.0);
    themes.bindColor(playPauseButton, QStringLiteral("borderColor"), QStringLiteral("Global.CG.textColor"),
        [button = playPauseButton.data()](const QColor& color) { ViewLayerProperties::setBorderColor(button, color); });
    ViewLayerProperties::setBorderWidth(playPauseButton, 1);
    connect(playPauseButton, &PlayPauseButton::clicked, this, &SessionsViewControllerCell::playPauseAction);

    auto* selected = new QWidget;
    ThemeBinding::backgroundColor(selected, QStringLiteral("TableView.headerBackgroundColor"));
    setSelectedBackgroundView(selected);

    percentView->setLineWidth(2);
    percentView->backgroundImageView()->setPixmap(SessionImages::image(
        QStringLiteral("score_progress_bg"), percentView->size().isEmpty() ? QSize(44, 44) : percentView->size()));
}

void SessionsViewControllerCell::showFolderIcon()
{
    // Before the tint binding has given a valid colour, no colour is passed.
    iconImageView->setPixmap(SessionImages::image(QStringLiteral("icon_folder"), iconImageView->maximumSize(),
        iconTint_.isValid() ? std::optional<QColor>(iconTint_) : std::nullopt));
}

void SessionsViewControllerCell::configure()
{
    // A missing or invalidated session leaves the row showing what it had.
    if (!session || session->isInvalidated())
        return;
    name_ = session->displayName();
    showName();
    if (session->isDirectory) {
        showFolderIcon();
        iconImageView->setVisible(true);
        detailsLabel->setVisible(false);
        scoreView->setVisible(false);
        playPauseButton->setVisible(false);
        // Folder rows return here and never show the details line, the score or the play button.
        layoutSubviews();
        return;
    }

    playPauseButton->setVisible(true);
    // The play button must be visible before layoutSubviews, which may hide it again on a narrow
    // row.
    followPlayingFlag();
    iconImageView->clear();
    iconImageView->setVisible(false);

    // Without a usable size the line keeps the date and the duration, never the text of
    // the row's previous use.
    QStringList details { dayText(session->date) };
    // An absent or negative size is left out, so a size of -1 gives only "date • duration".
    if (session->fileSize && *session->fileSize >= 0)
        details << formatFileSize(std::uint64_t(*session->fileSize));
    // A NaN or infinite duration shows as 0, and a negative one is clamped to 0.
    details << formatDuration(std::isfinite(session->duration) ? std::max(0.0, session->duration) : 0.0);
    detailsLabel->setText(details.join(QStringLiteral(" • ")));
    detailsLabel->setVisible(true);

    if (session->data && isShowableScore(session->data->percentInTune)) {
        const double percent = session->data->percentInTune;
        scoreView->setVisible(true);
        // The label truncates toward zero, so 87.9 shows "87", while the ring gets the fraction
        // 0.879.
        percentLabel->setText(QString::number(qint64(std::trunc(percent))));
        ThemeBinding::textColor(percentLabel, QStringLiteral("Global.textColor"));
        percentView->setPercent(percent / 100);
    } else {
        scoreView->setVisible(false);
    }
    layoutSubviews();
}

void SessionsViewControllerCell::showName()
{
    // Before it is laid out on screen the label has no width of its own yet.
    if (!nameLabel->isVisible()) {
        nameLabel->setText(name_);
        return;
    }
    // Elides to the label's current width, so a long name ends in "…" at the right.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name_, Qt::ElideRight, nameLabel->width()));
}

bool SessionsViewControllerCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nameLabel && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        showName();
    return TableViewCell::eventFilter(watched, event);
}

void SessionsViewControllerCell::followPlayingFlag()
{
    // The button is out of step when isPaused equals isPlaying, for example paused while the
    // session plays; only then is it switched.
    if (playPauseButton->isPaused() == session->isPlaying)
        playPauseButton->setPaused(!session->isPlaying, true);
}

void SessionsViewControllerCell::layoutSubviews()
{
    // Below the minimum width the preview button is hidden; configure makes it visible again
    // before calling this, so each configure checks the width anew.
    if (session && !session->isInvalidated() && !session->isDirectory && width() < previewButtonMinimumWidth)
        playPauseButton->setVisible(false);
}

void SessionsViewControllerCell::resizeEvent(QResizeEvent* event)
{
    TableViewCell::resizeEvent(event);
    layoutSubviews();
}

// Only the icon is cleared; configure overwrites the other widgets.
void SessionsViewControllerCell::prepareForReuse() { iconImageView->clear(); }

QString SessionsViewControllerCell::accessibleText() const
{
    QStringList parts;
    if (!name_.isEmpty())
        parts << name_;
    // A folder row reads "Folder" in place of the details line.
    if (session && session->isDirectory)
        parts << tr("Folder");
    else if (!detailsLabel->isHidden() && !detailsLabel->text().isEmpty())
        parts << detailsLabel->text();
    if (!scoreView->isHidden())
        parts << tr("score %1").arg(percentLabel->text());
    return parts.join(QStringLiteral(", "));
}

void SessionsViewControllerCell::moreAction()
{
    // Without a session or a delegate the tap does nothing.
    if (!session || !delegate())
        return;
    delegate()->didTapMore(session);
}

void SessionsViewControllerCell::playPauseAction()
{
    if (!session)
        return;
    // Hold the session: the delegate may give this row another one.
    const SessionRef tapped = session;
    // The flag flips before the delegate is told, and the button then follows the new flag.
    if (tapped->isPlaying) {
        tapped->isPlaying = false;
        if (delegate())
            delegate()->didTapPause(tapped);
    } else {
        tapped->isPlaying = true;
        if (delegate())
            delegate()->didTapPlay(tapped);
    }
    if (playPauseButton->isPaused() == tapped->isPlaying)
        playPauseButton->setPaused(!tapped->isPlaying, true);
}
