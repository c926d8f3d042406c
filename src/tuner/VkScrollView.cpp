/*
 * Keeps contentOffsetRatio, the visible centre over the content size, current after every scroll,
 * and scrolls back to a given ratio by the inverse sum.
 */
#include "tuner/VkScrollView.h"

VkScrollView::VkScrollView(QWidget* parent)
    : ScrollView(parent)
{
}

QSize VkScrollView::contentSize() const { return widget() ? widget()->size() : QSize(); }

void VkScrollView::scrollContentsBy(int dx, int dy)
{
    ScrollView::scrollContentsBy(dx, dy);
    updateRatio();
}

void VkScrollView::updateRatio()
{
    const QSize content = contentSize();
    // Empty content would divide by zero, so the last ratio stays.
    if (content.isEmpty())
        return;
    const QPoint offset = contentOffset();
    const QSize frame = viewport()->size();
    // E.g. a 400-wide viewport at offset 300 over 2000 of content gives (200 + 300) / 2000 = 0.25.
    contentOffsetRatio = QPointF(
        (frame.width() * 0.5 + offset.x()) / content.width(), (frame.height() * 0.5 + offset.y()) / content.height());
}

void VkScrollView::scrollToRatio(const QPointF& ratio)
{
    if (!contentView)
        return;
    const QRect bounds(QPoint(0, 0), contentView->size());
    const QSize content = contentSize(), frame = viewport()->size();
    qreal x = content.width() * ratio.x() - frame.width() * 0.5;
    qreal y = content.height() * ratio.y() - frame.height() * 0.5;
    const QRectF visible(std::max(x, 0.0), std::max(y, 0.0), frame.width(), frame.height());
    // A visible area that runs past contentView's bottom is pulled up so the frame's bottom meets
    // it.
    if (!bounds.toRectF().contains(visible) && bounds.height() < visible.bottom())
        y = bounds.height() - frame.height();
    setContentOffset(QPoint(qRound(std::max(x, 0.0)), qRound(std::max(y, 0.0))));
    updateRatio();
}
