#include "platform/gui/ThemeBinding.h"

#include "platform/gui/ThemeManager.h"

#include <QWidget>

namespace {

void setRoles(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : roles)
        palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace

void ThemeBinding::backgroundColor(QWidget* widget, const QString& keyPath, qreal alpha)
{
    widget->setAutoFillBackground(true);
    ThemeManager::shared().bindColor(
        widget, QStringLiteral("backgroundColor"), keyPath, [widget, alpha](const QColor& color) {
            setRoles(widget, { QPalette::Window, QPalette::Base }, color, alpha);
        });
}

void ThemeBinding::textColor(QWidget* widget, const QString& keyPath)
{
    ThemeManager::shared().bindColor(widget, QStringLiteral("textColor"), keyPath, [widget](const QColor& color) {
        setRoles(widget, { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }, color, 1.0);
    });
}

void ThemeBinding::tintColor(QWidget* widget, const QString& keyPath)
{
    ThemeManager::shared().bindColor(widget, QStringLiteral("tintColor"), keyPath, [widget](const QColor& color) {
        setRoles(widget, { QPalette::Highlight, QPalette::Link }, color, 1.0);
    });
}

void ThemeBinding::paletteRole(
    QWidget* widget, QPalette::ColorRole role, const QString& keyPath, qreal alpha, QPalette::ColorGroup group)
{
    ThemeManager::shared().bindColor(widget, QStringLiteral("palette.%1.%2").arg(int(group)).arg(int(role)), keyPath,
        [widget, role, alpha, group](QColor color) {
            color.setAlphaF(color.alphaF() * alpha);
            QPalette palette = widget->palette();
            palette.setColor(group, role, color);
            widget->setPalette(palette);
        });
}
