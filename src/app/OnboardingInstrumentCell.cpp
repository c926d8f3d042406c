/*
 * Draws an instrument cell itself. paintEvent paints a raised pill over the whole cell except its
 * bottom shadow strip. resizeEvent keeps the white bold label over that same pill rect, so the
 * text sits on the pill and not on the shadow.
 */
#include "app/OnboardingInstrumentCell.h"

#include "app/RaisedButton.h"
#include "platform/gui/ThemeManager.h"
#include "ui_OnboardingInstrumentCell.h"

#include <QPainter>

OnboardingInstrumentCell::OnboardingInstrumentCell(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::OnboardingInstrumentCell)
    , tint_(ThemeManager::shared().color(QStringLiteral("Global.tintColor")).value_or(QColor()))
{
    ui_->setupUi(this);
    textLabel = ui_->textLabel;
    QFont font = textLabel->font();
    font.setPointSize(fontPointSize);
    font.setBold(true);
    textLabel->setFont(font);
    QPalette palette = textLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    textLabel->setPalette(palette);
    // Inside a scroll area a label would take the text role of its viewport.
    textLabel->setForegroundRole(QPalette::WindowText);
    // Clear of the pill's round ends.
    textLabel->setContentsMargins(10, 0, 10, 0);
    // Clicks pass through the label to the cell itself.
    textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
}

OnboardingInstrumentCell::~OnboardingInstrumentCell() { delete ui_; }

// For a 200 x 56 cell the pill is 200 x 48, leaving the bottom 8 px to the shadow.
QRectF OnboardingInstrumentCell::pillRect() const { return QRectF(rect()).adjusted(0, 0, 0, -shadowMargin); }

void OnboardingInstrumentCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The shadow is offset 2 px down and drawn at shadowOpacity.
    RaisedButton::paintRaisedPill(painter, pillRect(), tint_, QPointF(0, 2), shadowOpacity);
}

void OnboardingInstrumentCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    textLabel->setGeometry(pillRect().toRect());
}
