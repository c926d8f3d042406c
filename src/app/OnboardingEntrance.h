#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class Scheduler;

// Brings a view in the way the onboarding pages do: it fills its parent, starts
// transparent and 100 px low, and after 0.3 s eases out over 0.4 s to full opacity and its
// place. The view's parent must not lay it out; this keeps it placed when the parent
// changes size. A child of the view.
class OnboardingEntrance : public QObject {
    Q_OBJECT
public:
    static constexpr int delayMilliseconds = 300;
    static constexpr int durationMilliseconds = 400;
    static constexpr int distance = 100;

    // Hides the view and moves it down at once; start() brings it in.
    explicit OnboardingEntrance(QWidget* view);
    void start(Scheduler& scheduler);

    // How far below its place the view is now.
    qreal offset() const { return offset_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(qreal progress);
    void place();

    QPointer<QWidget> view_;
    qreal offset_ = distance;
};
