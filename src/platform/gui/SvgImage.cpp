/*
 * Finds a named drawing among the resources and paints it into a transparent pixmap, recoloured
 * when a tint is given; a missing path or unreadable file gives a null pixmap.
 */
#include "platform/gui/SvgImage.h"

#include "platform/Resources.h"

#include <QPainter>
#include <QSvgRenderer>

namespace SvgImage {

QString path(const QString& name) { return Resources::path(QStringLiteral("images/") + name + QStringLiteral(".svg")); }

QPixmap render(const QString& name, std::optional<QSize> size, std::optional<QColor> tint, qreal pixelRatio)
{
    const QString file = path(name);
    if (file.isEmpty())
        return {};
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    // Sized in device pixels: 24×24 points at ratio 2 gives 48×48, and setDevicePixelRatio below
    // makes it report 24×24 again.
    QPixmap pixmap(size.value_or(renderer.defaultSize()) * pixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter);
        if (tint) {
            // SourceIn keeps the drawing's alpha and replaces its colour, so only drawn pixels
            // take the tint.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), *tint);
        }
    }
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

} // namespace SvgImage
