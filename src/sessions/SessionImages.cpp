#include "sessions/SessionImages.h"

#include "platform/Resources.h"

#include <QPainter>
#include <QSvgRenderer>

QString SessionImages::path(const QString& name) { return Resources::path(QStringLiteral("images/") + name + ".svg"); }

QPixmap SessionImages::image(const QString& name, QSize size, std::optional<QColor> tint, qreal pixelRatio)
{
    const QString file = path(name);
    if (file.isEmpty())
        return {};
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(size * pixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter);
        if (tint) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), *tint);
        }
    }
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}
