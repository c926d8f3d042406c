/*
 * Drives the popup bar with two progress values. barProgress_ scales the bar's fixed height from 0
 * up to the custom bar's size hint, and contentProgress_ slides the content screen within a
 * window-covering ContentLayer. State goes hidden → closed on presenting, closed ↔ open as the
 * popup opens and closes, and back to hidden on dismissal. animateBar() and animateContent() each
 * hold one pending completion; replacing an animation runs the old completion at once, so no
 * caller is left waiting. Replaced screens are retired and deleted on a later turn of the event
 * loop.
 */
#include "platform/gui/PopupBar.h"

#include "platform/Scheduler.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ViewController.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The window-covering layer of the content: clicks on its uncovered strip (while the
// content slides) reach nothing below it.
class ContentLayer : public QWidget {
public:
    using QWidget::QWidget;
    // Set by ensureLayer() to lay the content out again whenever the layer is resized.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (onResize)
            onResize();
    }
    // Accepting the press keeps it from propagating to the widgets beneath.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

// Starts hidden and zero-height so it takes no room in the host's layout until a bar is presented.
PopupBar::PopupBar(QWidget* parent)
    : QWidget(parent)
    , scheduler_(&Scheduler::main())
{
    setObjectName(QStringLiteral("popupBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFixedHeight(0);
    hide();
}

// Stopping disconnects the animations so their finish handlers cannot run during destruction. The
// content and layer are not children of this bar, so they are deleted here.
PopupBar::~PopupBar()
{
    stop(barAnimation_);
    stop(contentAnimation_);
    delete content_.data();
    delete layer_.data();
}

int PopupBar::barHeight() const
{
    if (!customBar_)
        return 0;
    // A negative size hint counts as 0.
    return std::max(0, customBar_->sizeHint().height());
}

void PopupBar::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

void PopupBar::presentPopupBar(
    ViewController* customBar, ViewController* content, bool animated, std::function<void()> completion)
{
    // Whatever still moves ends now, its completions included, before anything is replaced.
    if (barAnimation_ || contentAnimation_) {
        animateBar(barProgress_, false, {});
        animateContent(contentProgress_, false, {});
    }
    if (ViewController* old = customBar_.data()) {
        old->beginAppearanceTransition(false, false);
        old->endAppearanceTransition();
        retire(old);
    }
    if (ViewController* old = content_.data()) {
        // The old content gets a disappearing transition only if it was at least partly shown.
        if (contentProgress_ > 0.0) {
            old->beginAppearanceTransition(false, false);
            old->endAppearanceTransition();
        }
        retire(old);
    }
    contentProgress_ = 0.0;
    if (layer_)
        layer_->hide();

    customBar_ = customBar;
    content_ = content;
    customBar->setParent(this);
    layout()->addWidget(customBar);
    customBar->loadViewIfNeeded(); // its size hint is known once it has loaded
    customBar->show();
    show();
    // Presenting over an open bar also lands here as closed.
    setState(State::closed);
    customBar->beginAppearanceTransition(true, animated);
    animateBar(1.0, animated, [this, completion = std::move(completion)] {
        // Guarded because a later present or dismissal may already have retired this bar.
        if (customBar_)
            customBar_->endAppearanceTransition();
        if (completion)
            completion();
    });
}

void PopupBar::openPopup(bool animated, std::function<void()> completion)
{
    // Without content, or while hidden, only the completion runs.
    if (!content_ || state_ == State::hidden) {
        if (completion)
            completion();
        return;
    }
    ensureLayer();
    // The content is moved into the layer only on its first opening.
    if (content_->parentWidget() != layer_) {
        content_->setParent(layer_);
        content_->show();
    }
    layer_->show();
    const bool wasOpen = state_ == State::open;
    setState(State::open);
    // wasOpen keeps begin and end appearance calls paired when opening an already open popup.
    if (!wasOpen)
        content_->beginAppearanceTransition(true, animated);
    animateContent(1.0, animated, [this, wasOpen, completion = std::move(completion)] {
        if (content_ && !wasOpen)
            content_->endAppearanceTransition();
        if (completion)
            completion();
    });
}

void PopupBar::closePopup(bool animated, std::function<void()> completion)
{
    if (state_ != State::open) {
        if (completion)
            completion();
        return;
    }
    setState(State::closed);
    if (content_)
        content_->beginAppearanceTransition(false, animated);
    animateContent(0.0, animated, [this, completion = std::move(completion)] {
        if (content_)
            content_->endAppearanceTransition();
        // Hiding the layer after the slide lets clicks reach the window again.
        if (layer_)
            layer_->hide();
        if (completion)
            completion();
    });
}

void PopupBar::dismissPopupBar(bool animated, std::function<void()> completion)
{
    if (state_ == State::hidden) {
        if (completion)
            completion();
        return;
    }
    // The content drops at once and without a completion before the bar lowers.
    closePopup(false);
    setState(State::hidden);
    if (customBar_)
        customBar_->beginAppearanceTransition(false, animated);
    animateBar(0.0, animated, [this, completion = std::move(completion)] {
        if (ViewController* bar = customBar_.data()) {
            bar->endAppearanceTransition();
            retire(bar);
        }
        if (ViewController* content = content_.data())
            retire(content);
        hide();
        if (completion)
            completion();
    });
}

void PopupBar::retire(ViewController* screen)
{
    // Later, not now: the custom bar may be the one asking for the dismissal, from inside
    // its own handler.
    screen->hide();
    screen->setParent(nullptr);
    screen->deleteLater();
    // Clearing the pointers means later calls see no screen rather than one that is about to be
    // deleted.
    if (customBar_ == screen)
        customBar_ = nullptr;
    if (content_ == screen)
        content_ = nullptr;
}

void PopupBar::stop(QPointer<QVariantAnimation>& animation)
{
    if (QVariantAnimation* running = animation.data()) {
        // Clearing the pointer and disconnecting first keep the stopped animation's finished
        // signal from running the finish handler.
        animation = nullptr;
        running->disconnect();
        running->stop();
        running->deleteLater();
    }
}

void PopupBar::animateBar(qreal target, bool animated, std::function<void()> done)
{
    // A replaced animation's completion still runs, at once: every caller hears back.
    stop(barAnimation_);
    if (auto previous = std::exchange(barDone_, {}))
        previous();
    barDone_ = std::move(done);
    // Finishing sets the exact target, so an instant call and a completed animation leave the same
    // state.
    auto finish = [this, target] {
        stop(barAnimation_);
        setBarProgress(target);
        if (auto callback = std::exchange(barDone_, {}))
            callback();
    };
    // An instant change or one already at its target finishes before this returns, its completion
    // included.
    if (!animated || barProgress_ == target) {
        finish();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    barAnimation_ = animation;
    animation->setStartValue(barProgress_);
    animation->setEndValue(target);
    animation->setDuration(transitionMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setBarProgress(value.toReal()); });
    connect(animation, &QAbstractAnimation::finished, this, finish);
    startAnimation(animation, *scheduler_);
}

// Mirrors animateBar() for the content's slide.
void PopupBar::animateContent(qreal target, bool animated, std::function<void()> done)
{
    stop(contentAnimation_);
    if (auto previous = std::exchange(contentDone_, {}))
        previous();
    contentDone_ = std::move(done);
    auto finish = [this, target] {
        stop(contentAnimation_);
        setContentProgress(target);
        if (auto callback = std::exchange(contentDone_, {}))
            callback();
    };
    if (!animated || contentProgress_ == target) {
        finish();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    contentAnimation_ = animation;
    animation->setStartValue(contentProgress_);
    animation->setEndValue(target);
    animation->setDuration(transitionMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setContentProgress(value.toReal()); });
    connect(animation, &QAbstractAnimation::finished, this, finish);
    startAnimation(animation, *scheduler_);
}

void PopupBar::setBarProgress(qreal progress)
{
    barProgress_ = progress;
    // At progress 0.5 with a 49 px bar, lround(24.5) gives 25 px; the signal fires on every frame.
    const int height = int(std::lround(progress * barHeight()));
    setFixedHeight(height);
    emit visibleHeightChanged(height);
}

void PopupBar::setContentProgress(qreal progress)
{
    contentProgress_ = progress;
    layoutContent();
}

void PopupBar::ensureLayer()
{
    if (layer_)
        return;
    // Parented to the window rather than the bar, so it can cover the whole window.
    auto* layer = new ContentLayer(window());
    layer->setObjectName(QStringLiteral("popupContentLayer"));
    layer->setAttribute(Qt::WA_NoSystemBackground);
    layer->onResize = [this] { layoutContent(); };
    layer_ = layer;
    WindowOverlay::of(this)->addLayer(layer);
}

void PopupBar::layoutContent()
{
    if (!layer_ || !content_ || content_->parentWidget() != layer_)
        return;
    // Covers the window, sliding up from below its bottom edge.
    const int height = layer_->height();
    // Progress 0 puts the content's top at the layer's bottom edge, out of sight, and 1 puts it at
    // 0. With a 600 px layer, 0.25 gives y = 450.
    content_->setGeometry(0, int((1.0 - contentProgress_) * height), layer_->width(), height);
}

void PopupBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(32, 32, 34));
    // A translucent white line one pixel high along the top edge.
    painter.fillRect(QRect(0, 0, width(), 1), QColor(255, 255, 255, 40));
}

void PopupBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}
