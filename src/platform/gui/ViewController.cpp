#include "platform/gui/ViewController.h"

#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/gui/ScheduledAnimation.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <utility>

// One presented screen: the dimmed backdrop over the whole window and, centred on it, the
// card holding the screen. Owned by the window; deleted once its screen is dismissed.
class PresentationContainer : public QWidget {
public:
    PresentationContainer(ViewController* presenter, ViewController* screen, const PresentationStyle& style)
        : QWidget(WindowOverlay::of(presenter)->window())
        , presenter_(presenter)
        , screen_(screen)
        , style_(style)
        , card_(new QWidget(this))
    {
        setObjectName(QStringLiteral("presentationContainer"));
        setAttribute(Qt::WA_NoSystemBackground);
        card_->setObjectName(QStringLiteral("presentationCard"));
        auto* layout = new QVBoxLayout(card_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        screen->setParent(card_);
        layout->addWidget(screen);
        screen->show();
        // The presented screen going away by any other road takes its card with it.
        connect(screen, &QObject::destroyed, this, [this] {
            hide();
            deleteLater();
        });
    }

    QWidget* card() const { return card_; }
    ViewController* screen() const { return screen_; }

    // Moves the card in (or out), then runs done. A new call replaces a running animation;
    // the replaced one's done does not run.
    void animate(bool in, bool animated, std::function<void()> done)
    {
        stopAnimation();
        target_ = in ? 1.0 : 0.0;
        done_ = std::move(done);
        if (!animated) {
            finishNow();
            return;
        }
        animation_.run(progress_, target_, ViewController::transitionMilliseconds, QEasingCurve::OutCubic,
            presenter_ ? presenter_->transitionScheduler() : Scheduler::main(), [this] { finishNow(); });
    }

    // Jumps to the end of the running animation and runs its done.
    void finishNow()
    {
        stopAnimation();
        setProgress(target_);
        if (auto done = std::exchange(done_, {}))
            done();
    }

    void layoutCard()
    {
        if (style_.kind == PresentationStyle::Kind::FullWindow) {
            // Covers the window, sliding up from below its bottom edge.
            card_->setGeometry(0, int((1.0 - progress_) * height()), width(), height());
            return;
        }
        const QSize size = style_.size.boundedTo(this->size());
        const int x = (width() - size.width()) / 2;
        const int centreY = (height() - size.height()) / 2;
        // Slides up from below the window as it comes in.
        const int y = int(centreY + (1.0 - progress_) * (height() - centreY));
        card_->setGeometry(x, y, size.width(), size.height());
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), style_.cornerRadius, style_.cornerRadius);
        card_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (style_.kind == PresentationStyle::Kind::FullWindow)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, int(102 * progress_)));
    }

    void resizeEvent(QResizeEvent*) override { layoutCard(); }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Everything under the card is out of reach while it is up.
        event->accept();
        if (card_->geometry().contains(event->position().toPoint()) || !screen_ || !presenter_)
            return;
        dismissCardIfAllowed();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape is the keyboard's click beside the card; it comes here when nothing in the
        // card took it for itself.
        if (event->key() != Qt::Key_Escape) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        dismissCardIfAllowed();
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

private:
    // A card goes when its screen lets it. A full-window screen has no backdrop to click,
    // only the strip it is still sliding over; it leaves by its own controls.
    void dismissCardIfAllowed()
    {
        if (style_.kind == PresentationStyle::Kind::FullWindow || !screen_ || !presenter_)
            return;
        if (screen_->shouldDismissModalCard(textFieldHasFocus()))
            presenter_->dismiss(true);
    }

    bool textFieldHasFocus() const
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !card_->isAncestorOf(focus))
            return false;
        return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus)
            || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
    }

    void setProgress(qreal progress)
    {
        progress_ = progress;
        layoutCard();
        update();
    }

    QPointer<ViewController> presenter_;
    QPointer<ViewController> screen_;
    PresentationStyle style_;
    QWidget* card_;
    void stopAnimation() { animation_.stop(); }

    ProgressAnimation animation_ { this, [this](qreal progress) { setProgress(progress); } };
    std::function<void()> done_;
    qreal progress_ = 0.0;
    qreal target_ = 0.0;
};

ViewController::ViewController(QWidget* parent)
    : QWidget(parent)
    , transitionScheduler_(&Scheduler::main())
{
}

ViewController::~ViewController()
{
    // What this screen presents cannot outlive it.
    if (container_)
        delete container_.data();
}

void ViewController::loadViewIfNeeded()
{
    if (loaded_)
        return;
    loaded_ = true;
    viewDidLoad();
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        if (phase_ == Phase::Appearing || phase_ == Phase::Appeared)
            return;
        loadViewIfNeeded();
        phase_ = Phase::Appearing;
        transitionAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (phase_ == Phase::Disappearing || phase_ == Phase::Disappeared)
            return;
        phase_ = Phase::Disappearing;
        transitionAnimated_ = animated;
        viewWillDisappear(animated);
    }
}

void ViewController::endAppearanceTransition()
{
    if (phase_ == Phase::Appearing) {
        phase_ = Phase::Appeared;
        viewDidAppear(transitionAnimated_);
        emit appearanceChanged();
    } else if (phase_ == Phase::Disappearing) {
        phase_ = Phase::Disappeared;
        viewDidDisappear(transitionAnimated_);
        emit appearanceChanged();
    }
}

void ViewController::present(
    ViewController* screen, const PresentationStyle& style, bool animated, std::function<void()> completion)
{
    if (!screen)
        return;
    // A screen on its way out leaves at once to make room.
    if (presented_ && dismissing_)
        completeDismissalNow();
    if (presented_ || screen == this) {
        qCInfo(lcApp).noquote() << "Refused to present" << screen->metaObject()->className() << "on"
                                << metaObject()->className() << "while it already presents"
                                << (presented_ ? presented_->metaObject()->className() : "itself");
        screen->deleteLater();
        return;
    }
    presented_ = screen;
    screen->presenting_ = this;
    auto* container = new PresentationContainer(this, screen, style);
    container_ = container;
    WindowOverlay::of(this)->addLayer(container);
    container->show();
    screen->beginAppearanceTransition(true, animated);
    container->animate(true, animated, [screen = QPointer<ViewController>(screen), completion = std::move(completion)] {
        if (!screen)
            return;
        screen->endAppearanceTransition();
        if (screen->isAppeared() && screen->focusWidget() == nullptr)
            screen->setFocus(Qt::OtherFocusReason);
        if (completion)
            completion();
    });
}

void ViewController::dismiss(bool animated, std::function<void()> completion)
{
    ViewController* presenter = presented_ ? this : presenting_.data();
    if (!presenter || !presenter->presented_) {
        if (completion)
            completion();
        return;
    }
    presenter->finishDismissal(animated, completion);
}

void ViewController::finishDismissal(bool animated, std::function<void()> completion)
{
    if (completion)
        dismissCompletions_.push_back(std::move(completion));
    if (dismissing_) {
        // Asked again without animation: the exit under way ends now.
        if (!animated)
            completeDismissalNow();
        return;
    }
    QPointer<ViewController> screen = presented_;
    // Whatever the screen presents goes first, at once.
    if (screen->presented_)
        screen->finishDismissal(false, {});
    dismissing_ = true;
    QPointer<PresentationContainer> container = container_;
    screen->beginAppearanceTransition(false, animated);
    auto done = [self = QPointer<ViewController>(this), screen, container] {
        if (screen)
            screen->endAppearanceTransition();
        if (container) {
            container->hide();
            container->deleteLater();
        }
        if (!self)
            return;
        self->presented_ = nullptr;
        self->container_ = nullptr;
        self->dismissing_ = false;
        for (const auto& completion : std::exchange(self->dismissCompletions_, {}))
            completion();
    };
    if (container)
        container->animate(false, animated, std::move(done));
    else
        done();
}

void ViewController::completeDismissalNow()
{
    if (dismissing_ && container_)
        container_->finishNow();
}

bool ViewController::isBeingDismissed() const
{
    return presenting_ && presenting_->dismissing_ && presenting_->presented_ == this;
}

ViewController* ViewController::topMostViewController()
{
    ViewController* top = this;
    // One on its way out is no place to present on: it would take the new one with it.
    while (top->presented_ && !top->presented_->isBeingDismissed())
        top = top->presented_;
    return top;
}

bool ViewController::shouldDismissModalCard(bool keyboardShowing)
{
    Q_UNUSED(keyboardShowing);
    return true;
}

WindowOverlay::WindowOverlay(QWidget* window)
    : QObject(window)
    , window_(window)
{
    setObjectName(QStringLiteral("windowOverlay"));
    window->installEventFilter(this);
}

WindowOverlay* WindowOverlay::of(QWidget* widget)
{
    QWidget* window = widget->window();
    if (auto* overlay = window->findChild<WindowOverlay*>(QStringLiteral("windowOverlay"), Qt::FindDirectChildrenOnly))
        return overlay;
    return new WindowOverlay(window);
}

void WindowOverlay::addLayer(QWidget* layer)
{
    layers_.append(layer);
    layer->setGeometry(window_->rect());
    restack();
}

void WindowOverlay::addTopView(QWidget* view)
{
    topViews_.removeAll(view);
    topViews_.append(view);
    restack();
}

void WindowOverlay::restack()
{
    layers_.removeAll(nullptr);
    topViews_.removeAll(nullptr);
    for (const auto& layer : layers_)
        layer->raise();
    for (const auto& view : topViews_)
        view->raise();
}

bool WindowOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize) {
        for (const auto& layer : layers_)
            if (layer)
                layer->setGeometry(window_->rect());
    } else if (watched == window_ && event->type() == QEvent::ChildAdded) {
        // A child added to the window later (a dock, a status bar) stays under the overlay.
        restack();
    }
    return QObject::eventFilter(watched, event);
}
