/*
 * Draws a centred row of dots, one per page, with the current page in its own colour. It takes no
 * mouse or focus input, so it only displays. The page count is never below 0, and the current page
 * is clamped into range or set to -1 when there are no pages. Each setter repaints.
 */
#include "platform/gui/PageControl.h"

#include <QPainter>
#include <algorithm>

PageControl::PageControl(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageControl"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void PageControl::setNumberOfPages(int count)
{
    numberOfPages_ = std::max(0, count);
    // Re-clamps the current page to the new count. Example: page 4 of 5 becomes page 2 when the
    // count drops to 3.
    setCurrentPage(currentPage_);
    updateGeometry();
    update();
}

void PageControl::setCurrentPage(int page)
{
    currentPage_ = numberOfPages_ == 0 ? -1 : std::clamp(page, 0, numberOfPages_ - 1);
    update();
}

void PageControl::setPageIndicatorTintColor(const QColor& color)
{
    pageColor_ = color;
    update();
}

void PageControl::setCurrentPageIndicatorTintColor(const QColor& color)
{
    currentColor_ = color;
    update();
}

QColor PageControl::colorOfPage(int page) const
{
    // Without a valid current colour, the current dot uses the ordinary colour.
    if (page == currentPage_ && currentColor_.isValid())
        return currentColor_;
    return pageColor_;
}

QSize PageControl::sizeHint() const
{
    // Always leaves room for at least one dot, with one spacing as a margin on each side.
    const int dots = std::max(1, numberOfPages_);
    return QSize(dots * dotDiameter + (dots - 1) * dotSpacing + 2 * dotSpacing, 44);
}

void PageControl::paintEvent(QPaintEvent*)
{
    // No pages means nothing is drawn, so the row width below is never negative.
    if (numberOfPages_ == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int rowWidth = numberOfPages_ * dotDiameter + (numberOfPages_ - 1) * dotSpacing;
    const qreal left = (width() - rowWidth) / 2.0;
    const qreal top = (height() - dotDiameter) / 2.0;
    for (int page = 0; page < numberOfPages_; ++page) {
        painter.setBrush(colorOfPage(page));
        painter.drawEllipse(QRectF(left + page * (dotDiameter + dotSpacing), top, dotDiameter, dotDiameter));
    }
}
