#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

// Four layer properties that any view takes, from code or from an interface
// file (as dynamic properties of the same names, applied by
// applyInterfaceProperties() after the file is loaded):
// - cornerRadius: rounds the view's corners and clips it to them when above 0;
// - borderWidth and borderColor: a border drawn over the view's content, inside
//   its bounds (no colour: no border);
// - shadowRadius: a black shadow, offset (0, 2), opacity 0.4, of that radius.
class ViewLayerProperties {
public:
    static qreal cornerRadius(const QWidget* view);
    static void setCornerRadius(QWidget* view, qreal radius);

    static qreal borderWidth(const QWidget* view);
    static void setBorderWidth(QWidget* view, qreal width);

    static std::optional<QColor> borderColor(const QWidget* view);
    static void setBorderColor(QWidget* view, const std::optional<QColor>& color);

    static qreal shadowRadius(const QWidget* view);
    static void setShadowRadius(QWidget* view, qreal radius) { applyShadow(view, radius); }
    static void applyShadow(QWidget* view, qreal radius);

    // Applies "cornerRadius", "borderWidth", "borderColor" and "shadowRadius"
    // dynamic properties found on the view and every view inside it.
    static void applyInterfaceProperties(QWidget* root);
};
