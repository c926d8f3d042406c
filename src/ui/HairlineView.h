#pragma once

#include <QWidget>

// A one-line separator: the theme's text colour at 5 % opacity.
class HairlineView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
public:
    explicit HairlineView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // The colour drawn: the background colour at the view's alpha.
    QColor shownColor() const;
    static constexpr qreal alpha = 0.05;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backgroundColor_ = Qt::transparent;
};
