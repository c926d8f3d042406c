/*
 * Fills the supporters row from its interface file and serves as the data source of its logo
 * strip: the item count and the tiles come from the supporters list. Setup hides the statistics
 * label and turns off selection. Each update reapplies the strip's layout, the theme colours and
 * the button's visibility, which depends on the configured supporter mailbox. Clicking a tile
 * opens its website when that is an http or https address, and the button composes a mailto link;
 * both log an analytics event whether or not anything opened.
 */
#include "settings/SettingsSupporterCell.h"

#include "model/VeltoroAnalytics.h"
#include "platform/BuildInfo.h"
#include "platform/ExternalLinks.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ImageCache.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/UrlOpener.h"
#include "platform/gui/ViewLayerProperties.h"
#include "settings/SettingsSupporterCollectionViewCell.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui_SettingsSupporterCell.h"

namespace {

// Only absolute web addresses with a host pass. The scheme check ignores case, so HTTPS passes
// while a mailto or file address does not.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

SettingsSupporterCell::SettingsSupporterCell(QWidget* parent)
    : FormContentCell(parent)
    , ui_(std::make_unique<Ui::SettingsSupporterCell>())
{
    ui_->setupUi(contentView());
    // The generated widgets are copied into public guarded pointers so the row and tests can reach
    // them.
    collectionView = ui_->collectionView;
    headerLabel = ui_->headerLabel;
    statsLabel = ui_->statsLabel;
    button = ui_->button;
    collectionViewHolder = ui_->collectionViewHolder;
    collectionView->setDataSource(this);
    connect(collectionView, &CollectionView::itemSelected, this,
        [this](const IndexPath& indexPath) { didSelectItem(indexPath.item); });
    connect(button, &QPushButton::clicked, this, &SettingsSupporterCell::supportAction);
    setFocusPolicy(Qt::NoFocus);
    // The row takes the height that the interface file gives the content view.
    setRowHeight(contentView()->height());
}

SettingsSupporterCell::~SettingsSupporterCell()
{
    // Detaches the strip from this source in case the strip outlives the cell.
    if (collectionView)
        collectionView->setDataSource(nullptr);
}

CollectionViewFlowLayout* SettingsSupporterCell::collectionViewFlowLayout() const
{
    // Null when there is no strip or its layout is not a flow layout; updates then leave the
    // layout alone.
    return collectionView ? dynamic_cast<CollectionViewFlowLayout*>(collectionView->collectionViewLayout()) : nullptr;
}

void SettingsSupporterCell::setup()
{
    statsLabel->hide();
    setSelectionStyle(SelectionStyle::none);
}

void SettingsSupporterCell::cellUpdate()
{
    if (CollectionViewFlowLayout* layout = collectionViewFlowLayout()) {
        // Tiles of 128 by 96, with 8 points of inset on either side of the strip, scrolling
        // sideways.
        layout->setSectionInset(QMarginsF(8, 0, 8, 0));
        layout->setItemSize(QSizeF(tileWidth, tileHeight));
        layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::horizontal);
    }
    ThemeBinding::textColor(headerLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(statsLabel, QStringLiteral("Global.tintColor"));
    collectionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The button shows only when a supporter mailbox is configured, the same address supportAction
    // mails to.
    button->setVisible(!ExternalLinks(UserDefaults::standard()).supporterMailbox().isEmpty());
}

int SettingsSupporterCell::numberOfItemsInSection(CollectionView*, int) { return int(supporters.size()); }

QWidget* SettingsSupporterCell::cellForItem(CollectionView*, const IndexPath& indexPath)
{
    auto* tile = new SettingsSupporterCollectionViewCell;
    tile->setObjectName(QStringLiteral("SettingsSupporterCollectionViewCell"));
    ThemeBinding::backgroundColor(tile, QStringLiteral("Global.tintColor"));
    tile->setAutoFillBackground(true);
    ViewLayerProperties::setCornerRadius(tile, 8);
    ViewLayerProperties::setBorderColor(tile, QColor(0, 0, 0, 26));
    ViewLayerProperties::setBorderWidth(tile, 1);
    // An index outside the list still gets a styled but empty tile.
    if (indexPath.item < 0 || indexPath.item >= supporters.size())
        return tile;

    const QString path = SupporterDocuments::logoPath(supporters.at(indexPath.item));
    tile->setLogoPath(path);
    if (path.isEmpty())
        return tile;
    // The logo may arrive after the strip has dropped the tile, so the callback checks that the
    // tile is still alive.
    QPointer<SettingsSupporterCollectionViewCell> guarded(tile);
    ImageCache::shared().loadImage(
        path,
        [guarded](const QImage& image, const QString&, ImageCache::CacheType) {
            // Logos are local files: whether from memory or from the file, they show at once.
            if (guarded)
                guarded->setImage(image);
        },
        tile);
    return tile;
}

void SettingsSupporterCell::didSelectItem(int index)
{
    if (index < 0 || index >= supporters.size())
        return;
    const std::optional<QString>& website = supporters.at(index).websiteURL;
    if (website) {
        const QUrl url(*website, QUrl::StrictMode);
        if (isWebAddress(url))
            UrlOpener::open(url);
    }
    // Logged on every in-range tap, with an empty string when the supporter has no website.
    VeltoroAnalytics::shared().log(VeltoroAppEvent::viewedSupporter(website.value_or(QString())));
}

QString SettingsSupporterCell::versionText()
{
    return QString::fromLatin1(BuildInfo::version) + QStringLiteral(" build ")
        + QString::number(BuildInfo::buildNumber);
}

QUrl SettingsSupporterCell::supporterMailURL(const QString& mailbox, const QString& versionText)
{
    // A mailbox of only whitespace counts as empty, which gives an invalid URL and, in
    // supportAction, no mail.
    if (mailbox.trimmed().isEmpty())
        return {};
    const QString subject = QStringLiteral("Veltoro: Supporter");
    const QString body = QStringLiteral("Hi Veltoro,\n\nI'd like to be a Veltoro supporter. Here's our information.\n\n"
                                        "Name, School, Company, or Organization Name:\nWebsite URL (optional):\n"
                                        "Attached Logo (optional):\n\n")
        + versionText;
    // Only @ and + stay literal in the mailbox. The subject and body are fully percent-encoded, so
    // the subject's colon and space become %3A and %20 and each line break becomes %0A. A text
    // that still fails strict parsing yields an empty, invalid URL.
    const QByteArray text = "mailto:" + QUrl::toPercentEncoding(mailbox.trimmed(), "@+")
        + "?&subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void SettingsSupporterCell::supportAction()
{
    const QUrl url = supporterMailURL(ExternalLinks(UserDefaults::standard()).supporterMailbox(), versionText());
    if (url.isValid())
        UrlOpener::open(url);
    // The click is logged even when no mail opens.
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(QStringLiteral("Become Supporter"), QStringLiteral("Settings")));
}
