#pragma once

#include <QToolButton>

// A text button that asks for room for its whole title and a few points around it (not the
// two spaces and margins a tool button pads its text with, room a row of them cannot spare)
// but, given less, draws the title cut short with an ellipsis rather than clipped at both
// ends. text() stays whole. With a size policy that does not shrink, it keeps its whole title.
//
// A title that ends in a bracketed part, such as a key in "Werckmeister III (B♭)", can keep
// that part whole: the ellipsis then ends the name before it, "Werckm… (B♭)".
class ElidingToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit ElidingToolButton(QWidget* parent = nullptr);

    void setKeepsBracketedEnd(bool keeps);
    // The bracketed end of a title, with the space before it (" (B♭)"); empty when there is none.
    static QString bracketedEnd(const QString& title);

    // The title as it is drawn at the button's current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The room around the title, both sides together.
    static constexpr int titlePadding = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStyleOptionToolButton drawnOption() const;

    bool keepsBracketedEnd_ = false;
};
