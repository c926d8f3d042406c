/*
 * Grabs the widget into an ARGB32 image, counts each pixel value and returns the most frequent
 * one; an empty image gives transparent black.
 */
#include "support/DrawnFill.h"

#include <QHash>
#include <QImage>
#include <QWidget>

QColor drawnFill(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb common = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    }
    return QColor::fromRgba(common);
}
