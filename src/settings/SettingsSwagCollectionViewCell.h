#pragma once

#include "settings/MonetizrProduct.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <optional>

class QGraphicsBlurEffect;

namespace Ui {
class SettingsSwagCollectionViewCell;
}

// A tile of the merchandise strip: the product's picture and its cleaned-up name. A locked
// product hides its name and shows the picture blurred, a lock and what is still needed to
// unlock it. The tile keeps its light look in both themes; only its frame follows the theme.
class SettingsSwagCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "SettingsSwagCollectionViewCell";
    static constexpr qreal blurAlpha = 0.98;

    explicit SettingsSwagCollectionViewCell(QWidget* parent = nullptr);
    ~SettingsSwagCollectionViewCell() override;

    QPointer<QLabel> titleLabel;
    QPointer<QWidget> containerView;
    QPointer<QLabel> imageView;
    QPointer<QLabel> lockedImageView;
    QPointer<QLabel> lockLabel;
    QGraphicsBlurEffect* const blurEffect;
    // Made on first use, over the picture.
    QWidget* blurEffectView();

    const std::optional<MonetizrProduct>& product() const { return product_; }
    // Configures the tile; an empty product changes nothing.
    void setProduct(const std::optional<MonetizrProduct>& product);

    // Before the tile shows another product: the picture goes.
    void prepareForReuse();

    // The name as the tile shows it: without "Veltoro " and then without "T-".
    static QString displayName(const QString& name);

private:
    void awakeFromNib();
    void showPicture(const QPixmap& picture);

    Ui::SettingsSwagCollectionViewCell* ui_;
    QWidget* blurEffectView_ = nullptr;
    QLabel* blurredPicture_ = nullptr;
    std::optional<MonetizrProduct> product_;
};
