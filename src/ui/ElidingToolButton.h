#pragma once

#include <QToolButton>

// A text button that asks for room for its whole title but, given less, draws the title
// cut short with an ellipsis rather than clipped at both ends. text() stays whole.
class ElidingToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit ElidingToolButton(QWidget* parent = nullptr);

    // The title as it is drawn at the button's current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStyleOptionToolButton drawnOption() const;
};
