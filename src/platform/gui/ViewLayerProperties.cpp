/*
 * Gives any widget rounded corners, an inner border and a drop shadow by attaching a hidden state
 * object to it, which is found again by object name among the widget's direct children. Setters
 * create the state on first use, store the value and recompute. Getters never create it, so a
 * widget without state reports 0 or no colour. The state filters the widget's own events so that
 * the mask and border follow resizes. It also keeps a transparent overlay child above the widget's
 * other children to paint the border, while the shadow is a graphics effect set on the widget
 * itself.
 */
#include "platform/gui/ViewLayerProperties.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace {

// The name under which of() looks for the state. Only direct children with this name are checked.
const char* const stateName = "veltoroViewLayer";

// Draws the border above the view's children.
class BorderOverlay : public QWidget {
public:
    // LayerState::update sizes it to the view. It ignores the mouse and focus, so clicks and Tab
    // reach the widgets beneath it.
    explicit BorderOverlay(QWidget* view)
        : QWidget(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    qreal radius = 0;
    qreal width = 0;
    std::optional<QColor> color;

protected:
    // A pen is centred on its path, so the rectangle is inset by half the width to keep the whole
    // stroke inside. For example, width 4 and radius 10 give a rectangle inset by 2 on each side
    // with corner radius 8, which follows the outer rounding.
    void paintEvent(QPaintEvent*) override
    {
        if (width <= 0 || !color)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(*color, width));
        painter.setBrush(Qt::NoBrush);
        // Inside the bounds, like a layer border.
        const QRectF inner = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const qreal innerRadius = std::max<qreal>(0, radius - width / 2);
        painter.drawRoundedRect(inner, innerRadius, innerRadius);
    }
};

// The per-view state: the values, the border overlay, and the mask kept in step with resizes.
class LayerState : public QObject {
public:
    explicit LayerState(QWidget* view)
        : QObject(view)
        , view_(view)
    {
        setObjectName(stateName);
        view->installEventFilter(this);
    }

    // Returns null when the view has no state. The cast also gives null if a direct child with
    // that name is some other kind of object.
    static LayerState* of(const QWidget* view)
    {
        return dynamic_cast<LayerState*>(view->findChild<QObject*>(stateName, Qt::FindDirectChildrenOnly));
    }
    static LayerState* ensure(QWidget* view)
    {
        LayerState* state = of(view);
        return state ? state : new LayerState(view);
    }

    qreal cornerRadius = 0;
    qreal borderWidth = 0;
    std::optional<QColor> borderColor;
    qreal shadowRadius = 0;

    // This runs after every change and on each resize or show. The mask is in the view's pixel
    // coordinates, so it must be rebuilt for the current size. The mask is a polygon region, so
    // its edge is not antialiased. The overlay is created only once a border is wanted and is then
    // kept, hidden whenever the width is 0 or the colour is cleared. Raising it on each update
    // puts it back above any children added since.
    void update()
    {
        if (cornerRadius > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(view_->rect()), cornerRadius, cornerRadius);
            view_->setMask(QRegion(path.toFillPolygon().toPolygon()));
        } else {
            view_->clearMask();
        }
        const bool wantsBorder = borderWidth > 0 && borderColor;
        if (wantsBorder && !overlay_)
            overlay_ = new BorderOverlay(view_);
        if (overlay_) {
            overlay_->radius = cornerRadius;
            overlay_->width = borderWidth;
            overlay_->color = borderColor;
            overlay_->setGeometry(view_->rect());
            overlay_->setVisible(wantsBorder);
            overlay_->raise();
            overlay_->update();
        }
    }

protected:
    // Only the watched view's events are acted on, and every event still goes on to the view,
    // because the base filter returns false.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
                update();
                break;
            // The raise waits for the next turn of the event loop, so it comes after the code
            // adding the child has finished with it. Because the overlay is the call's context,
            // the call is dropped if the overlay is deleted first.
            case QEvent::ChildAdded:
                // Children added later must not cover the border.
                if (overlay_)
                    QTimer::singleShot(0, overlay_.data(), [overlay = overlay_] { overlay->raise(); });
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* view_;
    QPointer<BorderOverlay> overlay_;
};

}

// Getters read the stored value without creating state, so an untouched view reports 0.
qreal ViewLayerProperties::cornerRadius(const QWidget* view)
{
    const LayerState* state = LayerState::of(view);
    return state ? state->cornerRadius : 0;
}

void ViewLayerProperties::setCornerRadius(QWidget* view, qreal radius)
{
    LayerState* state = LayerState::ensure(view);
    state->cornerRadius = radius;
    state->update();
}

qreal ViewLayerProperties::borderWidth(const QWidget* view)
{
    const LayerState* state = LayerState::of(view);
    return state ? state->borderWidth : 0;
}

void ViewLayerProperties::setBorderWidth(QWidget* view, qreal width)
{
    LayerState* state = LayerState::ensure(view);
    state->borderWidth = width;
    state->update();
}

std::optional<QColor> ViewLayerProperties::borderColor(const QWidget* view)
{
    const LayerState* state = LayerState::of(view);
    return state ? state->borderColor : std::nullopt;
}

void ViewLayerProperties::setBorderColor(QWidget* view, const std::optional<QColor>& color)
{
    LayerState* state = LayerState::ensure(view);
    // An invalid colour is stored as no colour, so the border test in update only has to check
    // whether a colour is present.
    state->borderColor = color && color->isValid() ? color : std::nullopt;
    state->update();
}

qreal ViewLayerProperties::shadowRadius(const QWidget* view)
{
    const LayerState* state = LayerState::of(view);
    return state ? state->shadowRadius : 0;
}

// Stores the radius for shadowRadius() and reuses a drop-shadow effect already on the view. Any
// other effect is replaced, and Qt deletes the replaced one. A radius of 0 leaves the effect
// installed with blur 0, and a radius of 6 gives blur 12.
void ViewLayerProperties::applyShadow(QWidget* view, qreal radius)
{
    LayerState::ensure(view)->shadowRadius = radius;
    auto* shadow = dynamic_cast<QGraphicsDropShadowEffect*>(view->graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(view);
        view->setGraphicsEffect(shadow);
    }
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.4f));
    shadow->setOffset(0, 2);
    // A layer's shadow radius is about half the blur distance of a drop-shadow effect.
    shadow->setBlurRadius(radius * 2);
}

// Visits the root first and then every descendant, since findChildren searches recursively. A
// property that is absent or does not convert to a number leaves that setting untouched. Each
// toReal call resets ok, so one flag serves all three numbers.
void ViewLayerProperties::applyInterfaceProperties(QWidget* root)
{
    QList<QWidget*> views = root->findChildren<QWidget*>();
    views.prepend(root);
    for (QWidget* view : views) {
        bool ok = false;
        if (const qreal radius = view->property("cornerRadius").toReal(&ok); ok)
            setCornerRadius(view, radius);
        if (const qreal width = view->property("borderWidth").toReal(&ok); ok)
            setBorderWidth(view, width);
        // A borderColor property whose value gives no valid colour clears the view's border colour
        // through setBorderColor.
        const QVariant color = view->property("borderColor");
        if (color.isValid())
            setBorderColor(view, color.value<QColor>());
        if (const qreal radius = view->property("shadowRadius").toReal(&ok); ok)
            applyShadow(view, radius);
    }
}
