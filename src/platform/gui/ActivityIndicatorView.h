/*
 * A 20-by-20 spinner in one colour that animates only while it is shown.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A spinning activity indicator: twelve spokes, the brightest one turning.
class ActivityIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicatorView(const QColor& color = Qt::gray, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(20, 20); }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    QTimer* timer_;
    // The dimmest spoke, 0 to 11; the one before it is the brightest.
    int step_ = 0;
};
