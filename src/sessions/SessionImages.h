#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <optional>

// The recorder's images, drawn by us as SVG files in the resources' "images" folder,
// looked up by name ("icon_folder", "score_progress_bg", "icon_more").
class SessionImages {
public:
    // The image at a size in points, rendered for the screen's pixel ratio; one-colour
    // drawings take the tint when one is given. A null pixmap when there is no such image.
    static QPixmap image(const QString& name, QSize size, std::optional<QColor> tint = {}, qreal pixelRatio = 2.0);
    static QString path(const QString& name);
};
