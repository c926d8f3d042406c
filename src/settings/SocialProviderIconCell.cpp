/*
 * Builds one tile of the icon grid as a widget. A scaled picture label fills the frame, and a lock
 * label sits in its bottom-right corner. setSelected switches the tile's border between the
 * selected and unselected styles.
 */
#include "settings/SocialProviderIconCell.h"

#include "platform/Resources.h"
#include "platform/gui/SvgImage.h"
#include "platform/gui/ThemeManager.h"
#include "platform/gui/ViewLayerProperties.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// "icon_lock" drawn white at its own size.
QPixmap whiteLock() { return SvgImage::render(QStringLiteral("icon_lock"), {}, QColor(Qt::white), 1.0); }

} // namespace

SocialProviderIconCell::SocialProviderIconCell(const QRect& frame, QWidget* parent)
    : QWidget(parent)
    , imageView(new QLabel)
    , imageLockView(new QLabel)
    , frameSize_(frame.size())
{
    setGeometry(frame);
    const int w = frame.width();
    const int h = frame.height();

    imageView->setGeometry(0, 0, w, h);
    imageView->setScaledContents(true);

    // Example: on a 64-point tile the 22-point lock spans 38 to 60 on each axis, so it sits 4
    // points in from the right and bottom edges.
    imageLockView->setGeometry(w - lockOffset, h - lockOffset, lockSize, lockSize);
    imageLockView->setPixmap(whiteLock());
    imageLockView->setAlignment(Qt::AlignCenter);
    imageLockView->setAutoFillBackground(true);
    QPalette palette = imageLockView->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 77));
    imageLockView->setPalette(palette);
    ViewLayerProperties::setCornerRadius(imageLockView, 5);
    auto* opacity = new QGraphicsOpacityEffect(imageLockView);
    opacity->setOpacity(0.9);
    imageLockView->setGraphicsEffect(opacity);

    // Picture first, the mark above it.
    imageView->setParent(this);
    imageLockView->setParent(this);
    // Both labels let mouse events through, so a tap lands on the tile, not on its parts.
    for (QWidget* part : { static_cast<QWidget*>(imageView), static_cast<QWidget*>(imageLockView) })
        part->setAttribute(Qt::WA_TransparentForMouseEvents);

    ViewLayerProperties::setCornerRadius(this, 10);
    // Gives a new tile its faint unselected border.
    setSelected(false);
}

void SocialProviderIconCell::setSelected(bool selected)
{
    selected_ = selected;
    if (selected) {
        // The theme colour is read at this moment and kept until setSelected is called again.
        ViewLayerProperties::setBorderColor(this, ThemeManager::shared().color(QStringLiteral("Tuner.inTuneColor")));
        ViewLayerProperties::setBorderWidth(this, 2);
    } else {
        ViewLayerProperties::setBorderColor(this, QColor(0, 0, 0, 26));
        ViewLayerProperties::setBorderWidth(this, 1);
    }
}
