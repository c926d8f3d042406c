#include "settings/SettingsFooterCell.h"

#include "platform/BuildInfo.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/gui/ThemeBinding.h"
#include "ui_SettingsFooterCell.h"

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
    return QStringLiteral("v") + *shortVersion + QLatin1Char('.') + *bundleVersion;
}

void SettingsFooterCell::setup()
{
    setSelectionStyle(SelectionStyle::none);
    ThemeBinding::textColor(versionLabel, QStringLiteral("Global.secondaryTextColor"));
    if (const auto text = versionText(QString::fromLatin1(BuildInfo::version), QString::number(BuildInfo::buildNumber)))
        versionLabel->setText(*text);

    const QString path = Resources::path(QStringLiteral("images/group.gif"));
    auto* movie = new QMovie(path, QByteArray(), bassImageView);
    if (!movie->isValid())
        qCWarning(lcApp) << "Settings: cannot play the picture \"group\"" << path;
    // Round and round, whatever loop count the file carries.
    connect(movie, &QMovie::finished, movie, &QMovie::start);
    bassImageView->setMovie(movie);
    movie->start();
}
