/*
 * Finds the screen that new screens should be presented on, and presents them there. The search
 * starts at a root widget. screenIn digs through windows, tab widgets and plain widgets to the
 * first screen inside. topMostScreen then repeatedly moves to the last presented screen, then into
 * a navigation screen's visible screen or a container's selected screen, until neither leads
 * further.
 */
#include "platform/gui/TopMostScreen.h"

#include "platform/Log.h"
#include "platform/gui/NavigationController.h"

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>

namespace {

// The screen a widget stands for: itself, or the screen shown inside it.
ViewController* screenIn(QWidget* widget)
{
    // Each branch goes one level down and recurses, so a main window holding a tab widget whose
    // page is a screen resolves in three steps.
    if (!widget)
        return nullptr;
    if (auto* screen = qobject_cast<ViewController*>(widget))
        return screen;
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        return screenIn(tabs->currentWidget());
    if (auto* window = qobject_cast<QMainWindow*>(widget))
        return screenIn(window->centralWidget());
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Separate windows and hidden children are skipped, so only a screen that is actually
        // shown inside the widget is found.
        if (child->isWindow() || child->isHidden())
            continue;
        if (ViewController* screen = screenIn(child))
            return screen;
    }
    return nullptr;
}

} // namespace

ViewController* topMostScreen(QWidget* root)
{
    ViewController* current = screenIn(root);
    while (current) {
        current = current->topMostViewController();
        ViewController* next = nullptr;
        if (auto* navigation = qobject_cast<NavigationController*>(current))
            next = navigation->visibleViewController();
        else if (auto* container = dynamic_cast<ScreenContainer*>(current))
            next = container->selectedScreen();
        // A screen that reports itself as its own visible or selected screen stops the walk here
        // instead of looping forever.
        if (!next || next == current)
            return current;
        current = next;
    }
    // Reached only when the root holds no screen, because every pass with a screen returns from
    // inside the loop.
    return nullptr;
}

ViewController* topMostScreen() { return topMostScreen(QApplication::activeWindow()); }

bool presentOnTopMostScreen(ViewController* screen, const PresentationStyle& style, bool animated,
    std::function<void()> completion, QWidget* root)
{
    if (!screen)
        return false;
    ViewController* top = root ? topMostScreen(root) : topMostScreen();
    if (!top) {
        qCInfo(lcApp).noquote() << "No window to present" << screen->metaObject()->className() << "on";
        // The screen is deleted because it was not presented, so the caller must not use it after
        // a false result.
        screen->deleteLater();
        return false;
    }
    top->present(screen, style, animated, std::move(completion));
    return true;
}
