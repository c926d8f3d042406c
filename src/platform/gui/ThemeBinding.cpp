/*
 * Binds widget colour roles to theme key paths through ThemeManager::bindColor, each kind under
 * its own property name, so binding the same kind again replaces only that one. Buttons can also
 * keep their icon filled with their text colour. A small child object does this: it filters the
 * button's palette and style changes and repaints the icon through tintedIcon. tintedIcon fills 1x
 * and 2x pixmaps of a shape with one colour.
 */
#include "platform/gui/ThemeBinding.h"

#include "platform/gui/SvgImage.h"
#include "platform/gui/ThemeManager.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

// The alpha scales the theme colour's own alpha, so a theme alpha of 0.5 with alpha 0.5 gives
// 0.25; each role is set for every colour group.
void setRoles(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : roles)
        palette.setColor(role, color);
    widget->setPalette(palette);
}

// Keeps a button's icon filled with its text colour.
class TextColoredIcon : public QObject {
public:
    // Parented to the button, so it goes away with it.
    TextColoredIcon(QAbstractButton* button, const QIcon& shape)
        : QObject(button)
        , button_(button)
        , shape_(shape)
    {
        // iconFollowsText finds an existing helper by this name and gives it the new shape instead
        // of adding a second one.
        setObjectName(QStringLiteral("textColoredIcon"));
        button->installEventFilter(this);
        paint();
    }
    void setShape(const QIcon& shape)
    {
        shape_ = shape;
        paint();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets the button handle these events too.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            paint();
        return false;
    }

private:
    void paint()
    {
        if (!button_ || shape_.isNull())
            return;
        const QColor colour = button_->palette().color(QPalette::ButtonText);
        // Repaints only on a colour change, or when the icon has been cleared.
        if (colour == painted_ && !button_->icon().isNull())
            return;
        painted_ = colour;
        button_->setIcon(ThemeBinding::tintedIcon(shape_, button_->iconSize(), colour));
    }

    QPointer<QAbstractButton> button_;
    QIcon shape_;
    QColor painted_;
};

} // namespace

void ThemeBinding::backgroundColor(QWidget* widget, const QString& keyPath, qreal alpha)
{
    // Without auto-fill the Window role would not be painted behind the widget.
    widget->setAutoFillBackground(true);
    ThemeManager::shared().bindColor(
        widget, QStringLiteral("backgroundColor"), keyPath, [widget, alpha](const QColor& color) {
            // Alpha is captured here and applied again on every theme change.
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
    // The key carries the group and role numbers, so each pair is its own binding; pairs are
    // re-applied in binding order, so a later one-group binding overrides an earlier all-groups
    // one.
    ThemeManager::shared().bindColor(widget, QStringLiteral("palette.%1.%2").arg(int(group)).arg(int(role)), keyPath,
        [widget, role, alpha, group](QColor color) {
            color.setAlphaF(color.alphaF() * alpha);
            QPalette palette = widget->palette();
            palette.setColor(group, role, color);
            widget->setPalette(palette);
        });
}

void ThemeBinding::iconFollowsText(QAbstractButton* button, const QIcon& shape)
{
    if (!button)
        return;
    if (auto* existing
        = button->findChild<TextColoredIcon*>(QStringLiteral("textColoredIcon"), Qt::FindDirectChildrenOnly))
        existing->setShape(shape);
    else
        new TextColoredIcon(button, shape);
}

void ThemeBinding::iconFollowsText(QAbstractButton* button, const QString& imageName)
{
    const QString path = SvgImage::path(imageName);
    // An unknown name gives a null shape, which the helper skips when painting, leaving the
    // button's current icon.
    iconFollowsText(button, path.isEmpty() ? QIcon() : QIcon(path));
}

QIcon ThemeBinding::tintedIcon(const QIcon& shape, QSize size, const QColor& color)
{
    QIcon tinted;
    for (const qreal scale : { 1.0, 2.0 }) {
        // Requested at ratio 1, so the 2x pixmap is rendered at twice the pixel size.
        QPixmap pixmap = shape.pixmap(size * scale, 1.0);
        if (pixmap.isNull())
            continue;
        // Painting happens at ratio 1 so the fill covers the pixmap; it is then tagged with its
        // scale for the icon.
        pixmap.setDevicePixelRatio(1.0);
        QPainter painter(&pixmap);
        // SourceIn keeps the shape's alpha and takes only the colour, so transparent pixels stay
        // transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        tinted.addPixmap(pixmap);
    }
    return tinted;
}
