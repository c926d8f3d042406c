#pragma once

#include "platform/Scheduler.h"
#include "platform/gui/BannerAttributes.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// The presenter's own frameless window above the application: a rounded card with a
// shadow that holds one entry view. It never takes the keyboard focus, so the main
// window stays the active one.
class BannerWindow : public QWidget {
    Q_OBJECT
public:
    // The scheduler is the clock of the entrance, exit and swipe animations.
    BannerWindow(QWidget* view, const BannerAttributes& attributes, Scheduler& scheduler = Scheduler::main());

    const BannerAttributes& attributes() const { return attributes_; }
    QWidget* card() const { return card_; }
    QWidget* view() const { return view_; }
    // The card's place and size on the screen once fully shown.
    QRect cardGeometry() const;

    // Sizes and places the window against a reference rectangle (the application window or
    // the screen) and runs the entrance.
    void present(const QRect& reference);
    // Fades out, then deletes the window; dismissed() comes at once.
    void dismiss();
    bool isDismissing() const { return dismissing_; }

signals:
    void dismissed();
    void tapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutCard(qreal scale);
    void springBack();

    BannerAttributes attributes_;
    Scheduler* scheduler_;
    QWidget* card_;
    QPointer<QWidget> view_;
    QRect cardRect_;
    QPoint restingPosition_;
    QPointF pressPosition_;
    bool pressed_ = false;
    bool dragged_ = false;
    bool dismissing_ = false;
};
