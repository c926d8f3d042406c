/*
 * Keeps a widget's opacity in a QGraphicsOpacityEffect parented to the widget and reuses the one
 * already installed. get reads 1.0 whenever no opacity effect is present.
 */
#include "ui/ViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

void ViewAlpha::set(QWidget* view, double alpha)
{
    if (alpha >= 1.0) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    // An effect of another kind casts to null here and is replaced below.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

double ViewAlpha::get(const QWidget* view)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}
