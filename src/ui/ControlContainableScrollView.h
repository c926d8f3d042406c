#pragma once

#include "platform/gui/ScrollView.h"

// A scroll view whose tone-generator keys and piano keep their touches when a drag begins,
// while ordinary controls inside it give theirs up to scrolling.
class ControlContainableScrollView : public ScrollView {
    Q_OBJECT
public:
    explicit ControlContainableScrollView(QWidget* parent = nullptr);

    bool touchesShouldCancelInContentView(QWidget* view) const override;

    static bool isTextInput(const QWidget* view);
    static bool isSlider(const QWidget* view);
    static bool isSwitch(const QWidget* view);

protected:
    QWidget* touchedView(QWidget* receiver) const override;

private:
    static bool keepsTouches(const QWidget* view);
};
