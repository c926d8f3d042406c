#include "platform/gui/ThemeManager.h"

#include "platform/Resources.h"
#include "platform/gui/PropertyListReader.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>

Q_LOGGING_CATEGORY(lcTheme, "veltoro.theme")

ThemeManager::ThemeManager()
{
    // Bindings set palettes and fonts in code. Under a style sheet Qt otherwise keeps the
    // palette and font a widget had when it was first polished and puts them back at every
    // re-polish (a new application style sheet at a theme change, a re-parented screen),
    // and stops children from inheriting their parent's: a theme switch would then undo
    // itself in part. With propagation on, a style sheet only takes back what it set.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
}

ThemeManager& ThemeManager::shared()
{
    static ThemeManager* instance = new ThemeManager;
    return *instance;
}

bool ThemeManager::loadTheme(const QString& name)
{
    const QString path = Resources::path(name + QStringLiteral(".plist"));
    if (path.isEmpty()) {
        qCWarning(lcTheme) << "theme file not found:" << name;
        return false;
    }
    return loadThemeFile(path, name);
}

bool ThemeManager::loadThemeFile(const QString& path, const QString& name)
{
    QString error;
    const QVariant root = PropertyListReader::readFile(path, &error);
    if (!root.isValid()) {
        qCWarning(lcTheme) << "theme" << name << "not loaded:" << error;
        return false;
    }
    if (root.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcTheme) << "theme" << name << "not loaded: the root is not a dictionary";
        return false;
    }
    setTheme(root.toMap(), name);
    return true;
}

void ThemeManager::setTheme(const QVariantMap& theme, const QString& name)
{
    theme_ = theme;
    name_ = name;
    // Appliers may bind or unbind while we walk, so walk a snapshot and skip the gone.
    // Later bindings win where two touch the same thing (a palette colour for all
    // groups, then one group), so re-apply them in the order they were made.
    QList<QPair<quint64, BindingKey>> ordered;
    ordered.reserve(bindings_.size());
    for (auto it = bindings_.constBegin(); it != bindings_.constEnd(); ++it)
        ordered.append({ it->order, it.key() });
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, key] : ordered) {
        const auto it = bindings_.constFind(key);
        if (it != bindings_.constEnd())
            apply(*it);
    }
    emit themeChanged(name_);
}

QVariant ThemeManager::value(const QString& keyPath) const
{
    const QStringList steps = keyPath.split(u'.');
    QVariant current = theme_;
    for (const QString& step : steps) {
        if (current.typeId() != QMetaType::QVariantMap)
            return {};
        const QVariantMap map = current.toMap();
        const auto it = map.constFind(step);
        if (it == map.constEnd())
            return {};
        current = *it;
    }
    return current;
}

std::optional<QColor> ThemeManager::color(const QString& keyPath) const
{
    const QVariant entry = value(keyPath);
    if (entry.typeId() != QMetaType::QString)
        return std::nullopt;
    return colorFromText(entry.toString());
}

std::optional<QColor> ThemeManager::colorFromText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^#?([0-9A-Fa-f]{6})([0-9A-Fa-f]{2})?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const uint rgb = match.captured(1).toUInt(nullptr, 16);
    const int alpha = match.capturedLength(2) ? match.captured(2).toInt(nullptr, 16) : 255;
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
}

QColor ThemeManager::colorFromText(const QString& text, const QColor& fallback)
{
    return colorFromText(text).value_or(fallback);
}

void ThemeManager::bind(QObject* owner, const QString& property, const QString& keyPath, Applier apply)
{
    if (!owner || !apply)
        return;
    if (!watchedOwners_.contains(owner)) {
        watchedOwners_.insert(owner);
        connect(owner, &QObject::destroyed, this, [this, owner] { ownerDestroyed(owner); });
    }
    Binding binding { owner, property, keyPath, std::move(apply), nextOrder_++ };
    bindings_.insert({ owner, property }, binding);
    this->apply(binding);
}

void ThemeManager::bindColor(QObject* owner, const QString& property, const QString& keyPath, ColorApplier apply)
{
    if (!apply)
        return;
    bind(owner, property, keyPath, [apply = std::move(apply)](const QVariant& entry) {
        if (entry.typeId() != QMetaType::QString)
            return;
        if (const std::optional<QColor> color = colorFromText(entry.toString()))
            apply(*color);
    });
}

void ThemeManager::bindProperty(QObject* owner, const char* property, const QString& keyPath)
{
    const QByteArray name(property);
    bindColor(owner, QString::fromLatin1(name), keyPath,
        [owner, name](const QColor& color) { owner->setProperty(name.constData(), color); });
}

void ThemeManager::unbind(QObject* owner, const QString& property) { bindings_.remove({ owner, property }); }

QString ThemeManager::boundKeyPath(QObject* owner, const QString& property) const
{
    const auto it = bindings_.constFind({ owner, property });
    return it == bindings_.constEnd() ? QString() : it->keyPath;
}

void ThemeManager::apply(const Binding& binding) const
{
    if (theme_.isEmpty())
        return;
    const QVariant entry = value(binding.keyPath);
    if (entry.isValid())
        binding.apply(entry);
}

void ThemeManager::ownerDestroyed(QObject* owner)
{
    watchedOwners_.remove(owner);
    for (auto it = bindings_.begin(); it != bindings_.end();) {
        if (it->owner == owner)
            it = bindings_.erase(it);
        else
            ++it;
    }
}
