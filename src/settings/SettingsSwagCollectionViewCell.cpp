/*
 * Draws one product tile. An unlocked product shows its thumbnail in a themed, bordered frame with
 * its shortened name. A locked product shows the thumbnail under a blurred, whitened overlay, with
 * a lock icon and the unlock message. setProduct drives all of this: it sets the name, starts
 * loading the thumbnail and switches between the locked and unlocked views. The overlay is built
 * once, by blurEffectView, already during awakeFromNib, and each loaded picture goes both to the
 * sharp image view and to the blurred copy inside the overlay.
 */
#include "settings/SettingsSwagCollectionViewCell.h"

#include "platform/Resources.h"
#include "platform/gui/ImageCache.h"
#include "platform/gui/SvgImage.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "platform/gui/ViewLayerProperties.h"
#include "settings/ProductUnlock.h"
#include "ui_SettingsSwagCollectionViewCell.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Keeps a view the size of its parent, as a flexible width and height would.
class FillParent : public QObject {
public:
    // The filter is a child of the view, so it is destroyed with it; the view must already have a
    // parent widget.
    FillParent(QWidget* view)
        : QObject(view)
        , view_(view)
    {
        view->parentWidget()->installEventFilter(this);
        view->setGeometry(view->parentWidget()->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == view_->parentWidget())
            view_->setGeometry(view_->parentWidget()->rect());
        // Never consumes the event, so the parent still handles its own resize.
        return false;
    }

private:
    QWidget* view_;
};

QPixmap lockImage()
{
    // Dark on the light tile.
    return SvgImage::render(QStringLiteral("icon_lock"), {}, QColor(0x1b, 0x1c, 0x1f));
}

} // namespace

SettingsSwagCollectionViewCell::SettingsSwagCollectionViewCell(QWidget* parent)
    : QWidget(parent)
    , blurEffect(new QGraphicsBlurEffect(this))
    , ui_(new Ui::SettingsSwagCollectionViewCell)
{
    ui_->setupUi(this);
    titleLabel = ui_->titleLabel;
    containerView = ui_->containerView;
    imageView = ui_->imageView;
    lockedImageView = ui_->lockedImageView;
    lockLabel = ui_->lockLabel;
    lockedImageView->setPixmap(lockImage());
    // Called after the pointers above are set, since it uses them.
    awakeFromNib();
}

SettingsSwagCollectionViewCell::~SettingsSwagCollectionViewCell() { delete ui_; }

void SettingsSwagCollectionViewCell::awakeFromNib()
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);

    ThemeManager& themes = ThemeManager::shared();
    QWidget* container = containerView;
    // Border and background follow the theme through these callbacks, so the frame recolours when
    // the theme changes.
    themes.bindColor(container, QStringLiteral("borderColor"), QStringLiteral("Global.CG.secondaryTextColor"),
        [container](const QColor& color) { ViewLayerProperties::setBorderColor(container, color); });
    ViewLayerProperties::setBorderWidth(container, 1);
    themes.bindColor(container, QStringLiteral("backgroundColor"), QStringLiteral("Global.backgroundColor"),
        [container](const QColor& color) {
            QPalette palette = container->palette();
            palette.setColor(QPalette::Window, color);
            container->setPalette(palette);
            container->setAutoFillBackground(true);
        });

    // The name sits on the themed frame, so it takes the theme's text colour to stay legible.
    titleLabel->setStyleSheet(QString());
    ThemeBinding::textColor(titleLabel, QStringLiteral("Global.textColor"));
    // A radius of 16 for the copy of the picture behind the veil.
    blurEffect->setBlurRadius(16);
    // Builds the overlay now, so showPicture and prepareForReuse find the blurred label.
    blurEffectView();
}

QWidget* SettingsSwagCollectionViewCell::blurEffectView()
{
    // Built only once; later calls return the same overlay.
    if (blurEffectView_)
        return blurEffectView_;
    // A blurred copy of the picture under a light veil, nearly opaque over the picture.
    blurEffectView_ = new QWidget(imageView);
    blurEffectView_->setObjectName(QStringLiteral("blurEffectView"));
    new FillParent(blurEffectView_);
    blurredPicture_ = new QLabel(blurEffectView_);
    blurredPicture_->setScaledContents(true);
    blurredPicture_->setGraphicsEffect(blurEffect);
    new FillParent(blurredPicture_);
    // Created after the blurred label, so it paints above it; white at alpha 150 lightens the
    // blur.
    auto* veil = new QWidget(blurEffectView_);
    veil->setAutoFillBackground(true);
    QPalette palette = veil->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 255, 150));
    veil->setPalette(palette);
    new FillParent(veil);
    auto* alpha = new QGraphicsOpacityEffect(blurEffectView_);
    // The whole overlay, blur and veil together, is drawn at blurAlpha opacity.
    alpha->setOpacity(blurAlpha);
    blurEffectView_->setGraphicsEffect(alpha);
    // Clicks pass through the overlay to the tile.
    blurEffectView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    blurEffectView_->show();
    return blurEffectView_;
}

QString SettingsSwagCollectionViewCell::displayName(const QString& name)
{
    QString shown = name;
    // Every occurrence is removed, not only a prefix: "Veltoro T-Shirt" becomes "Shirt".
    shown.remove(QStringLiteral("Veltoro "));
    shown.remove(QStringLiteral("T-"));
    return shown;
}

void SettingsSwagCollectionViewCell::setProduct(const std::optional<MonetizrProduct>& product)
{
    product_ = product;
    // A null product is stored but leaves the name, picture and lock views as they were.
    if (!product)
        return;
    titleLabel->setText(displayName(product->name));

    const QString address = product->product_thumbnail;
    // The load may finish after the tile is destroyed, so the callback holds a guarded pointer and
    // the address it asked for.
    const QPointer<SettingsSwagCollectionViewCell> self(this);
    // Local files only: the cache fails any other address, which leaves the picture empty.
    ImageCache::shared().loadImage(
        address,
        [self, address](const QImage& image, const QString&, ImageCache::CacheType) {
            // A tile given another product since asking keeps that one's picture.
            if (!self || !self->product_ || self->product_->product_thumbnail != address || image.isNull())
                return;
            self->showPicture(QPixmap::fromImage(image));
        },
        this);

    // An unlocked tile shows the name. A locked tile hides it and shows the overlay, the lock icon
    // and the unlock message instead.
    const bool unlocked = isProductUnlocked(product->product_tag);
    titleLabel->setVisible(unlocked);
    blurEffectView()->setVisible(!unlocked);
    lockLabel->setVisible(!unlocked);
    lockedImageView->setVisible(!unlocked);
    lockLabel->setText(unlocked ? QString() : productUnlockMessage(product->product_tag));
}

void SettingsSwagCollectionViewCell::showPicture(const QPixmap& picture)
{
    imageView->setPixmap(picture);
    blurEffectView();
    // The same picture feeds the blurred copy, so the overlay matches the thumbnail.
    blurredPicture_->setPixmap(picture);
}

void SettingsSwagCollectionViewCell::prepareForReuse()
{
    imageView->clear();
    // Clears both pictures; the labels and lock views stay as they are until the next setProduct.
    if (blurredPicture_)
        blurredPicture_->clear();
}
