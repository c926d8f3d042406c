/*
 * Draws a tool button from an SVG resource used only as a mask. setImageName loads the file's
 * bytes, and paintEvent renders them into an offscreen image at device resolution. It then
 * recolours every drawn pixel with the palette's highlight colour, faded when the button is
 * disabled or pressed. With no bytes loaded, the stock tool button paints instead.
 */
#include "metronome/TemplateImageButton.h"

#include "platform/Resources.h"

#include <QFile>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QSvgRenderer>

TemplateImageButton::TemplateImageButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(24, 24));
}

void TemplateImageButton::setImageName(const QString& name)
{
    imageName_ = name;
    // Cleared first, so a name whose file cannot be opened leaves no earlier drawing behind, and
    // painting falls back to the stock look.
    image_.clear();
    QFile file(Resources::path(QStringLiteral("%1.svg").arg(name)));
    if (file.open(QIODevice::ReadOnly))
        image_ = file.readAll();
    update();
}

QSize TemplateImageButton::sizeHint() const { return iconSize() + QSize(20, 20); }

void TemplateImageButton::paintEvent(QPaintEvent* event)
{
    if (image_.isEmpty()) {
        QToolButton::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Rendering at physical pixels keeps the shape sharp: a 24×24 icon at ratio 2 renders into
    // 48×48 pixels.
    const QSize pixels = (QSizeF(iconSize()) * ratio).toSize();
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        QSvgRenderer renderer(image_);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // Keep the shape, take the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor tint = palette().color(QPalette::Highlight);
        // Disabled scales the tint's alpha to 30% and pressed to 50%; a disabled button never
        // shows the pressed fade.
        if (!isEnabled())
            tint.setAlphaF(tint.alphaF() * 0.3);
        else if (isDown())
            tint.setAlphaF(tint.alphaF() * 0.5);
        painter.fillRect(shape.rect(), tint);
    }
    // With the ratio set, drawImage treats the 48×48 pixels as 24 logical units and centres them
    // in target.
    shape.setDevicePixelRatio(ratio);
    QPainter painter(this);
    const QRect target(QPoint((width() - iconSize().width()) / 2, (height() - iconSize().height()) / 2), iconSize());
    painter.drawImage(target, shape);
}
