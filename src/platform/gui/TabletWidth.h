#pragma once

class QWidget;

// Whether a window is wide enough for the tablet layouts (split views, popovers, the tab
// bar's wide look): at least 768 points. Every width rule asks this one place.
constexpr int tabletMinimumWidth = 768;

constexpr bool isTabletWidth(int windowWidth) { return windowWidth >= tabletMinimumWidth; }

// The widget's window (itself when it has none) is tablet-wide; false for no widget.
bool isTabletWide(const QWidget* widget);
