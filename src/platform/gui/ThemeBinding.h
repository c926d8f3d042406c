#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

class QAbstractButton;
class QWidget;

// Bindings of common widget colours to theme key paths, over ThemeManager::bind.
// Each binding is keyed by the widget and the colour it sets, so binding the same
// colour again replaces the earlier key path.
class ThemeBinding {
public:
    // Background (palette Window and Base; the widget fills its background).
    static void backgroundColor(QWidget* widget, const QString& keyPath, qreal alpha = 1.0);
    // Text of labels, line edits and buttons (WindowText, Text, ButtonText).
    static void textColor(QWidget* widget, const QString& keyPath);
    // Accent colour of switches, sliders, selections (Highlight, Link).
    static void tintColor(QWidget* widget, const QString& keyPath);
    // One palette role of the widget, for one colour group (a state: active, inactive,
    // disabled) or for all of them.
    static void paletteRole(QWidget* widget, QPalette::ColorRole role, const QString& keyPath, qreal alpha = 1.0,
        QPalette::ColorGroup group = QPalette::All);

    // A one-colour picture (only its shape counts) as the button's icon, filled with the
    // button's text colour (ButtonText) and drawn again whenever its palette or style
    // changes: the icon follows whatever colours the button's text (a binding above, a
    // bar's style sheet) through every theme switch. Replaces an earlier shape.
    static void iconFollowsText(QAbstractButton* button, const QIcon& shape);
    // One of our drawings by name ("icon_more_16" is "images/icon_more_16.svg").
    static void iconFollowsText(QAbstractButton* button, const QString& imageName);
    // The shape filled with one colour, at a size in points, for 1x and 2x screens.
    static QIcon tintedIcon(const QIcon& shape, QSize size, const QColor& color);
};
