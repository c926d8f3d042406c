/*
 * Builds a practised note's card from its form, binds its text and card colours to theme keys, and
 * paints the card over a ringed shadow. The card's rounded path is rebuilt from the widget's size
 * at construction and on every resize, and paintEvent draws the shadow rings first and the card
 * last.
 */
#include "practice/PracticeTrackerNoteHistoryCell.h"

#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "ui_PracticeTrackerNoteHistoryCell.h"

#include <QPainter>

PracticeTrackerNoteHistoryCell::PracticeTrackerNoteHistoryCell(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::PracticeTrackerNoteHistoryCell)
{
    ui_->setupUi(this);
    noteLabel = ui_->noteLabel;
    todayLabel = ui_->todayLabel;
    thisWeekLabel = ui_->thisWeekLabel;
    lastWeekLabel = ui_->lastWeekLabel;
    awakeFromNib();
    // The path needs a size before the first paint, and resizes rebuild it.
    layoutSubviews();
}

PracticeTrackerNoteHistoryCell::~PracticeTrackerNoteHistoryCell() { delete ui_; }

void PracticeTrackerNoteHistoryCell::awakeFromNib()
{
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    for (QLabel* label : { noteLabel.data(), todayLabel.data(), thisWeekLabel.data(), lastWeekLabel.data() })
        ThemeBinding::textColor(label, QStringLiteral("Global.textColor"));
    // The column headings under the three averages.
    for (QLabel* caption : { ui_->todayCaption, ui_->thisWeekCaption, ui_->lastWeekCaption })
        ThemeBinding::textColor(caption, QStringLiteral("Global.secondaryTextColor"));
    ThemeManager::shared().bindColor(this, QStringLiteral("shadowLayer.fillColor"),
        QStringLiteral("Global.CG.backgroundColor"), [this](const QColor& color) {
            // The bound card colour is stored and the card repainted whenever the theme changes
            // it.
            shadowLayer.fillColor = color;
            update();
        });
}

void PracticeTrackerNoteHistoryCell::layoutSubviews()
{
    QPainterPath path;
    // A 300 by 100 widget gives a card at (16, 16) measuring 268 by 68.
    path.addRoundedRect(QRectF(cardInset, cardInset, width() - 2 * cardInset, height() - 2 * cardInset),
        cardCornerRadius, cardCornerRadius);
    shadowLayer.path = path;
    shadowPath = path;
}

void PracticeTrackerNoteHistoryCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void PracticeTrackerNoteHistoryCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A blur stand-in: rings around the card that fade out over the shadow's radius.
    const int rings = 4;
    const QPainterPath shadow = shadowPath.translated(shadowOffset);
    // Rings go from widest to narrowest; with a radius of 2 their pens are 4, 3, 2 and 1 pixels
    // wide, each at 0.35/4 alpha, so the overlap is darkest next to the card and fades outward.
    for (int ring = rings; ring >= 1; --ring) {
        QColor color = shadowColor;
        color.setAlphaF(float(shadowOpacity / rings));
        QPen pen(color, 2 * shadowRadius * ring / rings);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(shadow, pen);
    }
    // Painted last, the card covers the inner half of each stroke, leaving only the outer fade.
    shadowLayer.paint(painter);
}
