#include "ui/ControlContainableScrollView.h"

#include "ui/BaseButton.h"
#include "ui/TouchKeepingView.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QLineEdit>

ControlContainableScrollView::ControlContainableScrollView(QWidget* parent)
    : ScrollView(parent)
{
}

bool ControlContainableScrollView::isTextInput(const QWidget* view) { return qobject_cast<const QLineEdit*>(view); }

bool ControlContainableScrollView::isSlider(const QWidget* view) { return qobject_cast<const QAbstractSlider*>(view); }

bool ControlContainableScrollView::isSwitch(const QWidget* view)
{
    // The check box is the on/off switch of the desktop.
    return qobject_cast<const QCheckBox*>(view);
}

bool ControlContainableScrollView::keepsTouches(const QWidget* view)
{
    // Tone keys (every BaseButton) and the piano.
    return view && (qobject_cast<const BaseButton*>(view) || dynamic_cast<const TouchKeepingView*>(view));
}

bool ControlContainableScrollView::touchesShouldCancelInContentView(QWidget* view) const
{
    if (keepsTouches(view))
        return false;
    if (isControl(view) && !isTextInput(view) && !isSlider(view) && !isSwitch(view))
        return true;
    return ScrollView::touchesShouldCancelInContentView(view);
}

QWidget* ControlContainableScrollView::touchedView(QWidget* receiver) const
{
    // A press on a key's label or on a part of the piano belongs to the key or the piano.
    for (QWidget* view = receiver; view && view != viewport(); view = view->parentWidget()) {
        if (keepsTouches(view))
            return view;
    }
    return ScrollView::touchedView(receiver);
}
