/*
 * Keeps a wrapping label inset from the left and sized to its text's height for the widget's
 * current width, and lays it out again on every resize.
 */
#include "settings/SectionHeader.h"

#include "platform/gui/ThemeBinding.h"

#include <QLabel>

namespace {
constexpr int labelInset = 16;
}

SectionHeader::SectionHeader(const QRect& frame, QWidget* parent)
    : QWidget(parent)
    , label(new QLabel(this))
{
    setGeometry(frame);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ThemeBinding::textColor(label, QStringLiteral("Global.textColor"));
    layoutLabel();
}

void SectionHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLabel();
}

void SectionHeader::layoutLabel()
{
    // Example: a 320-wide header gives a label at x 16 that is 304 wide; a header narrower than
    // the inset gives width 0.
    const int width = std::max(0, this->width() - labelInset);
    label->setGeometry(labelInset, 0, width, label->heightForWidth(width));
}
