#pragma once

#include "platform/Disposable.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

// Recognises a long press on a widget: the left mouse button or one touch held for
// minimumPressDuration without moving more than allowableMovement points reports began()
// once. A long press is not also a click: the release that ends it does not reach the
// widget, and a button stops looking pressed, so it never emits clicked().
class LongPressRecognizer : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds minimumPressDuration { 500 };
    static constexpr qreal allowableMovement = 10;

    // Watches the view (and takes its touches); the timer runs on the given scheduler.
    explicit LongPressRecognizer(QWidget* view, Scheduler& scheduler = Scheduler::main());
    ~LongPressRecognizer() override;

signals:
    void began();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressed(const QPointF& point);
    // False when the move went too far and ended the candidate press.
    void moved(const QPointF& point);
    // True when the release ends a recognised long press (and is swallowed).
    bool released();
    void fire();

    QPointer<QWidget> view_;
    Scheduler& scheduler_;
    Disposable timer_;
    std::optional<QPointF> start_;
    bool recognised_ = false;
};
