#pragma once

#include "platform/Scheduler.h"
#include "platform/gui/BannerAttributes.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// A rounded card with a shadow that holds one entry view, above the application. Given a
// host window it is a child widget of that window (placed in its coordinates), so it needs
// no compositor for its rounded corners, shadow and fades; without one it is a frameless
// window of its own. It never takes the keyboard focus, so the main window stays the
// active one.
class BannerWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    // The scheduler is the clock of the entrance, exit and swipe animations.
    BannerWindow(QWidget* view, const BannerAttributes& attributes, Scheduler& scheduler = Scheduler::main(),
        QWidget* host = nullptr);

    const BannerAttributes& attributes() const { return attributes_; }
    QWidget* card() const { return card_; }
    QWidget* view() const { return view_; }
    // The card's place and size once fully shown: in the host's coordinates, or on the
    // screen without a host.
    QRect cardGeometry() const;

    // How opaque the whole entry is (its fades).
    qreal opacity() const;
    void setOpacity(qreal opacity);

    // Sizes and places the entry against a reference rectangle (the host's rectangle, or
    // the application window or the screen without a host) and runs the entrance.
    void present(const QRect& reference);
    // Fades out, then deletes the window; dismissed() comes at once.
    void dismiss();
    bool isDismissing() const { return dismissing_; }

signals:
    void dismissed();
    void tapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutCard(qreal scale);
    void springBack();

    BannerAttributes attributes_;
    Scheduler* scheduler_;
    QGraphicsOpacityEffect* opacityEffect_ = nullptr; // with a host only
    QWidget* card_;
    QPointer<QWidget> view_;
    QRect cardRect_;
    QPoint restingPosition_;
    QPointF pressPosition_;
    bool pressed_ = false;
    bool dragged_ = false;
    bool dismissing_ = false;
};
