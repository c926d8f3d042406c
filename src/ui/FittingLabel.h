#pragma once

#include <QLabel>

// A one-line label that shrinks its font to fit its width (and its height), down to
// minimumScaleFactor of the font it was given, when adjustsFontSizeToFitWidth is on.
class FittingLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(qreal minimumScaleFactor MEMBER minimumScaleFactor)
    Q_PROPERTY(bool adjustsFontSizeToFitWidth MEMBER adjustsFontSizeToFitWidth)
public:
    explicit FittingLabel(QWidget* parent = nullptr);

    qreal minimumScaleFactor = 0;
    bool adjustsFontSizeToFitWidth = false;

    // The font the text is drawn with at the label's current width.
    QFont fittedFont() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
