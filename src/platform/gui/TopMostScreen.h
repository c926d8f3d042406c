#pragma once

#include "platform/gui/ViewController.h"

#include <functional>

class QWidget;

// A screen that shows one of several child screens at a time (a tab container). The
// top-most screen rule continues with its selected screen.
class ScreenContainer {
public:
    virtual ~ScreenContainer() = default;
    virtual ViewController* selectedScreen() const = 0;
};

// The screen that screens from outside a navigation stack present on: start at the root
// screen, follow the presented screens to the last, continue with a navigation screen's
// visible screen or a container's selected screen, and repeat; the first screen that is
// neither is the one. The root may be a screen or a window: a main window's central
// widget, a tab widget's current page and a plain widget's first screen inside are
// followed down to a screen. Null without a root or a screen in it.
ViewController* topMostScreen(QWidget* root);
// The same from the active window; null when there is none.
ViewController* topMostScreen();

// Presents the screen on the top-most screen of the root (of the active window without
// one). Without one nothing is presented: the screen is deleted and false returned.
bool presentOnTopMostScreen(ViewController* screen, const PresentationStyle& style, bool animated,
    std::function<void()> completion = {}, QWidget* root = nullptr);
