#pragma once

#include <QPalette>
#include <QString>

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
};
