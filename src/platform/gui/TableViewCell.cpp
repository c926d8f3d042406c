/*
 * Gives a table row its two lazily created labels and a selected background that sits under them.
 * The labels take the whole row, or split it in halves when both exist, and are laid out again on
 * every resize. The selected look is a view under the content with an opacity effect;
 * applySelectedLook is the one place that sets its opacity and visibility. Selecting shows it at
 * once, while an animated deselect fades it out on the cell's scheduler. Any new selection call or
 * view swap first stops a running fade.
 */
#include "platform/gui/TableViewCell.h"

#include "platform/Scheduler.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ThemeBinding.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>

namespace {
// Inset on each side of the labels: a 100-wide cell gives labels 68 wide.
constexpr int horizontalMargin = 16;
}

TableViewCell::TableViewCell(QWidget* parent)
    : QWidget(parent)
    , scheduler_(&Scheduler::main())
{
}

QLabel* TableViewCell::textLabel()
{
    if (!textLabel_) {
        textLabel_ = new QLabel(this);
        textLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
        textLabel_->show();
        // Lays out at once, so creating the second label splits the row right away rather than at
        // the next resize.
        layoutLabels();
    }
    return textLabel_;
}

QLabel* TableViewCell::detailTextLabel()
{
    if (!detailTextLabel_) {
        detailTextLabel_ = new QLabel(this);
        detailTextLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = detailTextLabel_->font();
        // The subtitle is 85% of the default size, so 12pt becomes 10.2pt.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        detailTextLabel_->setFont(font);
        detailTextLabel_->show();
        layoutLabels();
    }
    return detailTextLabel_;
}

QString TableViewCell::accessibleText() const
{
    QStringList parts;
    // Hidden or empty labels are skipped so no stray separator appears; both present gives "Title,
    // Subtitle".
    if (textLabel_ && !textLabel_->isHidden() && !textLabel_->text().isEmpty())
        parts << textLabel_->text();
    if (detailTextLabel_ && !detailTextLabel_->isHidden() && !detailTextLabel_->text().isEmpty())
        parts << detailTextLabel_->text();
    return parts.join(QStringLiteral(", "));
}

QWidget* TableViewCell::selectedBackgroundView()
{
    if (!selectedBackgroundView_) {
        auto* view = new QWidget;
        ThemeBinding::backgroundColor(view, QStringLiteral("TableView.headerBackgroundColor"));
        setSelectedBackgroundView(view);
    }
    return selectedBackgroundView_;
}

void TableViewCell::setSelectedBackgroundView(QWidget* view)
{
    // Stops the fade so its callbacks stop driving the opacity of a view about to go.
    if (fade_)
        fade_->stop();
    delete selectedBackgroundView_;
    selectedBackgroundView_ = view;
    // The old effect was a child of the deleted view, so the pointer is cleared before it can be
    // reused.
    selectedOpacity_ = nullptr;
    if (!view)
        return;
    view->setParent(this);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setAutoFillBackground(true);
    view->setGeometry(rect());
    // Lowered so the labels paint above it.
    view->lower();
    selectedOpacity_ = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(selectedOpacity_);
    // A new view takes the current selection state at once.
    applySelectedLook(selected_ ? 1.0 : 0.0);
}

void TableViewCell::applySelectedLook(qreal opacity)
{
    if (!selectedBackgroundView_)
        return;
    // With SelectionStyle::none the view stays hidden even at full opacity.
    const bool visible = opacity > 0 && selectionStyle_ != SelectionStyle::none;
    selectedOpacity_->setOpacity(opacity);
    selectedBackgroundView_->setVisible(visible);
}

qreal TableViewCell::selectedBackgroundOpacity() const
{
    // A hidden view reads as 0, so a cell with style none reports 0 even while selected.
    if (!selectedBackgroundView_ || selectedBackgroundView_->isHidden())
        return 0;
    return selectedOpacity_->opacity();
}

void TableViewCell::setSelected(bool selected, bool animated)
{
    // With DeleteWhenStopped, stopping deletes the animation and the QPointer fade_ turns null.
    if (fade_)
        fade_->stop();
    selected_ = selected;
    if (selected) {
        // Called for its side effect: it creates the default view on the first selection.
        selectedBackgroundView();
        applySelectedLook(1.0);
        return;
    }
    // There is nothing to fade when the look is already invisible, which also covers style none,
    // so it is cleared at once.
    if (!animated || !selectedBackgroundView_ || selectedBackgroundOpacity() == 0) {
        applySelectedLook(0.0);
        return;
    }
    auto* fade = new QVariantAnimation(this);
    // Starts from the current opacity, for example 1.0 to 0 over 300 ms.
    fade->setStartValue(selectedOpacity_->opacity());
    fade->setEndValue(0.0);
    fade->setDuration(deselectMilliseconds);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { applySelectedLook(value.toReal()); });
    fade_ = fade;
    startAnimation(fade, *scheduler_, QAbstractAnimation::DeleteWhenStopped);
}

void TableViewCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (selectedBackgroundView_)
        selectedBackgroundView_->setGeometry(rect());
    layoutLabels();
}

void TableViewCell::layoutLabels()
{
    const int width = qMax(0, this->width() - 2 * horizontalMargin);
    if (textLabel_ && detailTextLabel_) {
        // Height 45 gives a text label 22 high (bottom-aligned) over a detail label 23 high
        // (top-aligned), so the two lines meet in the middle.
        const int half = height() / 2;
        textLabel_->setGeometry(horizontalMargin, 0, width, half);
        // Only the vertical bits are replaced; any horizontal alignment set by the caller is kept.
        textLabel_->setAlignment((textLabel_->alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignBottom);
        detailTextLabel_->setGeometry(horizontalMargin, half, width, height() - half);
        detailTextLabel_->setAlignment((detailTextLabel_->alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignTop);
    } else if (textLabel_) {
        textLabel_->setGeometry(horizontalMargin, 0, width, height());
    } else if (detailTextLabel_) {
        detailTextLabel_->setGeometry(horizontalMargin, 0, width, height());
    }
}
