#include "platform/gui/ScheduledAnimation.h"

#include "platform/Disposable.h"

#include <QPointer>
#include <algorithm>
#include <chrono>

namespace {

// Qt's animation timer runs at about sixty frames a second; so does the stand-in.
constexpr std::chrono::milliseconds frame { 16 };

// Moves one animation by its scheduler's clock. A child of the animation, so it goes with
// it and cancels its next frame.
class SchedulerAnimationDriver : public QObject {
public:
    SchedulerAnimationDriver(QAbstractAnimation* animation, Scheduler& scheduler)
        : QObject(animation)
        , animation_(animation)
        , scheduler_(&scheduler)
    {
    }
    ~SchedulerAnimationDriver() override { next_.dispose(); }

    void start()
    {
        start_ = scheduler_->now();
        scheduleFrame();
    }

private:
    void scheduleFrame()
    {
        // The last frame falls on the end itself, so a test can check the end exactly.
        auto delay = frame;
        if (const int total = animation_->totalDuration(); total >= 0) {
            const auto remaining = std::chrono::milliseconds(total) - elapsed();
            delay = std::clamp(remaining, std::chrono::milliseconds(1), frame);
        }
        next_ = scheduler_->schedule(delay, [self = QPointer<SchedulerAnimationDriver>(this)] {
            if (self)
                self->step();
        });
    }

    void step()
    {
        // Stopped by its owner (or by reaching its end on an earlier frame): nothing more.
        if (animation_->state() != QAbstractAnimation::Paused)
            return;
        animation_->setCurrentTime(int(elapsed().count()));
        if (animation_->state() == QAbstractAnimation::Paused)
            scheduleFrame();
    }

    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler_->now() - start_);
    }

    QAbstractAnimation* animation_;
    Scheduler* scheduler_;
    Scheduler::Duration start_ {};
    Disposable next_;
};

} // namespace

void startAnimation(QAbstractAnimation* animation, Scheduler& scheduler, QAbstractAnimation::DeletionPolicy policy)
{
    if (&scheduler == &Scheduler::main()) {
        animation->start(policy);
        return;
    }
    // Started, then held: a paused animation still applies the times it is given, and
    // stops (and is deleted, by its policy) when it reaches its end.
    animation->start(policy);
    animation->pause();
    (new SchedulerAnimationDriver(animation, scheduler))->start();
}

ProgressAnimation::ProgressAnimation(QObject* owner, std::function<void(qreal)> apply)
    : owner_(owner)
    , apply_(std::move(apply))
{
}

ProgressAnimation::~ProgressAnimation() { stop(); }

void ProgressAnimation::run(
    qreal from, qreal to, int milliseconds, const QEasingCurve& curve, Scheduler& scheduler, std::function<void()> done)
{
    stop();
    auto* animation = new QVariantAnimation(owner_);
    animation_ = animation;
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    QObject::connect(
        animation, &QVariantAnimation::valueChanged, owner_, [this](const QVariant& value) { apply_(value.toReal()); });
    QObject::connect(animation, &QAbstractAnimation::finished, owner_, [this, to, done = std::move(done)] {
        animation_ = nullptr;
        apply_(to);
        if (done)
            done();
    });
    startAnimation(animation, scheduler, QAbstractAnimation::DeleteWhenStopped);
}

void ProgressAnimation::stop()
{
    if (QVariantAnimation* animation = animation_.data()) {
        animation_ = nullptr;
        animation->disconnect(owner_);
        animation->stop();
        animation->deleteLater();
    }
}
