/*
 * Resolves alternate app icons to SVG resources, renders them into pixmaps and icons, and keeps
 * the chosen name in user defaults so that start-up can apply it again. A name counts as declared
 * when it passes the plain-name pattern and Resources::path gives a non-empty path; isDeclared,
 * icon and pixmap all go through imagePath for this. setAlternateIconName builds the icon before
 * it touches the window icon or the defaults, so a name that yields no icon leaves both as they
 * were.
 */
#include "platform/gui/AlternateIcons.h"

#include "platform/Resources.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

// Names are plain file names; anything else could point outside the icons' folder.
bool isPlainName(const QString& name)
{
    // Example: "dark-blue_2" matches, while "../x", "a.b" and "" do not, because dots, slashes and
    // an empty name are excluded and the first character must be a letter or digit.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
    return plain.match(name).hasMatch();
}

QString imagePath(const QString& name)
{
    if (!isPlainName(name))
        return {};
    // Example: "dark" becomes "images/app-icons/dark.svg" before Resources::path resolves it.
    return Resources::path(QStringLiteral("images/app-icons/%1.svg").arg(name));
}

QString primaryIconPath() { return Resources::path(QStringLiteral("icons/veltoro.svg")); }

} // namespace

AlternateIcons::AlternateIcons(UserDefaults& defaults)
    : defaults_(defaults)
{
}

AlternateIcons& AlternateIcons::shared()
{
    static AlternateIcons instance(UserDefaults::standard());
    return instance;
}

bool AlternateIcons::isDeclared(const QString& name) { return !imagePath(name).isEmpty(); }

QPixmap AlternateIcons::pixmap(const QString& name, const QSize& size)
{
    // An empty path from an undeclared name gives an invalid renderer, so this one check covers
    // undeclared names, unreadable files and an empty size.
    QSvgRenderer renderer(imagePath(name));
    if (!renderer.isValid() || size.isEmpty())
        return {};
    // Drawn at twice the size, so that it stays sharp on screens that scale by two.
    QPixmap pixmap(size * 2);
    // With the ratio at 2, a request for 32x32 gives a 64x64 device pixmap that lays out as 32x32,
    // and the render rectangle below is in those logical units.
    pixmap.setDevicePixelRatio(2);
    // Cleared first so that the parts the SVG does not cover stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon AlternateIcons::icon(const QString& name)
{
    if (!isDeclared(name))
        return {};
    QIcon icon;
    // Six square sizes let Qt pick the nearest one for each place where the window icon is shown.
    for (int side : { 16, 32, 48, 64, 128, 256 })
        icon.addPixmap(pixmap(name, QSize(side, side)));
    return icon;
}

std::optional<QString> AlternateIcons::alternateIconName() const
{
    std::optional<QString> name = defaults_.string(QLatin1String(storageKey));
    // A stored empty string counts as no choice, the same as a missing key.
    if (name && name->isEmpty())
        return std::nullopt;
    return name;
}

void AlternateIcons::setAlternateIconName(const std::optional<QString>& name, const Completion& completion)
{
    // No name means forgetting the stored choice and returning to the primary icon; this branch
    // always reports success.
    if (!name) {
        defaults_.remove(QLatin1String(storageKey));
        QGuiApplication::setWindowIcon(QIcon(primaryIconPath()));
        if (completion)
            completion(std::nullopt);
        return;
    }
    const QIcon chosen = icon(*name);
    if (chosen.isNull()) {
        if (completion)
            completion(QStringLiteral("The app has no alternate icon named \"%1\".").arg(*name));
        return;
    }
    // The window icon and the stored name change only after the icon was built successfully.
    QGuiApplication::setWindowIcon(chosen);
    defaults_.setString(QLatin1String(storageKey), *name);
    if (completion)
        completion(std::nullopt);
}

void AlternateIcons::applyStoredIcon()
{
    const std::optional<QString> name = alternateIconName();
    if (!name)
        return;
    const QIcon stored = icon(*name);
    // A stored name that no longer gives an icon stays stored but is ignored, so the current
    // window icon is kept.
    if (!stored.isNull())
        QGuiApplication::setWindowIcon(stored);
}
