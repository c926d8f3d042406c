/*
 * Shows a list of actions in one of three ways: as a sheet sliding up from the bottom of the
 * window, as a popover centred on its source view when the presenter is tablet-wide, or embedded
 * in another screen. One progress value from 0 to 1 drives the display. layoutPanel() places,
 * masks and fades the panel from it, and paintEvent() uses it to dim the backdrop or draw the
 * popover's shadow. Choosing an action animates the sheet out and dismisses it, and only then runs
 * the handler; once chosen_ is set, later choices are ignored.
 */
#include "platform/gui/ActionSheet.h"

#include "platform/gui/AlertController.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/TabletWidth.h"
#include "platform/gui/ThemeBinding.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

constexpr int cornerRadius = 13;
// This is the backdrop alpha at full progress; half way in, the backdrop is 51 of 255.
constexpr int backdropAlpha = 102;

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    ThemeBinding::backgroundColor(line, QStringLiteral("Global.textColor"), 0.15);
    return line;
}

} // namespace

ActionSheet::ActionSheet(const QString& title, std::vector<Alert::Action> actions, QWidget* parent)
    : ViewController(parent)
    , title_(title)
    , actions_(std::move(actions))
    , panel_(new QWidget(this))
{
    setObjectName(QStringLiteral("actionSheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    panel_->setObjectName(QStringLiteral("actionSheetPanel"));
    panel_->setAutoFillBackground(true);
    ThemeBinding::backgroundColor(panel_, QStringLiteral("Global.backgroundColor"));
    // layoutPanel() casts graphicsEffect() back to this type to set the opacity, so this effect
    // must stay installed.
    panel_->setGraphicsEffect(new QGraphicsOpacityEffect(panel_));
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (!title_.isEmpty()) {
        titleLabel_ = new QLabel(title_, panel_);
        titleLabel_->setObjectName(QStringLiteral("actionSheetTitle"));
        titleLabel_->setAlignment(Qt::AlignCenter);
        titleLabel_->setWordWrap(true);
        titleLabel_->setMinimumHeight(44);
        titleLabel_->setContentsMargins(16, 8, 16, 8);
        QFont font = titleLabel_->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.95);
        titleLabel_->setFont(font);
        ThemeBinding::paletteRole(titleLabel_, QPalette::WindowText, QStringLiteral("Global.secondaryTextColor"));
        layout->addWidget(titleLabel_);
    }
    for (int i = 0; i < int(actions_.size()); ++i) {
        const Alert::Action& action = actions_[std::size_t(i)];
        // A separator goes above every button except the first one when there is no title.
        if (titleLabel_ || i > 0)
            layout->addWidget(separator(panel_));
        auto* button = AlertController::makeActionButton(action, panel_, 1.2);
        button->setFixedHeight(entryHeight);
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
        buttons_.append(button);
        layout->addWidget(button);
    }
}

void ActionSheet::showFrom(
    ViewController* presenter, QWidget* sourceView, bool animated, std::function<void()> completion)
{
    // Without a presenter the sheet deletes itself, and the completion never runs.
    if (!presenter) {
        deleteLater();
        return;
    }
    sourceView_ = sourceView ? sourceView : presenter;
    popover_ = isTabletWide(presenter);
    setTransitionScheduler(presenter->transitionScheduler());
    // Starting at progress 0 puts a sheet just below the window and makes a popover fully
    // transparent before the animation.
    setProgress(0.0);
    // The sheet animates itself over the window; the presentation only puts it there.
    QPointer<ActionSheet> self(this);
    presenter->present(this, PresentationStyle::fullWindow(), false);
    // If presentation deleted the sheet, or left it with another presenter, the animation is
    // skipped.
    if (!self || presentingViewController() != presenter)
        return;
    animate(true, animated, std::move(completion));
}

void ActionSheet::setEmbedded(bool embedded)
{
    embedded_ = embedded;
    popover_ = false;
    // The screen holding it offers its own way out.
    if (const int cancel = cancelIndex(); cancel >= 0) {
        QPushButton* button = buttons_[cancel];
        auto* layout = panel_->layout();
        const int at = layout->indexOf(button);
        button->setVisible(!embedded);
        if (at > 0)
            if (QWidget* line = layout->itemAt(at - 1)->widget())
                line->setVisible(!embedded);
    }
    // An embedded sheet sits at full progress and fills its parent, with no animation.
    setProgress(1.0);
}

void ActionSheet::choose(int actionIndex)
{
    // When embedded, the handler runs at once on every press, with no animation and no dismissal.
    if (embedded_) {
        if (actionIndex >= 0 && actionIndex < int(actions_.size()))
            if (auto handler = actions_[std::size_t(actionIndex)].handler)
                handler();
        return;
    }
    if (chosen_ || actionIndex < 0 || actionIndex >= int(actions_.size()))
        return;
    chosen_ = true;
    auto handler = actions_[std::size_t(actionIndex)].handler;
    // The handler runs last, after both the out animation and the dismissal have finished.
    animate(false, true, [this, handler = std::move(handler)] {
        dismiss(false, [handler] {
            if (handler)
                handler();
        });
    });
}

int ActionSheet::cancelIndex() const
{
    for (int i = 0; i < int(actions_.size()); ++i)
        if (actions_[std::size_t(i)].style == Alert::ActionStyle::Cancel)
            return i;
    // Only the first action with the Cancel style counts; -1 means there is none.
    return -1;
}

void ActionSheet::animate(bool in, bool animated, std::function<void()> done)
{
    // Stopping first lets a choice interrupt the in animation and start the out animation from the
    // current progress.
    animation_.stop();
    const qreal target = in ? 1.0 : 0.0;
    if (!animated) {
        setProgress(target);
        if (done)
            done();
        return;
    }
    animation_.run(progress_, target, transitionMilliseconds, in ? QEasingCurve::OutCubic : QEasingCurve::InCubic,
        transitionScheduler(), std::move(done));
}

void ActionSheet::setProgress(qreal progress)
{
    progress_ = progress;
    layoutPanel();
    update();
}

void ActionSheet::layoutPanel()
{
    // Outside embedded mode the panel always takes its size-hint height; only its position and
    // width vary.
    const int panelHeight = panel_->sizeHint().height();
    if (embedded_) {
        panel_->setGeometry(rect());
        panel_->clearMask();
        static_cast<QGraphicsOpacityEffect*>(panel_->graphicsEffect())->setOpacity(1.0);
        return;
    }
    QRect target;
    if (popover_) {
        // Centred on the source view, kept inside the window.
        QPointF centre = QRectF(rect()).center();
        if (sourceView_ && sourceView_->window() == window())
            centre = sourceView_->mapTo(window(), QRectF(sourceView_->rect()).center())
                - QPointF(mapTo(window(), QPoint(0, 0)));
        // The width is capped by the window less both margins. The upper bound of each clamp never
        // drops below margin, so a panel too big for the window is placed at margin.
        const int w = std::min(popoverWidth, width() - 2 * margin);
        const int x
            = std::clamp(int(std::lround(centre.x() - w / 2.0)), margin, std::max(margin, width() - margin - w));
        const int y = std::clamp(int(std::lround(centre.y() - panelHeight / 2.0)), margin,
            std::max(margin, height() - margin - panelHeight));
        target = QRect(x, y, w, panelHeight);
    } else {
        // From the bottom edge: below the window when out, a margin above its bottom when in.
        const int w = std::min(sheetMaximumWidth, width() - 2 * margin);
        const int inY = height() - margin - panelHeight;
        // At progress 1, y equals inY. At progress 0, y is inY + panelHeight + margin, which
        // equals height(), so the panel sits just below the window.
        const int y = int(inY + (1.0 - progress_) * (panelHeight + margin));
        target = QRect((width() - w) / 2, y, w, panelHeight);
    }
    panel_->setGeometry(target);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(target.size())), cornerRadius, cornerRadius);
    // The mask cuts the panel to a rounded rectangle of cornerRadius.
    panel_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    // A popover fades; a sheet slides and stays opaque.
    static_cast<QGraphicsOpacityEffect*>(panel_->graphicsEffect())->setOpacity(popover_ ? progress_ : 1.0);
}

void ActionSheet::paintEvent(QPaintEvent*)
{
    if (embedded_)
        return;
    QPainter painter(this);
    if (popover_) {
        // The popover leaves the window as it is, lifted off it by a soft shadow.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF panel = panel_->geometry();
        // Six rings, each 1 px wider than the last and shifted 2 px down, are drawn at alpha 10 ×
        // progress, so their overlap darkens the shadow nearer the panel.
        for (int ring = 1; ring <= 6; ++ring) {
            painter.setBrush(QColor(0, 0, 0, int(10 * progress_)));
            painter.drawRoundedRect(
                panel.adjusted(-ring, -ring + 2, ring, ring + 2), cornerRadius + ring, cornerRadius + ring);
        }
        return;
    }
    // A sheet dims the whole widget behind the panel in step with progress.
    painter.fillRect(rect(), QColor(0, 0, 0, int(backdropAlpha * progress_)));
}

void ActionSheet::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    // A resize re-places the panel at the current progress, which keeps a popover clamped inside
    // the window.
    layoutPanel();
}

void ActionSheet::mousePressEvent(QMouseEvent* event)
{
    // Every press is accepted, so it does not pass on to the parent widget.
    event->accept();
    if (embedded_)
        return;
    if (panel_->geometry().contains(event->position().toPoint()) || chosen_)
        return;
    // Beside the sheet: as the cancel entry, or simply away without one.
    if (const int cancel = cancelIndex(); cancel >= 0) {
        choose(cancel);
        return;
    }
    // With no cancel action, a press outside the panel dismisses the sheet without running any
    // handler.
    chosen_ = true;
    animate(false, true, [this] { dismiss(false); });
}
