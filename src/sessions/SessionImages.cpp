/*
 * Forwards both the resource path and the rendering of a named image to SvgImage, adding no
 * behaviour of its own.
 */
#include "sessions/SessionImages.h"

#include "platform/Resources.h"
#include "platform/gui/SvgImage.h"

#include <QPainter>
#include <QSvgRenderer>

QString SessionImages::path(const QString& name) { return SvgImage::path(name); }

QPixmap SessionImages::image(const QString& name, QSize size, std::optional<QColor> tint, qreal pixelRatio)
{
    return SvgImage::render(name, size, tint, pixelRatio);
}
