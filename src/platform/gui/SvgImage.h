#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <optional>

// Our drawings in the resources' "images" folder ("tab_tuner" is "images/tab_tuner.svg").
namespace SvgImage {

// The resource path of a drawing; empty when there is none.
QString path(const QString& name);
// The drawing at a size in points (its own size when none is given), rendered for the
// pixel ratio. A one-colour drawing takes the tint when one is given. Null when the
// drawing is missing or cannot be read.
QPixmap render(
    const QString& name, std::optional<QSize> size = {}, std::optional<QColor> tint = {}, qreal pixelRatio = 2.0);

} // namespace SvgImage
