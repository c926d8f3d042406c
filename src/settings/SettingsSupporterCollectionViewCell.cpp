/*
 * A logo tile built from its interface file; it draws a logo scaled into its image view and
 * records which file it shows.
 */
#include "settings/SettingsSupporterCollectionViewCell.h"

#include "ui_SettingsSupporterCollectionViewCell.h"

#include <QPixmap>

SettingsSupporterCollectionViewCell::SettingsSupporterCollectionViewCell(QWidget* parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::SettingsSupporterCollectionViewCell>())
{
    ui_->setupUi(this);
    imageView = ui_->imageView;
}

SettingsSupporterCollectionViewCell::~SettingsSupporterCollectionViewCell() = default;

void SettingsSupporterCollectionViewCell::setImage(const QImage& image)
{
    if (!imageView)
        return;
    if (image.isNull()) {
        imageView->clear();
        return;
    }
    // Before layout the contents rect can be empty, so the logo is then fitted to 108 by 76,
    // keeping its aspect ratio.
    const QSize room = imageView->contentsRect().size().isEmpty() ? QSize(108, 76) : imageView->contentsRect().size();
    imageView->setPixmap(QPixmap::fromImage(image).scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
