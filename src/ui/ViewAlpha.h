#pragma once

class QWidget;

// A view's opacity, which a widget lacks: kept in an opacity effect on the widget.
// An alpha of 1 removes the effect, so an opaque view draws as usual.
class ViewAlpha {
public:
    static void set(QWidget* view, double alpha);
    static double get(const QWidget* view);
};
